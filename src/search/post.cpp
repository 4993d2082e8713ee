#include "core/line.h"
#include "search/post.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/option_words.h"
#include "core/piece_codes.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/hash_keys.h"
#include "moves/make_move.h"
#include "search/dfpn_numbers.h"
#include "search/dfpns_sub.h"
#include "search/diag.h"
#include "search/extract.h"
#include "search/node_hash.h"
#include "search/pool.h"
#include "search/print.h"

namespace tovu {

std::uint8_t post_unrecovered = 0;
std::uint8_t cook_walk_cut = 0;
std::uint16_t main_length = 0;
std::uint8_t early_mate_found = 0;
std::uint8_t tree_changed = 0;
std::uint16_t tree_depth = 0;
std::uint8_t terminal_note_shown = 0;
std::uint8_t variation_note_shown = 0;
std::uint16_t variation_test_depth = 0xffff;
std::uint16_t table_length = 0xffff;
std::uint16_t backup_length = 0xffff;

post_calls_table default_post_calls() {
  return {hi_dfpn_direct,        yo_dfpn_direct,       hi_dfpn_self,
          yo_dfpn_self,          hi_apply_move_record, yo_apply_move_record,
          hi_hash_update,        yo_hash_update,       print_message,
          print_running_status_line, print_solutions,  print_solution_notes,
          format_note_move,      print_proven_tree};
}

post_calls_table post_calls = default_post_calls();
void (*post_phase_hook)(post_phase) = nullptr;
void (*cook_search_hook)(const node*, bool) = nullptr;

void reset_post_state() {
  post_unrecovered = 0;
  cook_walk_cut = 0;
  early_mate_found = 0;
  tree_changed = 0;
  tree_depth = 0;
  main_length = 0;
  terminal_note_shown = 0;
  variation_note_shown = 0;
  variation_test_depth = 0xffff;
  table_length = 0xffff;
  backup_length = 0xffff;
}

namespace {

constexpr std::size_t MESSAGE_SIZE = 160;

void phase_begins(post_phase p) {
  if (post_phase_hook) post_phase_hook(p);
}
// Bound of the proven-children list of the verbose variation trace.
constexpr std::size_t TRACE_LIST_LIMIT = 60;
constexpr int TRACE_INDENT = 15;
constexpr int TRACE_RIGHT_EDGE = 72;

// "#" (otherwise the self-mate node functions).
bool direct_kind() { return (rule_kind & RK_ATTACKER_GOAL_KINDS) != 0; }

void check_ply(int d) { TOVU_CHECK(d >= 0 && d < path_size); }

bool is_dead(const node* c) { return c->PR_NO == 0 && c->DP_NO == 0 && !(c->flags & NF_LOOP); }
bool is_unresolved(const node* c) { return !is_proven(c) && !is_disproven(c) && !is_dead(c); }
bool is_full_length(const node* c) {
  return is_proven(c) && static_cast<int>(c->depth) + c->steps == static_cast<int>(length);
}
// A proven child that a walk follows: on a full-length line, or any under an early mate.
bool follows_line(const node* c) {
  return is_proven(c) && (early_mate_found == 0xff || is_full_length(c));
}
bool has_followed_child(const node* n) {
  for (const node* c = n->next; c; c = c->sibling) {
    if (follows_line(c)) return true;
  }
  return false;
}

int remaining(const node* n) { return static_cast<int>(length) - static_cast<int>(n->depth); }

void progress(const char* text, int to_file) { post_calls.print_message(text, 1, 9, to_file); }
int verbose_file() { return verbosity >= 1 ? 1 : 0; }

// The node at path_node[d], searched with unlimited thresholds by the node function of
// the given side.
void research_as(node* n, bool attacker) {
  const int d = n->depth;
  check_ply(d);
  TOVU_CHECK(d < thresh_size);
  path_node[d] = n;
  pn_thresh[d] = INFINITE;
  dn_thresh[d] = INFINITE;
  if (length < table_length) table_length = length;
  if (attacker) {
    (direct_kind() ? post_calls.hi_direct : post_calls.hi_self)(n);
  } else {
    (direct_kind() ? post_calls.yo_direct : post_calls.yo_self)(n);
  }
}
void research(node* n) { research_as(n, attacker_to_move(n->depth)); }

struct result_snapshot {
  std::uint32_t pr, dn;
  std::uint16_t steps;
  const node* first;
};
result_snapshot snapshot(const node* n) { return {n->PR_NO, n->DP_NO, n->steps, n->next}; }
bool changed_since(const result_snapshot& s, const node* n) {
  return s.pr != n->PR_NO || s.dn != n->DP_NO || s.steps != n->steps || s.first != n->next;
}

// A fresh node with the fields of `src`: no position, links or children, (1, 1), steps
// unknown, no flags.
node* research_copy(const node* src) {
  node* c = node_alloc();
  phase_free(c->php);
  *c = *src;
  c->next = nullptr;
  c->sibling = nullptr;
  c->php = nullptr;
  c->PR_NO = 1;
  c->DP_NO = 1;
  c->steps = STEPS_UNKNOWN;
  c->flags = 0;
  return c;
}

// ---- pruning ----

void drop_child(node* parent, node* c) {
  free_subtree_keep_solved(c->next);
  c->next = nullptr;
  unlink_child(c, parent);
  node_free_keep_solved(c);
}

// With `unsearched`, the walk also does what free_unsearched_children does on the pruned
// tree: each node that the pruning went into takes its step once its own children are
// pruned, and each child that the pruning kept without going into is walked by it (`entered`
// is asked again then: a child that the pruning refuted has no children left).
void prune_node(node* n, bool keep_cooks, bool unsearched = false);

void prune_node(node* n, bool keep_cooks, bool unsearched) {
  if (n->next == nullptr) return;
  const bool pinned = (n->flags & NF_ON_LINE) != 0;
  if (attacker_to_move_short(n->depth)) {
    const auto entered = [](const node* c) { return !is_disproven(c) && !is_dead(c); };
    for (node* c = n->next; c; c = c->sibling) {
      if (entered(c)) prune_node(c, keep_cooks, unsearched);
    }
    int least = 0x10000;
    for (const node* c = n->next; c; c = c->sibling) {
      if (is_proven(c) && c->steps < least) least = c->steps;
    }
    if (!pinned) {
      for (node* c = n->next; c;) {
        node* sibling = c->sibling;
        const bool refuted_kept = extra_cook_depth != 0 && c->depth >= decl_length;
        const bool drop = is_dead(c) || (is_disproven(c) && !refuted_kept) ||
                          (!keep_cooks && is_proven(c) && c->steps > least);
        if (drop && !(c->flags & NF_ON_LINE)) drop_child(n, c);
        c = sibling;
      }
    }
    if (unsearched) free_unsearched_children(n, entered);
    return;
  }
  const auto entered = [](const node* c) { return !is_dead(c); };
  bool refuted = false;
  for (const node* c = n->next; c; c = c->sibling) refuted = refuted || is_disproven(c);
  for (node* c = n->next; c; c = c->sibling) {
    if (entered(c)) prune_node(c, keep_cooks, unsearched);
  }
  if (pinned) {
    if (unsearched) free_unsearched_children(n, entered);
    return;
  }
  if (refuted) {
    n->flags |= NF_DISPROVEN;
    n->PR_NO = INFINITE;
    n->DP_NO = 0;
    free_subtree_keep_solved(n->next);
    n->next = nullptr;
    forget_children_context(n);
    return;
  }
  int longest = -1;
  for (const node* c = n->next; c; c = c->sibling) {
    if (is_proven(c) && c->steps > longest) longest = c->steps;
  }
  for (node* c = n->next; c;) {
    node* sibling = c->sibling;
    const bool drop = is_dead(c) || (is_proven(c) && c->steps < longest);
    if (drop && !(c->flags & NF_ON_LINE)) drop_child(n, c);
    c = sibling;
  }
  if (unsearched) free_unsearched_children(n, entered);
}

void prune_for_normalising(node* root) {
  if (cook_count > 0) {
    prune_mate_tree_cooks(root);
  } else {
    prune_mate_tree(root);
  }
}

// ---- normalisation ----

void correct_terminal_sequences(node* n) {
  replay_path_ply(n);
  if (is_proven(n) && !(n->flags & NF_SETTLED) && is_full_length(n)) {
    int f = 0;
    if (n->next == nullptr) {
      f = 1;
    } else if (n->depth < length && !has_followed_child(n)) {
      f = 2;
    }
    if (f != 0) {
      int repeated = -1;
      for (int p = static_cast<int>(n->depth) - 2; p >= 0; p -= 2) {
        check_ply(p);
        const phase* pp = path_phase[p];
        if (pp->board_key == n->board_key && pp->hand_key == n->hand_key) {
          repeated = p;
          break;
        }
      }
      if (terminal_note_shown != 0xff) {
        progress("末端詰手順を補正します...\n\n", verbose_file());
        terminal_note_shown = 0xff;
      }
      post_calls.print_status_line(stdout, 1);
      research(n);
      const bool mended = f == 2 ? has_followed_child(n) : n->next != nullptr;
      if (mended) tree_changed = 0xff;
      if ((rule_kind & RK_BEST_PLAY_KINDS) && repeated >= 0) path_node[repeated]->steps = n->steps;
    }
  }
  for (node* c = n->next; c; c = c->sibling) {
    if (follows_line(c)) correct_terminal_sequences(c);
  }
}

// Proves the defences that the search never had to refute. The tree counts as changed
// only when a re-search changed a defence's result: a defence that stays loop-pending
// would otherwise repeat the normalisation without end.
void reprove_defences(node* n) {
  replay_path_ply(n);
  if (n->next == nullptr || remaining(n) <= 1) return;
  if (!attacker_to_move(n->depth)) {
    for (node* c = n->next; c; c = c->sibling) {
      if (is_proven(c)) continue;
      replay_path_ply(c);
      post_calls.print_status_line(stdout, 1);
      const result_snapshot before = snapshot(c);
      research_as(c, true);
      if (changed_since(before, c)) tree_changed = 0xff;
    }
  }
  for (node* c = n->next; c; c = c->sibling) {
    if (follows_line(c)) reprove_defences(c);
  }
}

void measure_tree_depth(const node* n) {
  if (n->next == nullptr) {
    if (n->depth > tree_depth) tree_depth = n->depth;
    return;
  }
  for (const node* c = n->next; c; c = c->sibling) {
    if (is_proven(c)) measure_tree_depth(c);
  }
}

// ---- early mates ----

void prune_to_main_lines(node* n) {
  while (n->next && n->next->sibling == nullptr && remaining(n) > 1) n = n->next;
  if (n->next == nullptr || remaining(n) <= 1) return;
  for (node* c = n->next; c; c = c->sibling) {
    if (is_full_length(c)) {
      prune_to_main_lines(c);
    } else {
      free_subtree(c->next);
      c->next = nullptr;
      forget_children_context(c);
    }
  }
}

// The re-search length of a node under the test depth: the node's depth plus TD, of the
// parity of the current length (so that every node keeps its side to move), at most two
// plies below the current length.
std::uint16_t limited_length(const node* n, std::uint16_t kept) {
  int limited = static_cast<int>(n->depth) + variation_test_depth;
  if ((limited ^ kept) & 1) ++limited;
  if (limited > kept - 2) limited = kept - 2;
  return static_cast<std::uint16_t>(limited < 0 ? 0 : limited);
}

bool research_node_limited(node* n) {
  replay_path_ply(n);
  const int d = n->depth;
  check_ply(d);
  const std::uint16_t kept = length;
  length = limited_length(n, kept);
  node* copy = research_copy(n);
  path_node[d] = copy;
  // A shortage meanwhile pins the line through the copy and n, and prunes below the copy.
  set_line_stand_in(copy, n);
  research(copy);
  set_line_stand_in(nullptr, nullptr);
  const bool shorter = is_proven(copy);
  if (shorter) {
    free_subtree_keep_solved(n->next);
    n->next = copy->next;
    n->PR_NO = copy->PR_NO;
    n->DP_NO = copy->DP_NO;
    n->steps = copy->steps;
    n->flags = static_cast<std::uint16_t>((copy->flags & ~(NF_HASHED | NF_ON_LINE)) |
                                          (n->flags & (NF_HASHED | NF_ON_LINE)));
  } else {
    free_subtree_keep_solved(copy->next);
  }
  copy->next = nullptr;
  path_node[d] = n;
  node_free_keep_solved(copy);
  length = kept;
  return shorter;
}

void trace_text(const char* text) { post_calls.print_message(text, 0, 0, 1); }

// True when a variation below the node was replaced.
bool remove_early_mates_at_depth(node* n) {
  replay_path_ply(n);
  if (n->next == nullptr || remaining(n) <= 1) return false;
  if (n->next->sibling == nullptr) return remove_early_mates_at_depth(n->next);
  if (variation_note_shown != 0xff) {
    char text[MESSAGE_SIZE];
    std::snprintf(text, sizeof text, "検査深度 %d で変化早詰を除去します...\n\n",
                  static_cast<int>(variation_test_depth));
    progress(text, verbose_file());
    variation_note_shown = 0xff;
  }
  const bool trace = verbosity >= 2;
  int column = 0;
  if (trace) {
    char list[TRACE_LIST_LIMIT + 4] = "";
    if (attacker_to_move(n->depth)) {
      for (const node* c = n->next; c; c = c->sibling) {
        if (!is_proven(c)) continue;
        char move_text[NOTE_MOVE_TEXT_SIZE];
        post_calls.format_note_move(&c->mv, move_text, &n->mv, attacker_to_move(c->depth) ? 1 : 0);
        if (std::strlen(list) + 1 + std::strlen(move_text) >= TRACE_LIST_LIMIT) break;
        std::strcat(list, " ");
        std::strcat(list, move_text);
      }
    } else {
      std::strcpy(list, "－");
    }
    TOVU_CHECK(std::strlen(list) < TRACE_LIST_LIMIT);
    char line[MESSAGE_SIZE];
    std::snprintf(line, sizeof line, "%4d%10s:", static_cast<int>(n->depth) + 1, list);
    trace_text(line);
    const int list_length = static_cast<int>(std::strlen(list));
    column = list_length <= 10 ? TRACE_INDENT : list_length + 5;
  }
  bool replaced = false;
  for (node* c = n->next; c; c = c->sibling) {
    if (is_disproven(c) || is_dead(c)) continue;
    const bool proven = is_proven(c);
    if (!(is_unresolved(c) || (proven && attacker_to_move(c->depth)) ||
          (proven && early_mate_found == 0xff))) {
      continue;
    }
    if (trace) {
      char move_text[NOTE_MOVE_TEXT_SIZE];
      const int text_length = post_calls.format_note_move(
          &c->mv, move_text, &n->mv, attacker_to_move(c->depth) ? 1 : 0);
      if (column + 1 + text_length > TRACE_RIGHT_EDGE) {
        char indent[TRACE_INDENT + 2];
        indent[0] = '\n';
        std::memset(indent + 1, ' ', TRACE_INDENT);
        indent[TRACE_INDENT + 1] = '\0';
        trace_text(indent);
        column = TRACE_INDENT;
      }
      char piece_text[NOTE_MOVE_TEXT_SIZE + 2];
      std::snprintf(piece_text, sizeof piece_text, " %s", move_text);
      trace_text(piece_text);
      column += 1 + text_length;
    }
    if (research_node_limited(c)) replaced = true;
  }
  if (replaced) {
    for (int d = n->depth; d >= 0; --d) {
      check_ply(d);
      node* up = path_node[d];
      const bool attacker = attacker_to_move(d);
      int best = -1;
      for (const node* c = up->next; c; c = c->sibling) {
        if (!is_proven(c)) continue;
        if (best < 0 || (attacker ? c->steps < best : c->steps > best)) best = c->steps;
      }
      if (best < 0 || best + 1 > 0xfffe) break;
      const auto steps = static_cast<std::uint16_t>(best + 1);
      if (up->steps == steps) break;
      up->steps = steps;
    }
  }
  if (trace) trace_text("\n");
  for (node* c = n->next; c; c = c->sibling) {
    if (is_full_length(c) && remove_early_mates_at_depth(c)) replaced = true;
  }
  return replaced;
}

// ---- cooks ----

// The alternatives that the cook check proved.
std::vector<const node*> found_cooks;

// One re-search of the cook check, between the calls of its hook; a proven alternative is
// counted and kept in found_cooks.
void search_for_cook(node* n) {
  if (cook_search_hook) cook_search_hook(n, false);
  {
    // A search for a refutation: the selected child runs further past its sibling.
    const threshold_growth_scope growth(RESEARCH_THRESHOLD_GROWTH);
    research_as(n, false);
  }
  if (cook_search_hook) cook_search_hook(n, true);
  if (!is_proven(n)) return;
  ++cook_count;
  found_cooks.push_back(n);
}

// Past the solution limit the cook check stops; what it leaves unsearched is noted.
bool past_cook_limit() {
  if (cook_count <= sol_limit) return false;
  cook_walk_cut = 0xff;
  return true;
}

// A child that the cook check's walk goes into: on a main line, or at the extra depth's start.
bool on_cook_walk(const node* c) {
  return (is_proven(c) && c->depth + c->steps == main_length) || (extra_cook_depth != 0 && c->depth == main_length);
}

void search_cooks(node* n) {
  if (past_cook_limit()) return;
  replay_path_ply(n);
  if (remaining(n) <= 1) return;
  while (n->next && n->next->sibling == nullptr) {
    n = n->next;
    replay_path_ply(n);
    if (remaining(n) <= 1) return;
  }
  if (n->next) {
    if (attacker_to_move(n->depth)) {
      for (node* c = n->next; c && !past_cook_limit(); c = c->sibling) {
        if (!is_unresolved(c)) continue;
        replay_path_ply(c);
        search_for_cook(c);
      }
    }
    for (node* c = n->next; c && !past_cook_limit(); c = c->sibling) {
      if (on_cook_walk(c)) search_cooks(c);
    }
    return;
  }
  if (extra_cook_depth != 0 && !attacker_to_move(n->depth) && n->depth == decl_length &&
      !is_proven(n) && !is_dead(n)) {
    replay_path_ply(n);
    search_for_cook(n);
  }
}

// The cook check proves an alternative by the first mate it meets, so a defence in a cook's
// line may keep the steps of a longer mate than its shortest and pass for a longest one.
// Each found cook's line has its variations' early mates removed as the main lines had,
// against the cook's own end. The walk follows search_cooks' lines and stops at the cooks,
// so it meets only nodes that were in the tree before the cook check: the entry of a cook
// that the normalisation freed matches no node made since. True when a variation was
// replaced.
bool remove_cook_early_mates(node* n) {
  replay_path_ply(n);
  if (std::find(found_cooks.begin(), found_cooks.end(), n) != found_cooks.end()) {
    if (!is_proven(n)) return false;
    const std::uint16_t kept = length;
    length = static_cast<std::uint16_t>(n->depth + n->steps);
    const bool replaced = remove_early_mates_at_depth(n);
    length = kept;
    return replaced;
  }
  if (remaining(n) <= 1) return false;
  bool replaced = false;
  for (node* c = n->next; c; c = c->sibling) {
    if (on_cook_walk(c) && remove_cook_early_mates(c)) replaced = true;
  }
  return replaced;
}

// ---- node-table sweeps ----

bool solved(const node* e) { return is_proven(e) || is_disproven(e); }
bool wanted_copy(const node* e, int mode) {
  if (!solved(e)) return false;
  if (mode == 1) return true;
  return mode == 2 && e->steps != STEPS_UNKNOWN &&
         static_cast<int>(e->depth) + e->steps <= static_cast<int>(length);
}

std::uint64_t count_wanted(int mode) {
  std::uint64_t count = 0;
  for (node** table : {hi_node_hash, yo_node_hash}) {
    for_each_used_bucket([&](std::uint32_t b) {
      for (const node* e = table[b]; e; e = e->hash_next) count += wanted_copy(e, mode) ? 1 : 0;
    });
  }
  return count;
}

void free_spares(node* spare) {
  while (spare) {
    node* next = spare->next;
    spare->flags = 0;
    node_free(spare);
    spare = next;
  }
}

// `need` spare nodes through next, taken before a walk that must not meet a node shortage;
// false when a shortage met meanwhile (it may have changed what the walk counted).
bool take_spares(std::uint64_t need, std::uint64_t& have, node*& spare) {
  while (have < need) {
    const bool short_of_nodes = free_node == nullptr;
    node* c = node_alloc();
    phase_free(c->php);
    c->php = nullptr;
    c->next = spare;
    spare = c;
    ++have;
    if (short_of_nodes) return false;
  }
  return true;
}

// The copies are taken before the tables are touched: a node shortage met while they are
// taken may rearrange the tables, one met during the walk would pull entries from under it.
node* reserve_copies(int mode) {
  node* spare = nullptr;
  std::uint64_t have = 0;
  while (!take_spares(count_wanted(mode), have, spare)) {
  }
  return spare;
}

void empty_tables(int mode) {
  node* spare = mode == 0 ? nullptr : reserve_copies(mode);
  if (mode == 1) backup_length = free_backup ? std::min(backup_length, table_length) : table_length;
  const std::uint16_t kept_length = table_length;
  table_length = 0xffff;
  node** tables[2] = {hi_node_hash, yo_node_hash};
  const std::uint16_t bits[2] = {NF_HI_HASHED, NF_YO_HASHED};
  for (int t = 0; t < 2; ++t) {
    node** table = tables[t];
    for_each_used_bucket([&](std::uint32_t b) {
      node* e = table[b];
      table[b] = nullptr;
      node** tail = &table[b];
      while (e) {
        node* next = e->hash_next;
        e->flags &= static_cast<std::uint16_t>(~NF_HASHED);
        e->hash_next = nullptr;
        if (mode != 0 && wanted_copy(e, mode)) {
          TOVU_CHECK(spare != NULL);
          node* c = spare;
          spare = spare->next;
          *c = *e;
          c->sibling = nullptr;
          c->hash_next = nullptr;
          c->flags &= static_cast<std::uint16_t>(~(NF_ON_LINE | NF_REGROW));
          if (mode == 1) {
            c->next = free_backup;
            free_backup = c;
          } else {
            c->flags |= bits[t];
            *tail = c;
            tail = &c->hash_next;
            c->next = free_hashed;
            free_hashed = c;
          }
        }
        e = next;
      }
    });
  }
  if (mode == 2) table_length = kept_length;
  free_spares(spare);
}

std::uint64_t count_seeds(std::uint16_t found) {
  std::uint64_t count = 0;
  for (const node* b = free_backup; b; b = b->next) count += result_holds_at(b, found, length) ? 1 : 0;
  return count;
}

// Puts each node of the list into the table of its side to move with `hi` / `yo` (0: taken
// in): those taken in go on free_hashed, the others are freed.
void store_list(node* list, int (*hi)(node*), int (*yo)(node*)) {
  while (list) {
    node* c = list;
    list = list->next;
    c->next = nullptr;
    if ((attacker_to_move(c->depth) ? hi(c) : yo(c)) == 0) {
      c->next = free_hashed;
      free_hashed = c;
    } else {
      c->flags = 0;
      node_free(c);
    }
  }
}

// Stores each copy (a matching entry takes its result where it is the better one).
void store_copies(node* copies) { store_list(copies, hi_node_hash_store, yo_node_hash_store); }

// The defender's checks of the attacker's king are refused in the cook check, not in the
// searches before it: their refutations are held over only where the attacker has none.
bool disproofs_held_over() {
  return direct_kind() && !(rule_kind & RK_DEVIL_KINDS) && path_phase[0]->hi_king == NOP;
}

// The freed refutations of the searches of length `found` (the tables were just emptied), moved
// down to the ply where they hold at the current, longer length; the others stay on free_hashed.
node* take_held_disproofs(std::uint16_t found) {
  if (!disproofs_held_over()) return nullptr;
  node* held = nullptr;
  for (node** link = &free_hashed; *link;) {
    node* e = *link;
    if (!hold_disproof_longer(e, found, length)) {
      link = &e->next;
      continue;
    }
    *link = e->next;
    e->flags &= static_cast<std::uint16_t>(~(NF_HASHED | NF_ON_LINE | NF_REGROW));
    e->next = held;
    held = e;
  }
  return held;
}

// Each held refutation goes into the table of its side unless the table has the entry
// (the proof's results, restored before, are never overwritten).
void store_held_disproofs(node* held) { store_list(held, hi_node_hash_add, yo_node_hash_add); }

// ---- one pass of the post-processing ----

enum class pass_end { done, restart, unrecovered };

pass_end finish_pass(node* root, std::uint16_t& restart_length, int restarts,
                     std::int32_t& kept_cooks) {
  variation_test_depth = 0xffff;
  terminal_note_shown = 0;
  char text[MESSAGE_SIZE];
  if (root->depth + root->steps < length) {
    length = static_cast<std::uint16_t>(root->depth + root->steps);
    std::snprintf(text, sizeof text, "%d手の早詰を検出しました...\n\n", static_cast<int>(length));
    progress(text, 1);
    early_mate_found = 0xff;
  }
  normalize_mate_tree(root);
  if (opt_xt == 0xff) {
    post_calls.print_message("早詰確認、変化手順除去前の詰手順を表示します...\n\n", 1, 0, 1);
    post_calls.print_solutions(root, 0);
    solutions = 0;
    // The notes of this display belong to the tree before its clean-up: they are not kept.
    init_note_table();
  }
  phase_begins(post_phase::early_mate);
  check_early_mate(root);
  phase_begins(post_phase::variations);
  remove_variation_early_mates(root);
  phase_begins(post_phase::other);
  if (early_mate_found == 0xff) length = decl_length;
  kept_cooks = cook_count;
  cook_count = 0;
  post_calls.print_solutions(root, 0);
  if (early_mate_found != 0xff) {
    main_length = length;
    length = static_cast<std::uint16_t>(length + extra_cook_depth);
    phase_begins(post_phase::cooks);
    check_cooks(root);
    phase_begins(post_phase::other);
    if (cook_count > 0) {
      if (xx_bits & 0x80) post_calls.print_proven_tree(root, output_file ? output_file : stdout);
      post_calls.print_solutions(root, 1);
    }
    return pass_end::done;
  }
  if (solutions > 0) {
    length = static_cast<std::uint16_t>(root->depth + root->steps);
    return pass_end::done;
  }
  // Nothing was printed: the variation clean-up broke the tree. Search the root again,
  // but only a bounded number of times and each time at a shorter length, so that a tree
  // that breaks the same way again cannot restart without end.
  const std::uint16_t again = root->steps;
  if (restarts >= MAX_POST_RESTARTS || again >= restart_length || again == 0) {
    return pass_end::unrecovered;
  }
  restart_length = again;
  length = again;
  std::snprintf(text, sizeof text,
                "変化早詰整理で★不具合★が検出されたので、詰手数 %d で再実行します...\n\n",
                static_cast<int>(length));
  progress(text, 1);
  free_subtree(root->next);
  root->next = nullptr;
  if (root->flags & NF_HASHED) node_hash_unlink(root);
  root->PR_NO = 1;
  root->DP_NO = 1;
  root->steps = STEPS_UNKNOWN;
  root->flags = 0;
  research(root);
  return is_proven(root) ? pass_end::restart : pass_end::unrecovered;
}

}  // namespace

bool attacker_to_move(int d) { return attacker_moves_at(rule_kind, length, d); }

bool result_holds_at(const node* e, std::uint16_t found, std::uint16_t now) {
  if (e->flags & NF_LOOP) return false;
  if (is_proven(e)) {
    return e->steps != STEPS_UNKNOWN && static_cast<int>(e->depth) + e->steps <= static_cast<int>(now);
  }
  return is_disproven(e) && now <= found;
}

bool disproof_holds_longer(const node* e, std::uint16_t found) {
  // The self-mate's and the /T depth's refutations by the length are not leaves at it.
  return direct_kind() && trace_depth == 0 && is_disproven(e) && !(e->flags & NF_LOOP) &&
         e->steps != STEPS_UNKNOWN && static_cast<int>(e->depth) + e->steps < static_cast<int>(found);
}

void keep_unbounded_disproofs() {
  // A quarter of the spare room at most: the searches that follow must not meet a node
  // shortage sooner than without the copies.
  std::uint64_t allowed = spare_node_room() / 4;
  bool full = false;
  for (node** table : {hi_node_hash, yo_node_hash}) {
    for_each_used_bucket([&](std::uint32_t b) {
      for (const node* e = table[b]; e && !full; e = e->hash_next) {
        if (!disproof_holds_longer(e, length)) continue;
        node* c = allowed > 0 ? take_spare_node() : nullptr;
        if (c == nullptr) {
          full = true;
          return;
        }
        --allowed;
        *c = *e;
        c->sibling = nullptr;
        c->hash_next = nullptr;
        c->flags &= static_cast<std::uint16_t>(~(NF_HASHED | NF_ON_LINE | NF_REGROW));
        c->next = free_backup;
        free_backup = c;
      }
    });
    if (full) return;
  }
}

bool hold_disproof_longer(node* e, std::uint16_t found, std::uint16_t now) {
  if (!is_disproven(e) || (e->flags & NF_LOOP) || now <= found || ((now - found) & 1) != 0) return false;
  const int shifted = static_cast<int>(e->depth) + (now - found);
  if (shifted >= static_cast<int>(now)) return false;
  e->depth = static_cast<std::uint16_t>(shifted);
  return true;
}

void seed_tables_from_backup() {
  // A shortage while the spares are taken may free the set-aside copies: count again.
  node* spare = nullptr;
  std::uint64_t have = 0;
  while (!take_spares(count_seeds(backup_length), have, spare)) {
  }
  if (free_backup == nullptr) {
    free_spares(spare);
    return;
  }
  for (const node* b = free_backup; b; b = b->next) {
    if (!result_holds_at(b, backup_length, length)) continue;
    TOVU_CHECK(spare != NULL);
    node* c = spare;
    spare = spare->next;
    *c = *b;
    c->next = nullptr;
    c->sibling = nullptr;
    c->hash_next = nullptr;
    c->flags &= static_cast<std::uint16_t>(~(NF_HASHED | NF_ON_LINE));
    store_copies(c);
  }
  free_spares(spare);
  table_length = std::min(table_length, backup_length);
}

bool attacker_to_move_short(int d) { return attacker_moves_at(rule_kind & RK_BEST_PLAY_KINDS, length, d); }

void replay_path_ply(node* ndp) {
  const int d = ndp->depth;
  if (d == 0) return;
  check_ply(d);
  path_node[d] = ndp;
  const phase* parent = path_phase[d - 1];
  phase* child = path_phase[d];
  const bool other_side = (ndp->mv.flags & MV_OTHER_SIDE) != 0;
  if (attacker_to_move(d - 1)) {
    post_calls.hi_apply(parent, &ndp->mv, child);
    (other_side ? post_calls.yo_hash : post_calls.hi_hash)(parent, child);
  } else {
    post_calls.yo_apply(parent, &ndp->mv, child);
    (other_side ? post_calls.hi_hash : post_calls.yo_hash)(parent, child);
  }
}

void prune_mate_tree(node* root) { prune_node(root, false); }
void prune_mate_tree_cooks(node* root) { prune_node(root, true); }
bool prune_mate_tree_at_shortage(node* root) {
  const bool unsearched = (rule_kind & RK_BEST_PLAY_KINDS) != 0;
  prune_node(root, false, unsearched);
  return unsearched;
}
bool post_prune_for_shortage(node* root) {
  prune_for_normalising(root);
  return false;
}

void normalize_mate_tree(node* root) {
  const std::uint8_t saved_state = run_state;
  run_state = RS_NORMALISE;
  xx_bits &= static_cast<std::uint8_t>(~(XX_TRACE_LINES | XX_TRACE_CHILDREN));
  prune_for_normalising(root);
  do {
    do {
      tree_changed = 0;
      correct_terminal_sequences(root);
    } while (tree_changed == 0xff);
    prune_for_normalising(root);
    tree_changed = 0;
    reprove_defences(root);
  } while (tree_changed == 0xff);
  tree_depth = 0;
  measure_tree_depth(root);
  run_state = saved_state;
}

void check_early_mate(node* root) {
  if (length < 3) return;
  prune_to_main_lines(root);
  char text[MESSAGE_SIZE];
  if (early_mate_found == 0xff) {
    std::snprintf(text, sizeof text, "%d手以下の早詰の有無を確認します...\n\n",
                  static_cast<int>(length) - 2);
    progress(text, verbose_file());
  } else {
    progress("早詰の有無を確認します...\n\n", verbose_file());
  }
  sweep_hash_nodes(1);
  length = static_cast<std::uint16_t>(length - 2);
  // What the proof learnt and still holds two plies shorter answers at once.
  seed_tables_from_backup();
  TOVU_CHECK(root == ndp_root);
  node* copy = research_copy(root);
  root->sibling = copy;
  ndp_root = copy;
  check_ply(copy->depth);
  {
    const threshold_growth_scope growth(RESEARCH_THRESHOLD_GROWTH);  // as in the cook check
    research(copy);
  }
  if (!is_proven(copy)) {
    free_subtree_keep_solved(copy->next);
    copy->next = nullptr;
    node_free(copy);
    root->sibling = nullptr;
    // The cook check searches the full length next.
    if (early_mate_found != 0xff && extra_cook_depth == 0) keep_unbounded_disproofs();
    length = static_cast<std::uint16_t>(length + 2);
    ndp_root = root;
    path_node[root->depth] = root;
    return;
  }
  const int found = copy->depth + copy->steps;
  std::snprintf(text, sizeof text, "%d手の早詰を検出しました...\n\n", found);
  progress(text, 1);
  length = static_cast<std::uint16_t>(found);
  early_mate_found = 0xff;
  free_subtree(root->next);
  root->next = nullptr;
  if (copy->flags & NF_HASHED) node_hash_unlink(copy);
  if (root->flags & NF_HASHED) node_hash_unlink(root);
  *root = *copy;
  root->sibling = nullptr;
  copy->next = nullptr;
  copy->flags = 0;
  node_free(copy);
  // The root again before the normalisation re-searches: a node shortage met there prunes
  // from ndp_root, which must not be the freed copy.
  ndp_root = root;
  path_node[root->depth] = root;
  normalize_mate_tree(root);
}

void remove_variation_early_mates(node* root) {
  if (tree_depth < 5) return;
  variation_note_shown = 0;
  if (early_mate_found == 0xff) sweep_hash_nodes(0);
  int td = test_depth == 0xffff ? static_cast<int>(length) - 2 : test_depth;
  if ((length + td) & 1) ++td;
  variation_test_depth = static_cast<std::uint16_t>(td < 0 ? 0 : td);
  const std::uint16_t entry_length = length;
  remove_early_mates_at_depth(root);
  if (variation_note_shown == 0xff && verbosity > 1) post_calls.print_message("\n", 0, 0, 1);
  normalize_mate_tree(root);
  length = entry_length;
}

void check_cooks(node* root) {
  if (opt_nsam == 0xff || solutions >= sol_limit) return;
  run_state = RS_COOK_CHECK;
  if (extra_cook_depth != 0) {
    char text[MESSAGE_SIZE];
    std::snprintf(text, sizeof text, "%d手までの余詰の有無を確認します...\n\n", static_cast<int>(length));
    progress(text, verbose_file());
  } else {
    progress("余詰の有無を確認します...\n\n", verbose_file());
  }
  // The refutations of the shorter searches hold two plies deeper at this length.
  const std::uint16_t found = table_length;
  sweep_hash_nodes(0);
  node* held = take_held_disproofs(found);
  sweep_hash_nodes(7);
  sweep_hash_nodes(9);
  store_held_disproofs(held);
  found_cooks.clear();
  search_cooks(root);
  if (cook_count > 0) {
    terminal_note_shown = 0xff;
    normalize_mate_tree(root);
    // Only where the main lines had theirs removed; the cook check's message stands for it.
    if (variation_test_depth != 0xffff) {
      variation_note_shown = 0xff;
      if (remove_cook_early_mates(root)) normalize_mate_tree(root);
    }
  }
  found_cooks.clear();
}

void sweep_hash_nodes(int mode) {
  switch (mode) {
    case 0:
    case 1:
    case 2:
      empty_tables(mode);
      return;
    case 7:
      sweep_free_hashed();
      return;
    case 8: {
      if (free_backup == nullptr) {
        empty_tables(0);
        return;
      }
      release_free_backup();
      return;
    }
    case 9:
      if (free_backup) table_length = std::min(table_length, backup_length);
      sweep_free_backup();
      return;
    default:
      TOVU_CHECK(mode == 0);
  }
}

void finish_proven_root(node* root) {
  // Fresh for every proven root (a restart below keeps them).
  phase_begins(post_phase::other);
  // The tables hold the results of the search of this length (each length starts anew).
  table_length = length;
  post_unrecovered = 0;
  cook_walk_cut = 0;
  early_mate_found = 0;
  const auto saved_prune = shortage_hooks.prune_tree;
  shortage_hooks.prune_tree = post_prune_for_shortage;
  std::uint16_t restart_length = 0xffff;
  std::int32_t kept_cooks = 0;
  for (int restarts = 0;; ++restarts) {
    const pass_end end = finish_pass(root, restart_length, restarts, kept_cooks);
    if (end == pass_end::restart) continue;
    if (end == pass_end::unrecovered) {
      post_calls.print_message(
          "変化早詰除去で★不具合★を検出後、復旧できなかったので処理を終了します...\n\n", 1, 0, 1);
      post_unrecovered = 0xff;
      length = decl_length;
      shortage_hooks.prune_tree = saved_prune;
      phase_begins(post_phase::done);
      return;
    }
    break;
  }
  cook_count = 0;
  post_calls.print_solution_notes();
  const std::int32_t c = kept_cooks + cook_count;
  solutions += c;
  cook_count = c;
  length = decl_length;
  shortage_hooks.prune_tree = saved_prune;
  phase_begins(post_phase::done);
}

}  // namespace tovu
