#include "core/line.h"
#include "core/option_words.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "search/pool.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "moves/emit.h"
#include "moves/handlers.h"
#include "moves/legality.h"
#include "moves/notation.h"
#include "moves/rule_hooks.h"
#include "pieces/piece.h"
#include "platform/console.h"
#include "platform/os.h"
#include "search/echo.h"
#include "search/print.h"
#include "search/save.h"

namespace tovu {

node* free_node = nullptr;
std::uint64_t freed_node_count = 0;
node* free_hashed = nullptr;
node* free_backup = nullptr;
std::uint32_t node_blocks = 0;
std::uint32_t phase_blocks = 0;
phase* free_phases = nullptr;
phase phase_list_end;
std::uint64_t mem_budget = 0;
node* ndp_root = nullptr;
node_shortage_hooks shortage_hooks = {nullptr, nullptr, nullptr};

phase* fresh_phase = nullptr;
node* fresh_node = nullptr;
regrow_context regrow_contexts[REGROW_CONTEXTS];
std::uint64_t test_node_cap = 0;
std::uint64_t shortage_count = 0;

namespace {

// Blocks of one pool: those in use in the order taken (the last one is handed out from its
// start: fresh_node or fresh_phase marks how far), or the spares kept by a reset.
struct block_list {
  void** items = nullptr;
  std::size_t count = 0;
  std::size_t cap = 0;
};
block_list node_blocks_in_use, phase_blocks_in_use, spare_node_blocks, spare_phase_blocks;

int regrow_context_count = 1;  // entries of regrow_contexts in use, entry 0 included
regrow_context tagged = {0, 0xff};  // the context of `tag`
std::uint16_t tag = 0;
node* stand_in_copy = nullptr;
node* stand_in_original = nullptr;

// Room for one more block in the list.
bool make_room(block_list& list) {
  if (list.count < list.cap) return true;
  std::size_t cap = list.cap ? list.cap * 2 : 64;
  void** grown = static_cast<void**>(std::realloc(list.items, cap * sizeof *list.items));
  if (grown == nullptr) return false;
  list.items = grown;
  list.cap = cap;
  return true;
}

// A kept block when there is one (zero-filled and linked as a new one), else a new block
// from the system: zero-filled, `link` links it. Null when the system has none.
void* take_block(block_list& in_use, block_list& spares, std::size_t count, std::size_t size,
                 void (*link)(void* block, std::size_t count)) {
  if (!make_room(in_use)) return nullptr;
  void* block = nullptr;
  if (spares.count > 0) {
    block = spares.items[--spares.count];
  } else {
    block = huge_page_memory(count * size);
    if (block == nullptr) return nullptr;
    link(block, count);
  }
  in_use.items[in_use.count++] = block;
  return block;
}

// Links the first `count` entries as a new block has them: each to the next, the last
// entry of the block to the end of the list.
void link_nodes(void* block, std::size_t count) {
  node* b = static_cast<node*>(block);
  for (std::size_t i = 0; i < count; ++i) b[i].next = i + 1 < NODE_BLOCK_NODES ? &b[i + 1] : nullptr;
}

void link_phases(void* block, std::size_t count) {
  phase* b = static_cast<phase*>(block);
  for (std::size_t i = 0; i < count; ++i) b[i].next = i + 1 < PHASE_BLOCK_PHASES ? &b[i + 1] : &phase_list_end;
}

// The blocks in use back to the spares, newest first, as long as there is room (the rest go
// back to the system): the `used` entries of each (all but those of the newest block from
// `fresh` on, which were never handed out) zero-filled and linked again.
void keep_spares(block_list& in_use, block_list& spares, const void* fresh, std::size_t count, std::size_t size,
                 void (*link)(void* block, std::size_t count)) {
  for (std::size_t i = in_use.count; i-- > 0;) {
    void* block = in_use.items[i];
    if (spares.count >= SPARE_BLOCKS || !make_room(spares)) {
      release_huge_page_memory(block, count * size);
      continue;
    }
    std::size_t used = count;
    if (i + 1 == in_use.count && fresh != nullptr) {
      used = static_cast<std::size_t>(static_cast<const char*>(fresh) - static_cast<const char*>(block)) / size;
    }
    std::memset(block, 0, used * size);
    link(block, used);
    spares.items[spares.count++] = block;
  }
  in_use.count = 0;
}

// The pools with these blocks and the node-table heads they leave room for.
std::uint64_t held_bytes(std::uint64_t nodes, std::uint64_t phases) {
  return pool_bytes(nodes, phases) + node_table_bytes();
}

// A byte count as MiB rounded up, with thousands separators.
const char* mib_text(std::uint64_t bytes, char* buf) {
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

// The nodes the pool holds with its blocks.
std::uint64_t node_capacity() {
  const std::uint64_t held = static_cast<std::uint64_t>(node_blocks) * NODE_BLOCK_NODES;
  return test_node_cap != 0 && test_node_cap < held ? test_node_cap : held;
}

bool add_node_block() {
  if (held_bytes(node_blocks + 1ULL, phase_blocks) > mem_budget) return false;
  if (test_node_cap != 0 && node_capacity() >= test_node_cap) return false;
  node* block = static_cast<node*>(
      take_block(node_blocks_in_use, spare_node_blocks, NODE_BLOCK_NODES, sizeof(node), link_nodes));
  if (block == nullptr) return false;
  ++node_blocks;
  if (node_capacity() < static_cast<std::uint64_t>(node_blocks) * NODE_BLOCK_NODES) {
    block[test_node_cap - (node_blocks - 1ULL) * NODE_BLOCK_NODES - 1].next = nullptr;
  }
  free_node = fresh_node = block;
  return true;
}

// The length of the list, counted up to `most`.
std::uint64_t list_length(const node* n, std::uint64_t most = UINT64_MAX) {
  std::uint64_t count = 0;
  for (; n && count < most; n = n->next) ++count;
  return count;
}

bool has_child(const node* parent, const node* child) {
  for (const node* c = parent->next; c; c = c->sibling) {
    if (c == child) return true;
  }
  return false;
}

// Marks the current line: path_node from the root while each entry is a child of the one
// before (entries past the line may be left from earlier lines), or the stand-in copy of
// such a child, which is marked with it.
void pin_current_line() {
  if (path_node == nullptr || path_size <= 0 || ndp_root == nullptr || path_node[0] != ndp_root) {
    return;
  }
  ndp_root->flags |= NF_ON_LINE;
  for (int d = 1; d < path_size && path_node[d]; ++d) {
    node* n = path_node[d];
    if (n == stand_in_copy && has_child(path_node[d - 1], stand_in_original)) {
      stand_in_original->flags |= NF_ON_LINE;
    } else if (!has_child(path_node[d - 1], n)) {
      break;
    }
    n->flags |= NF_ON_LINE;
  }
}

void unpin_current_line() {
  if (path_node == nullptr) return;
  for (int d = 0; d < path_size; ++d) {
    if (path_node[d]) path_node[d]->flags &= static_cast<std::uint16_t>(~NF_ON_LINE);
  }
  if (stand_in_original) stand_in_original->flags &= static_cast<std::uint16_t>(~NF_ON_LINE);
}

// A child that was classified and never searched: no children, no table entry, no
// position, no marks, and the numbers and steps it was made with.
bool unsearched_leaf(const node* c) {
  return c->next == nullptr && c->PR_NO == 1 && c->DP_NO == 1 && c->flags == 0 && c->php == nullptr &&
         c->steps == 0xffff;
}

bool unresolved(const node* n) {
  return !node_proven(n) && !node_disproven(n) && !(n->PR_NO == 0 && n->DP_NO == 0);
}

// A node shortage of the df-pn kinds: prune the tree, then bring back the cached nodes.
void reclaim_nodes() {
  TOVU_CHECK(run_state != RS_RECLAIM);
  ++shortage_count;
  if (verbosity >= 9) {
    if (shortage_hooks.status_line) {
      shortage_hooks.status_line();
      std::putchar('\n');
    }
    if (shortage_hooks.memory_statistics) shortage_hooks.memory_statistics("ノード不足発生時\n");
  }
  // A shortage finds the free list empty, and the pruning counts the nodes it puts there:
  // the list, millions long after it, is not walked.
  TOVU_CHECK(free_node == nullptr);
  freed_node_count = 0;
  std::uint8_t saved_state = run_state;
  run_state = RS_RECLAIM;
  if (ndp_root) {
    pin_current_line();
    for (node* top : {ndp_root, stand_in_copy}) {
      if (top == nullptr) continue;
      const bool freed = shortage_hooks.prune_tree && shortage_hooks.prune_tree(top);
      if (!freed && (rule_kind & RK_BEST_PLAY_KINDS)) free_unsearched_children(top);
    }
    unpin_current_line();
  }
  run_state = saved_state;

  const std::uint64_t f = freed_node_count;
#ifndef NDEBUG
  TOVU_CHECK(f == list_length(free_node));
#endif
  // Below MIN_RECLAIMED_NODES in all is all the counts below must tell.
  const std::uint64_t h = list_length(free_hashed, MIN_RECLAIMED_NODES);
  const std::uint64_t b = list_length(free_backup, MIN_RECLAIMED_NODES);
  std::uint64_t limit = node_capacity() / 10;
  if (f >= limit) return;
  if (f + h + b < MIN_RECLAIMED_NODES) {
    memory_exhausted(held_bytes(node_blocks + 1ULL, phase_blocks), "ノード構造体領域");
  }
  // The set-aside copies hold the results of a search of another length (the post-
  // processing sets them aside before it re-searches with a changed length): stored back
  // now they would answer for, or overwrite, entries of the running search. They are freed.
  if (b > 0) release_free_backup();
  if (h > 0) sweep_free_hashed();
  if (verbosity >= 9 && shortage_hooks.memory_statistics) {
    shortage_hooks.memory_statistics("ノード不足発生対処後\n");
  }
}

// The attacker is to move at a node of this depth, by the alternating kind bits only: the
// series terms of attacker_moves_at stay out, as they always have here. They would answer
// otherwise for a word with a series bit beside # or S# (the token "#3SER-#" is read and
// searched).
bool hi_to_move(const node* ndp) { return attacker_moves_at(rule_kind & RK_ALTERNATING_KINDS, length, ndp->depth); }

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

// Only children made in a noted context are freed.
bool free_unsearched_children_of(node* n) {
  if ((n->flags & NF_ON_LINE) || !(n->flags & NF_REGROW) || !unresolved(n)) return false;
  for (const node* c = n->next; c; c = c->sibling) {
    if (!unsearched_leaf(c)) return false;
  }
  free_subtree(n->next);
  n->next = nullptr;
  return true;
}

void free_unsearched_children(node* n) {
  free_unsearched_children(n, [](const node*) { return false; });
}

std::uint64_t spare_node_room() {
  std::uint64_t room = list_length(free_node);
  const std::uint64_t used = held_bytes(node_blocks, phase_blocks);
  std::uint64_t blocks = mem_budget > used ? (mem_budget - used) / NODE_BLOCK_BYTES : 0;
  if (test_node_cap != 0) {
    const std::uint64_t held = node_capacity();
    blocks = std::min<std::uint64_t>(blocks, held < test_node_cap ? (test_node_cap - held) / NODE_BLOCK_NODES : 0);
  }
  return room + blocks * NODE_BLOCK_NODES;
}

node* take_spare_node() {
  if (free_node == nullptr && !add_node_block()) return nullptr;
  node* ndp = free_node;
  free_node = ndp->next;
  if (ndp == fresh_node) fresh_node = free_node;
  ndp->next = nullptr;
  return ndp;
}

std::uint16_t expansion_tag() {
  if (tagged.length == length && tagged.state == run_state) return tag;
  tagged = {length, run_state};
  int i = 1;
  while (i < regrow_context_count && !(regrow_contexts[i].length == length && regrow_contexts[i].state == run_state)) {
    ++i;
  }
  if (i == REGROW_CONTEXTS) {
    tag = 0;  // all taken: the children made now are never freed at a shortage
  } else {
    if (i == regrow_context_count) regrow_contexts[regrow_context_count++] = tagged;
    tag = static_cast<std::uint16_t>(i << NF_REGROW_SHIFT);
  }
  return tag;
}

void set_line_stand_in(node* copy, node* original) {
  stand_in_copy = copy;
  stand_in_original = original;
}

std::uint64_t memory_budget(std::uint64_t available, std::int64_t reserve, bool capped, int plies) {
  std::uint64_t kept = reserve > 0 ? static_cast<std::uint64_t>(reserve) : 0;
  std::uint64_t budget = available > kept ? available - kept : 0;
  if (capped && budget > CAPPED_MEM_BUDGET) budget = CAPPED_MEM_BUDGET;
  std::uint64_t positions = plies > 0 ? static_cast<std::uint64_t>(plies) : 0;
  std::uint64_t least = pool_bytes(1, positions / PHASE_BLOCK_PHASES + 1);
  return budget < least ? least : budget;
}

void set_mem_budget(int plies) {
  bool capped = (rule_kind & RK_HELP_DEVIL_KINDS) && !(options & (OPT_HE_GIVEN | OPT_YE_GIVEN | OPT_WFS));
  bool process_limited = false;
  const std::uint64_t available = available_physical_memory(&process_limited);
  // The room under a process limit is already net of what the program maps: only what it
  // takes beside the pools later is kept back, unless "SM=" said otherwise.
  const std::int64_t reserve = process_limited && !sm_given ? LIMITED_RESERVE : sm_size;
  mem_budget = memory_budget(available, reserve, capped, plies);
  // Chosen once the budget is known; the pools leave room for the heads.
  const std::uint32_t heads = (rule_kind & RK_DFPN_KINDS) ? node_table_heads(mem_budget) : NODE_HASH_MIN_HEADS;
  if (!size_node_tables(heads)) size_node_tables(NODE_HASH_MIN_HEADS);
}

namespace {

// Adds a position block when the pools then hold at most `budget` bytes; ends the run
// otherwise.
phase* add_phase_block(std::uint64_t budget) {
  std::uint64_t need = held_bytes(node_blocks, phase_blocks + 1ULL);
  if (need > budget) memory_exhausted(need, "局面構造体領域");
  phase* block = static_cast<phase*>(
      take_block(phase_blocks_in_use, spare_phase_blocks, PHASE_BLOCK_PHASES, sizeof(phase), link_phases));
  if (block == nullptr) fatal_memory_error("局面構造体領域(2)");
  ++phase_blocks;
  free_phases = fresh_phase = block;
  return block;
}

}  // namespace

phase* grow_phase_pool() { return add_phase_block(mem_budget); }

phase* record_phase_alloc() {
  if (free_phases == nullptr) add_phase_block(mem_budget + pool_bytes(0, RECORD_PHASE_BLOCKS));
  return phase_alloc();
}

node* grow_node_pool() {
  if (add_node_block()) return free_node;
  std::uint64_t need = held_bytes(node_blocks + 1ULL, phase_blocks);
  if (!(rule_kind & RK_DFPN_KINDS)) memory_exhausted(need, "ノード構造体領域");
  reclaim_nodes();
  if (free_node == nullptr) {
    memory_exhausted(held_bytes(node_blocks + 1ULL, phase_blocks), "ノード構造体領域");
  }
  return free_node;
}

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

bool unlink_child(node* child, node* parent) {
  TOVU_CHECK(!(child->flags & NF_ON_LINE));
  bool found = false;
  for (node** link = &parent->next; *link; link = &(*link)->sibling) {
    if (*link != child) continue;
    *link = child->sibling;
    found = true;
    break;
  }
  // A list emptied so is gone for good, not freed to be made again.
  if (found && parent->next == nullptr) forget_children_context(parent);
  child->next = nullptr;
  child->sibling = nullptr;
  return found;
}

void remove_child(phase* parent_position, node* parent, node* child) {
  bool counted = !(child->PR_NO == 0 && child->DP_NO == 0);
  if (unlink_child(child, parent) && counted) parent_position->nchild -= 1;
  release_position(child);
  node_free(child);
}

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
    int kept = hi_to_move(n) ? hi_node_hash_store(n) : yo_node_hash_store(n);
    node** list = kept == 0 ? &free_hashed : &free_node;
    n->next = *list;
    *list = n;
    n = next;
  }
  free_backup = nullptr;
}

int count_diff_from_root(const phase* php) {
  const phase* root = path_phase[0];
  int count = 0;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    if (php->board[sq] != root->board[sq]) ++count;
  }
  return count;
}

void reset_pools() {
  keep_spares(node_blocks_in_use, spare_node_blocks, fresh_node, NODE_BLOCK_NODES, sizeof(node), link_nodes);
  keep_spares(phase_blocks_in_use, spare_phase_blocks, fresh_phase, PHASE_BLOCK_PHASES, sizeof(phase), link_phases);
  free_node = free_hashed = free_backup = nullptr;
  free_phases = nullptr;
  fresh_node = nullptr;
  fresh_phase = nullptr;
  node_blocks = phase_blocks = 0;
  ndp_root = nullptr;
  shortage_hooks = {nullptr, nullptr, nullptr};
  tagged = {0, 0xff};
  tag = 0;
  stand_in_copy = stand_in_original = nullptr;
  regrow_context_count = 1;
  shortage_count = 0;
  empty_node_tables();
}

}  // namespace tovu
