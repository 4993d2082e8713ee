/*
 * Gives the search its memory and its side services. Nodes and positions come from zeroed system
 * blocks threaded into free lists; an empty list makes the pool grow within mem_budget, and a node
 * request past it prunes the tree for the df-pn kinds and ends the run for the others. Freed nodes
 * wait on three lists: ready for reuse, still linked in a table, or set aside as copies. The
 * second half runs the progress tick with its keys and displays, tests moves and symmetric or dead
 * positions, and decides whether a mate meets the goal conditions.
 */
#include "search/sub2.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "moves/emit.h"
#include "moves/handlers.h"
#include "moves/legal_test.h"
#include "moves/rule_hooks.h"
#include "pieces/piece.h"
#include "platform/console.h"
#include "platform/os.h"
#include "run/arrange.h"
#include "run/env.h"
#include "run/notation.h"
#include "run/option.h"
#include "run/rule.h"
#include "run/tovu.h"
#include "search/echo.h"
#include "search/print.h"
#include "search/save.h"

namespace tovu {

node* free_node = nullptr;
// Solved nodes given back while still linked in a table, so their results can still be found. They
// need sweep_free_hashed before anything reuses them.
node* free_hashed = nullptr;
node* free_backup = nullptr;
std::uint32_t node_blocks = 0;
std::uint32_t phase_blocks = 0;
phase* free_phases = nullptr;
// Closes the position free list: the last position of a block points here instead of to null.
phase phase_list_end;
std::uint64_t mem_budget = 0;
node* ndp_root = nullptr;
node** path_node = nullptr;
phase** path_phase = nullptr;
int path_size = 0;
node_shortage_hooks shortage_hooks = {nullptr, nullptr, nullptr};

namespace {

// Every block taken from the system, so that the tests can return them.
void** blocks = nullptr;
std::size_t block_count = 0;
std::size_t block_cap = 0;

// The slot in the record is secured before the block is taken, so each block handed out can be
// freed by reset_pools. The array doubles from 64 entries.
void* take_block(std::size_t count, std::size_t size) {
  if (block_count == block_cap) {
    std::size_t cap = block_cap ? block_cap * 2 : 64;
    void** grown = static_cast<void**>(std::realloc(blocks, cap * sizeof *blocks));
    if (grown == nullptr) return nullptr;
    blocks = grown;
    block_cap = cap;
  }
  void* block = std::calloc(count, size);
  if (block != nullptr) blocks[block_count++] = block;
  return block;
}

// A byte count as MiB rounded up, with thousands separators.
const char* mib_text(std::uint64_t bytes, char* buf) {
  // One byte gives 1, 1048576 bytes still give 1, and 1048577 give 2.
  const auto mib = static_cast<long>((bytes + 0xfffff) >> 20);
  return format_count(mib / 1000000, mib % 1000000, buf);
}

[[noreturn]] void memory_exhausted(std::uint64_t need, const char* area_name) {
  char have[COUNT_TEXT_SIZE], want[COUNT_TEXT_SIZE];
  std::printf("\n\n空メモリ：%sMB  ", mib_text(mem_budget, have));
  std::printf("要求メモリ：%sMB", mib_text(need, want));
  std::fflush(stdout);
  fatal_memory_error(area_name);
}

bool add_node_block() {
  // The budget is checked before the system is asked. free_node is overwritten below, not
  // extended, so the list must be empty on entry.
  if (pool_bytes(node_blocks + 1ULL, phase_blocks) > mem_budget) return false;
  node* block = static_cast<node*>(take_block(NODE_BLOCK_NODES, sizeof(node)));
  if (block == nullptr) return false;
  ++node_blocks;
  // calloc has left the last node's next null, which ends the list.
  for (std::uint32_t i = 0; i + 1 < NODE_BLOCK_NODES; ++i) block[i].next = &block[i + 1];
  free_node = block;
  return true;
}

std::uint64_t list_length(const node* n) {
  std::uint64_t count = 0;
  for (; n; n = n->next) ++count;
  return count;
}

bool has_child(const node* parent, const node* child) {
  for (const node* c = parent->next; c; c = c->sibling) {
    if (c == child) return true;
  }
  return false;
}

// Marks the current line: path_node from the root while each entry is a child of the one
// before (entries past the line may be left from earlier lines).
void pin_current_line() {
  if (path_node == nullptr || path_size <= 0 || ndp_root == nullptr || path_node[0] != ndp_root) {
    return;
  }
  ndp_root->flags |= NF_ON_LINE;
  // has_child only compares pointers, so a stale entry is rejected before its contents are
  // touched.
  for (int d = 1; d < path_size && path_node[d] && has_child(path_node[d - 1], path_node[d]); ++d) {
    path_node[d]->flags |= NF_ON_LINE;
  }
}

void unpin_current_line() {
  if (path_node == nullptr) return;
  for (int d = 0; d < path_size; ++d) {
    if (path_node[d]) path_node[d]->flags &= static_cast<std::uint16_t>(~NF_ON_LINE);
  }
}

// A node shortage of the df-pn kinds: prune the tree, then bring back the cached nodes.
void reclaim_nodes() {
  TOVU_CHECK(run_state != RS_RECLAIM);
  if (verbosity >= 9) {
    if (shortage_hooks.status_line) {
      shortage_hooks.status_line();
      std::putchar('\n');
    }
    if (shortage_hooks.memory_statistics) shortage_hooks.memory_statistics("ノード不足発生時\n");
  }
  std::uint8_t saved_state = run_state;
  run_state = RS_RECLAIM;
  if (shortage_hooks.prune_tree && ndp_root) {
    pin_current_line();
    shortage_hooks.prune_tree(ndp_root);
    unpin_current_line();
  }
  run_state = saved_state;

  std::uint64_t f = list_length(free_node);
  std::uint64_t h = list_length(free_hashed);
  std::uint64_t b = list_length(free_backup);
  std::uint64_t limit = static_cast<std::uint64_t>(node_blocks) * NODE_BLOCK_NODES / 10;
  // A tenth of all nodes is free again: the solved nodes on free_hashed keep their table entries.
  if (f >= limit) return;
  if (f + h + b < MIN_RECLAIMED_NODES) {
    memory_exhausted(pool_bytes(node_blocks + 1ULL, phase_blocks), "ノード構造体領域");
  }
  // The set-aside copies hold the results of a search of another length (the post-
  // processing sets them aside before it re-searches with a changed length): stored back
  // now they would answer for, or overwrite, entries of the running search. They are freed.
  if (b > 0) release_free_backup();
  // Too few plain nodes came back, so the results kept in the tables are given up as well.
  if (h > 0) sweep_free_hashed();
  if (verbosity >= 9 && shortage_hooks.memory_statistics) {
    shortage_hooks.memory_statistics("ノード不足発生対処後\n");
  }
}

// The attacker is to move at a node of this depth.
bool hi_to_move(const node* ndp) {
  // length + depth has the parity of the plies left: length 7 at depth 2 is odd, with 5 plies to
  // go. Which side moves then depends on the mask the rule kind falls in; a kind in neither gives
  // false.
  unsigned parity = (length + ndp->depth) & 1u;
  return ((rule_kind & 0x8ca40000) && parity == 1) || ((rule_kind & 0x43580000) && parity == 0);
}

// Recurses into children and loops over siblings, so the call depth follows the depth of the tree
// and not its width. The sibling is read before the links are cleared.
template <void (*Free)(node*)>
void free_chain(node* first) {
  for (node* n = first; n;) {
    if (n->next) free_chain<Free>(n->next);
    node* sibling = n->sibling;
    n->next = nullptr;
    n->sibling = nullptr;
    Free(n);
    n = sibling;
  }
}

// The node's own position, released once: a node in a table (or a breadth-first
// duplicate) holds a chain link in that field instead.
void release_position(node* ndp) {
  if (ndp->flags & (NF_HASHED | NF_LEVEL_DUP)) return;
  if (ndp->php == nullptr) return;
  phase_free(ndp->php);
  ndp->php = nullptr;
}

}  // namespace

// The minimum of one node block and the positions for `plies` is applied last, so it beats both
// the reserve and the cap. A reserve larger than the memory available gives 0 and so the minimum;
// a negative one counts as none.
std::uint64_t memory_budget(std::uint64_t available, std::int64_t reserve, bool capped, int plies) {
  std::uint64_t kept = reserve > 0 ? static_cast<std::uint64_t>(reserve) : 0;
  std::uint64_t budget = available > kept ? available - kept : 0;
  if (capped && budget > CAPPED_MEM_BUDGET) budget = CAPPED_MEM_BUDGET;
  std::uint64_t positions = plies > 0 ? static_cast<std::uint64_t>(plies) : 0;
  std::uint64_t least = pool_bytes(1, positions / PHASE_BLOCK_PHASES + 1);
  return budget < least ? least : budget;
}

void set_mem_budget(int plies) {
  bool capped = (rule_kind & 0x0ff00000) && !(options & (OPT_HE_GIVEN | OPT_YE_GIVEN | OPT_WFS));
  mem_budget = memory_budget(available_physical_memory(), sm_size, capped, plies);
}

// There is no reclaiming here: past the budget the run ends. The new block becomes the whole of
// free_phases, and its head is returned without being taken off the list.
phase* grow_phase_pool() {
  std::uint64_t need = pool_bytes(node_blocks, phase_blocks + 1ULL);
  if (need > mem_budget) memory_exhausted(need, "局面構造体領域");
  phase* block = static_cast<phase*>(take_block(PHASE_BLOCK_PHASES, sizeof(phase)));
  if (block == nullptr) fatal_memory_error("局面構造体領域(2)");
  ++phase_blocks;
  for (std::uint32_t i = 0; i + 1 < PHASE_BLOCK_PHASES; ++i) block[i].next = &block[i + 1];
  block[PHASE_BLOCK_PHASES - 1].next = &phase_list_end;
  free_phases = block;
  return block;
}

// Tries a new block first. Past the budget, or when the system refuses, the df-pn kinds reclaim
// nodes from the tree and the others end the run. The head of free_node is returned but stays on
// the list.
node* grow_node_pool() {
  if (add_node_block()) return free_node;
  std::uint64_t need = pool_bytes(node_blocks + 1ULL, phase_blocks);
  if (!(rule_kind & RK_DFPN_KINDS)) memory_exhausted(need, "ノード構造体領域");
  reclaim_nodes();
  // With no node block yet the tenth in reclaim_nodes is 0 and it returns with nothing freed; this
  // test catches that.
  if (free_node == nullptr) {
    memory_exhausted(pool_bytes(node_blocks + 1ULL, phase_blocks), "ノード構造体領域");
  }
  return free_node;
}

// A solved node in a table stays linked there and goes to free_hashed, and it must not be on the
// pinned line; any other node is freed the plain way.
void node_free_keep_solved(node* ndp) {
  if ((ndp->flags & NF_HASHED) && (node_proven(ndp) || node_disproven(ndp))) {
    TOVU_CHECK(!(ndp->flags & NF_ON_LINE));
    ndp->next = free_hashed;
    free_hashed = ndp;
    return;
  }
  node_free(ndp);
}

namespace {
void node_free_plain(node* ndp) { node_free(ndp); }
}  // namespace

void free_subtree(node* first) { free_chain<node_free_plain>(first); }
void free_subtree_keep_solved(node* first) { free_chain<node_free_keep_solved>(first); }

// Walking the links instead of the nodes lets one assignment remove the first child like a later
// one. child->next is cleared too, so anything below the child must be dealt with first.
bool unlink_child(node* child, node* parent) {
  TOVU_CHECK(!(child->flags & NF_ON_LINE));
  bool found = false;
  for (node** link = &parent->next; *link; link = &(*link)->sibling) {
    if (*link != child) continue;
    *link = child->sibling;
    found = true;
    break;
  }
  child->next = nullptr;
  child->sibling = nullptr;
  return found;
}

void remove_child(phase* parent_position, node* parent, node* child) {
  // nchild leaves out children whose PR_NO and DP_NO are both 0, and it drops only if the child
  // really was in the list. Read here because the node is freed below.
  bool counted = !(child->PR_NO == 0 && child->DP_NO == 0);
  if (unlink_child(child, parent) && counted) parent_position->nchild -= 1;
  release_position(child);
  node_free(child);
}

// The queue is chained through sibling, and its nodes must have no children. Positions go back
// before their nodes, and the head ends up null.
void free_node_queue(node** head) {
  for (node* ndq = *head; ndq;) {
    node* sibling = ndq->sibling;
    release_position(ndq);
    TOVU_CHECK(ndq->next == NULL);
    ndq->sibling = nullptr;
    node_free(ndq);
    ndq = sibling;
  }
  *head = nullptr;
}

std::uint64_t count_tree_nodes(const node* first) {
  std::uint64_t count = 0;
  for (const node* n = first; n; n = n->sibling) count += 1 + count_tree_nodes(n->next);
  return count;
}

node_counts node_census() {
  return {list_length(free_node), list_length(free_hashed), list_length(free_backup),
          count_tree_nodes(ndp_root)};
}

void sweep_free_hashed() {
  if (free_hashed == nullptr) return;
  node* last = free_hashed;
  // All nodes leave their tables before one is reused, or a lookup could find a node with new
  // contents under the old keys. `last` then joins the whole list to free_node at once.
  for (node* n = free_hashed; n; n = n->next) {
    node_hash_unlink(n);
    last = n;
  }
  last->next = free_node;
  free_node = free_hashed;
  free_hashed = nullptr;
}

void release_free_backup() {
  for (node* n = free_backup; n;) {
    node* next = n->next;
    // Without NF_HASHED release_position takes the field as a position again, so the link in it
    // must go as well.
    n->flags &= static_cast<std::uint16_t>(~NF_HASHED);
    n->hash_next = nullptr;
    n->next = free_node;
    free_node = n;
    n = next;
  }
  free_backup = nullptr;
}

void sweep_free_backup() {
  for (node* n = free_backup; n;) {
    node* next = n->next;
    n->flags &= static_cast<std::uint16_t>(~NF_HASHED);
    n->hash_next = nullptr;
    // Each copy is offered to the table of the side to move. On 0 the node waits on free_hashed,
    // as one that a table links to; otherwise it is free for reuse.
    int kept = hi_to_move(n) ? hi_node_hash_store(n) : yo_node_hash_store(n);
    node** list = kept == 0 ? &free_hashed : &free_node;
    n->next = *list;
    *list = n;
    n = next;
  }
  free_backup = nullptr;
}

int count_owned_pieces(const phase* php, std::uint8_t mask) {
  int count = 0;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    if (php->board[sq] & mask & B_OWNER_MASK) ++count;
  }
  // Only the attacker's hand is counted, and the list of hand codes ends at the first 0xff.
  if (mask & B_HI) {
    for (int i = 0; i < HAND_CODES && hand_pcs[i] != 0xff; ++i) {
      if (hand_pcs[i] < HAND_KINDS) count += php->hi_hand[hand_pcs[i]];
    }
  }
  return count;
}

// Empty root squares count as well, unlike in diff_exceeds_remaining: a man moved to an empty
// square makes 2 here and 1 there.
int count_diff_from_root(const phase* php) {
  const phase* root = path_phase[0];
  int count = 0;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    if (php->board[sq] != root->board[sq]) ++count;
  }
  return count;
}

// Every node and position pointer into the blocks dies with them, so the lists, the root and both
// tables are cleared in the same go.
void reset_pools() {
  for (std::size_t i = 0; i < block_count; ++i) std::free(blocks[i]);
  std::free(blocks);
  blocks = nullptr;
  block_count = block_cap = 0;
  free_node = free_hashed = free_backup = nullptr;
  free_phases = nullptr;
  node_blocks = phase_blocks = 0;
  ndp_root = nullptr;
  shortage_hooks = {nullptr, nullptr, nullptr};
  std::memset(hi_node_hash, 0, sizeof hi_node_hash);
  std::memset(yo_node_hash, 0, sizeof yo_node_hash);
}

int pawn_drop_rule_ok(phase* position) {
  const move& m = position->mv;
  const bool drop = m.from == NOP;
  const bool no_drop_mate =
      drop && piece_records[m.pc & B_PC_MASK] &&
      (static_cast<std::uint32_t>(PIECE(m.pc & B_PC_MASK).attr) & B_PA_NO_DROP_MATE);
  // With COND_F only the drop of a man with B_PA_NO_DROP_MATE passes. Without it, COND_SF or
  // COND_AF lets everything pass, and with none of the three such a drop is what fails.
  if ((cond_bits & COND_F) && !no_drop_mate) return 0;
  if (cond_bits & (COND_SF | COND_AF | COND_F)) return 1;
  return no_drop_mate ? 0 : 1;
}

std::uint32_t nodes_hi = 0;
std::uint32_t dfpn_count = 0;
std::uint32_t progress_step = 100000;
long long elapsed = 0;
long long last_display = 0;
std::uint8_t display_ticks = 0;
std::uint8_t show_line_once = 0;
std::uint8_t show_mate_once = 0;

std::uint32_t nodes_lo = 0;
std::uint32_t next_progress = PROGRESS_STEP;
volatile std::sig_atomic_t interrupt_requested = 0;

namespace {

extern "C" void note_interrupt(int) { interrupt_requested = 1; }

constexpr std::uint8_t ON = 0xff;
constexpr int DISPLAY_EVERY = 5;
// The interval aims at one tick every this many seconds.
constexpr long long TICK_SECONDS = 2;

// The last position of the current line: path_phase[k] for the largest k <= length with
// path_phase[1..k] present and none of them marked PF_PATH_END.
const phase* current_line_end() {
  int k = 0;
  while (k + 1 <= length && k + 1 < path_size && path_phase[k + 1] &&
         !(path_phase[k + 1]->flags & PF_PATH_END)) {
    ++k;
  }
  return path_phase[k];
}

void periodic_display() {
  if (opt_xd != ON || (rule_kind & RK_DFPN_KINDS) || (options & OPT_WFS)) return;
  if (++display_ticks < DISPLAY_EVERY) return;
  display_ticks = 0;
  if (path_phase == nullptr || path_size <= 0 || path_phase[0] == nullptr) return;
  if (show_mate_once == ON) {
    if (last_mate_phase.depth >= 1) {
      print_board(path_phase[0], &last_mate_phase, stdout);
      if (mate_text) std::fputs(mate_text, stdout);
    }
  } else {
    print_board(path_phase[0], current_line_end(), stdout);
    print_last_searched_sequence(1, stdout);
  }
  std::fputs("\n", stdout);
}

void handle_key(int key) {
  switch (key) {
    case 3:
    case 17:
      std::fputs(key == 3 ? "^C\n" : "^Q\n", stderr);
      std::fflush(stderr);
      drain_pending_keys();
      on_interrupt(key == 3 ? 2 : 3);
    case 'C':
    case 'c':
      show_line_once = ON;
      display_ticks = DISPLAY_EVERY;
      opt_xd = ON;
      break;
    case 'M':
    case 'm':
      show_mate_once = ON;
      display_ticks = DISPLAY_EVERY;
      opt_xd = ON;
      break;
    case 'D':
    case 'd':
      if (opt_xd == ON) {
        opt_xd = 0;
      } else {
        display_ticks = DISPLAY_EVERY;
        opt_xd = ON;
      }
      break;
    default:
      break;
  }
}

// A pattern square: a square, 91 + file index (any rank) or 101 + rank index (any file).
// No pattern matches an absent square (NOP), whose index arithmetic would fit rank 1.
bool square_fits(int v, int s) {
  if (s == NOP) return v == s;
  if (v > 100) return v - 101 == s % 9;
  if (v >= 91) return v - 91 == s / 9;
  return v == s;
}

// A code without a record gives 0, so every attribute test on it fails.
std::uint32_t attr_of(int pc) {
  const int code = pc & B_PC_MASK;
  return piece_records[code] ? static_cast<std::uint32_t>(PIECE(code).attr) : 0;
}

bool is_file5(int sq) { return sq >= 36 && sq <= 44; }

template <int S>
int retro_dead_side(node* ndp, int n);

// The children of a dead-position probe are never searched: off the line and freed.
template <int S>
void discard_retractions(node* ndp) {
  for (node* child = ndp->next; child;) {
    node* sibling = child->sibling;
    // The current-line tables are not built yet; their removal belongs here.
    handler_not_built(S == 0 ? "hi_sph_remove" : "yo_sph_remove");
    if (child->php) phase_free(child->php);
    child->php = nullptr;
    child->next = nullptr;
    child->sibling = nullptr;
    node_free(child);
    child = sibling;
  }
  ndp->next = nullptr;
}

// S 0: the attacker retracts at the node, 1: the defender.
template <int S>
int retro_dead_side(node* ndp, int n) {
  const std::uint8_t saved_mode = check_mode;
  check_mode = ON;
  (S == 0 ? slot.hi_gen_retractions : slot.yo_gen_retractions)(ndp, ndp->php);
  check_mode = saved_mode;
  if (ndp->next == nullptr) return -1;
  int result = 0;
  if (n > 0) {
    result = -1;
    for (node* child = ndp->next; child; child = child->sibling) {
      if (retro_dead_side<1 - S>(child, n - 1) == 0) {
        result = 0;
        break;
      }
    }
  }
  discard_retractions<S>(ndp);
  return result;
}

}  // namespace

void install_interrupt_handler() { std::signal(SIGINT, note_interrupt); }
void ignore_interrupt() { std::signal(SIGINT, SIG_IGN); }

void timer_tick() {
  elapsed = monotonic_seconds() - search_start_time;
  next_progress += progress_step;
  if (interrupt_requested) on_interrupt(2);
  poll_keyboard();

  // About one tick every two seconds. The interval never drops below one step, so that
  // the next tick always lies ahead of the count however long the node took.
  const long long since = elapsed - last_display;
  if (since > TICK_SECONDS && progress_step >= 2 * PROGRESS_STEP) {
    progress_step -= PROGRESS_STEP;
    next_progress -= PROGRESS_STEP;
  } else if (since < TICK_SECONDS && progress_step <= PROGRESS_STEP_MAX - PROGRESS_STEP) {
    progress_step += PROGRESS_STEP;
    next_progress += PROGRESS_STEP;
  }

  // In this state only the clock and the interval are kept up. last_display still moves, so the
  // next tick measures its own span.
  if (run_state == RS_NORMALISE) {
    last_display = elapsed;
    return;
  }
  carriage_return_win32(console_out_handle);
  periodic_display();
  // A display asked for with C or M lasts one tick; switching opt_xd off also ends a standing one
  // begun with D.
  if (show_line_once == ON || show_mate_once == ON) {
    show_line_once = 0;
    show_mate_once = 0;
    opt_xd = 0;
  }
  print_status_line(stdout, 0);
  last_display = elapsed;
}

void poll_keyboard() {
  while (key_pending()) {
    const int key = read_key();
    if (key < 0) break;
    handle_key(key);
  }
}

int move_matches_upstream(const phase* position) {
  const int d = position->depth;
  if (upstream_moves == nullptr || d < 1 || d > upstream_count || d >= upstream_cap) return 1;
  const move& p = upstream_moves[d];
  const move& m = position->mv;
  const move& last = path_phase && path_phase[d - 1] ? path_phase[d - 1]->mv : no_move_template;

  if (p.sq2 != NOP) {
    if (!square_fits(p.sq2, m.sq2)) return 0;
  } else if ((p.flags & 0x10) && m.sq2 != last.to) {
    return 0;
  }
  if ((p.flags & 0x20) && m.sq2 == NOP) return 0;

  if (p.to != NOP) {
    if (!square_fits(p.to, m.to)) return 0;
  } else if (p.flags & 0x40) {
    const bool rebirth = (cond_bits & (COND_AC | COND_RF)) && last.reborn != NOP && m.to == last.reborn;
    if (m.to != last.to && !rebirth) return 0;
  }

  if (p.pc != 0xff && p.pc != m.pc) return 0;

  const bool hi_moved = position->flags & PF_HI_MOVED;
  if ((p.flags2 & 0x04) && (position->board[m.to] & (hi_moved ? B_HI : B_YO))) return 0;

  const bool drop = m.from == NOP;
  if (p.flags & 0x04) {
    if (!drop) return 0;
  } else if (p.flags2 & 0x08) {
    if (m.from != m.to) return 0;
  } else if (p.from != NOP) {
    if (!square_fits(p.from, m.from)) return 0;
  } else if ((p.flags & 0x08) && drop) {
    return 0;
  }

  if (p.flags2 & 0x80) {
    if (!(m.flags & MV_PROMOTE)) return 0;
  } else if (p.flags2 & 0x40) {
    // A drop could never have promoted.
    if (drop || (m.flags & (MV_PROMOTE | MV_EXCHANGE)) || !(attr_of(m.pc) & B_PA_PROMOTABLE)) return 0;
    // Rank indices 0 to 2 are the attacker's zone, 6 to 8 the defender's, and starting in the zone
    // is enough. An attacker's move from 30 to 29 goes from rank index 3 to 2 and so could have
    // promoted.
    const bool could = hi_moved ? (m.to % 9 <= 2 || m.from % 9 <= 2) : (m.to % 9 >= 6 || m.from % 9 >= 6);
    if (!could) return 0;
  }

  if ((p.flags2 & 0x10) && !(m.flags & MV_RECOLOUR)) return 0;
  return 1;
}

int diff_exceeds_remaining(const phase* position) {
  const phase* root = path_phase[0];
  int left = 0;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    if ((root->board[sq] & B_OWNER_MASK) && position->board[sq] != root->board[sq]) ++left;
  }
  // Each changed square is taken to need a ply of its own: with 3 plies left, 3 still pass and 4
  // do not.
  return left > 0 && left > static_cast<int>(length) - static_cast<int>(position->depth) ? 1 : 0;
}

int hi_retro_dead_within(node* ndp, int n) { return retro_dead_side<0>(ndp, n); }
int yo_retro_dead_within(node* ndp, int n) { return retro_dead_side<1>(ndp, n); }

int retro_dead_within(node* ndp) {
  run_state = RS_DEAD_TEST;
  const int n = opt_xp;
  const int result =
      (ndp->php->flags & PF_HI_MOVED) ? hi_retro_dead_within(ndp, n) : yo_retro_dead_within(ndp, n);
  // Set outright, not restored, so the probe belongs to a search in RS_SEARCH.
  run_state = RS_SEARCH;
  return result;
}

int mark_symmetric_position(phase* position) {
  bool symmetric = true;
  // Files 1 to 4 are compared with 9 to 6; file 5 is its own mirror image and needs no test.
  for (int file = 1; file <= 4 && symmetric; ++file) {
    for (int rank = 1; rank <= 9; ++rank) {
      if (position->board[make_square(file, rank)] != position->board[make_square(10 - file, rank)]) {
        symmetric = false;
        break;
      }
    }
  }
  // An imitator off file 5 has no counterpart on the other side.
  if (position->imitator != NOP && !is_file5(position->imitator)) symmetric = false;
  if (!symmetric) {
    position->flags &= static_cast<std::uint8_t>(~PF_SYMMETRIC);
    return 0;
  }
  // A mirrored board is not enough when a man among codes 8 to 16 is marked asymmetric: its moves
  // would have no mirrored twins.
  for (int pc = 8; pc <= 16; ++pc) {
    const std::uint32_t attr = attr_of(pc);
    if ((attr & B_PA_PIECE) && (attr & B_PA_ASYMMETRIC)) return 0;
  }
  position->flags |= PF_SYMMETRIC;
  return 1;
}

int symmetry_filter_move(phase* child) {
  const move& m = child->mv;
  if (m.to >= 45) return 0;
  const bool drop = m.from == NOP;
  // On file 5 the origin decides: a move from the far side goes, unless the man is asymmetric and
  // so has no mirrored twin. A drop there or a move within the file keeps the child symmetric.
  if (is_file5(m.to)) {
    if (!drop && m.from >= 45 && !(attr_of(m.pc) & B_PA_ASYMMETRIC)) return 0;
    if (drop || is_file5(m.from)) child->flags |= PF_SYMMETRIC;
  }
  return -1;
}

int symmetry_allow_all(phase*) { return -1; }

int trace_move_line(const phase* position) {
  const int d = position->depth;
  const int depth_limit = trace_depth;
  if (d > depth_limit) return d > depth_limit + 1 ? 1 : 0;

  char text[MOVE_TEXT_SIZE + 3] = {};
  if (position->flags & PF_RETRO) {
    std::memcpy(text, "R] ", 4);
    format_retraction(position, text + 3);
  } else {
    format_move(position, text);
  }

  const int width = trace_width > 0 ? trace_width : 1;
  const int i = d >= 1 ? (d - 1) % width : 0;
  FILE* out = output_file;
  if (out == nullptr) {
    clear_line_win32(console_out_handle);
    out = stdout;
  }
  if (i == 0) {
    std::fprintf(out, "%2d: %s\n", d, text);
  } else {
    std::fprintf(out, "%*c%2d: %s\n", 2 * i, ' ', d, text);
  }
  // Flushed line by line, so the file holds the trace up to where a run breaks off.
  if (output_file) std::fflush(output_file);
  return d == depth_limit && ((depth_limit ^ length) & 1) ? 1 : 0;
}

// Goal conditions of a mated or stalemated position.
namespace {

bool drop_of_no_drop_mate_man(const move& m) {
  if (m.from != NOP) return false;
  const int pc = m.pc & B_PC_MASK;
  return piece_records[pc] && (static_cast<std::uint32_t>(PIECE(pc).attr) & B_PA_NO_DROP_MATE);
}

// The square holds a royal man of the side `owner`.
bool royal_of(const phase* position, int sq, std::uint8_t owner) {
  const std::uint8_t b = position->board[sq];
  const int pc = b & B_PC_MASK;
  return (b & owner) && piece_records[pc] && (static_cast<std::uint32_t>(PIECE(pc).attr) & B_PA_ROYAL);
}

}  // namespace

// The conditions in force reject one after another until COND_AF, or a rule kind in the mask
// without drop rules, accepts early. What is left depends on whether the last move dropped a man
// with B_PA_NO_DROP_MATE.
int goal_conditions_ok(phase* position) {
  if (cond_bits & COND_POS) {
    const bool yo_mated = (position->flags & PF_HI_MOVED) != 0;
    const std::uint8_t king = yo_mated ? position->yo_king : position->hi_king;
    const std::uint8_t owner = yo_mated ? B_YO : B_HI;
    for (int i = 0; i < 2; ++i) {
      const std::uint8_t sq = pos_kings[i];
      if (sq == NOP) continue;
      // The range is tested before the square is used as a board index. Another royal man of the
      // mated side on the square will do, too.
      if (sq >= BOARD_SQUARES || (king != sq && !royal_of(position, sq, owner))) return 0;
    }
  }
  if ((cond_bits & COND_JD) && position->depth != length) return 0;
  if (cond_bits & COND_NPL) {
    for (int k = 0; k < HAND_KINDS; ++k) {
      if (position->hi_hand[k] != root_template.hi_hand[k]) return 0;
    }
  }
  if ((cond_bits & COND_2P) && count_owned_pieces(position, B_OWNER_MASK) > 3) return 0;
  if (cond_bits & COND_AF) return 1;
  const bool drop_rules = (cond_bits & (COND_F | COND_SF)) != 0;
  if ((rule_kind & 0x5005500) && !drop_rules) return 1;
  // The root has no last move to judge by.
  if (position->depth == 0) return 0;
  const bool no_drop_mate_drop = drop_of_no_drop_mate_man(position->mv);
  // Under COND_F or COND_SF the last move must be such a drop, without them it must not be, so
  // equal truth values pass.
  if (drop_rules == no_drop_mate_drop) return 1;
  position->mv.flags2 |= MV2_SOLVED;
  return 0;
}

}  // namespace tovu
