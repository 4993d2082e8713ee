// The node and position pools, the child lists and the node-shortage reclamation.
// Pools grow in zero-filled blocks within one byte budget (the positions of the solution
// records may take a few blocks past it), recycle through free lists and never return memory
// to the system.
#pragma once

#include <cstdint>

#include "core/node.h"
#include "core/position.h"
#include "core/run_state.h"
#include "search/node_hash.h"

namespace tovu {

inline constexpr std::uint32_t NODE_BLOCK_NODES = 100000;
inline constexpr std::uint32_t PHASE_BLOCK_PHASES = 10000;
inline constexpr std::uint64_t NODE_BLOCK_BYTES = NODE_BLOCK_NODES * sizeof(node);
inline constexpr std::uint64_t PHASE_BLOCK_BYTES = PHASE_BLOCK_PHASES * sizeof(phase);
static_assert(NODE_BLOCK_BYTES == 6400000 && PHASE_BLOCK_BYTES == 3760000);

// Budget cap of the help and devil kinds unless an escape-table size was given or the
// search is breadth-first.
inline constexpr std::uint64_t CAPPED_MEM_BUDGET = 0x80000000;

// Kept back from the room under an address-space or data limit (without "SM="): the
// program's own allocations beside the pools (lines, solution texts, table chains).
inline constexpr std::int64_t LIMITED_RESERVE = 64LL << 20;

// A node shortage is overcome only when at least this many nodes can be reclaimed.
inline constexpr std::uint64_t MIN_RECLAIMED_NODES = 10000;

// Marks the nodes of the current line while a node shortage prunes the tree; such a node
// must not be freed or unlinked.
inline constexpr std::uint16_t NF_ON_LINE = 0x0002;

// The context a node's children were made in: the entry of regrow_contexts (0: none
// noted). A node that has the bits and no children had them freed at a node shortage (they
// were all unsearched leaves): it keeps its numbers and table entry and makes them again,
// in that context, when it is next searched. Never copied to or from a table entry.
inline constexpr std::uint16_t NF_REGROW = 0x0070;
inline constexpr int NF_REGROW_SHIFT = 4;
inline constexpr int REGROW_CONTEXTS = 8;

// What the making and classification of a node's children depend on beside its line.
struct regrow_context {
  std::uint16_t length;
  std::uint8_t state;  // run_state
};
extern regrow_context regrow_contexts[REGROW_CONTEXTS];

// The NF_REGROW bits of the current length and run state; 0 once every entry is taken.
std::uint16_t expansion_tag();
// The children of a node are gone for good (not at a shortage): the node forgets their
// context and makes new ones in the context of the search that next expands it.
inline void forget_children_context(node* ndp) { ndp->flags &= static_cast<std::uint16_t>(~NF_REGROW); }

// While the post-processing searches a copy in a node's place on the line, the shortage
// pins the line through the copy and prunes below the copy as below the root.
void set_line_stand_in(node* copy, node* original);

// Tests only: when non-zero, the node pool holds at most this many nodes.
extern std::uint64_t test_node_cap;
// Node shortages met since the pools were last reset.
extern std::uint64_t shortage_count;

extern node* free_node;    // free nodes, through next
extern std::uint64_t freed_node_count;  // nodes that node_free put on free_node
extern node* free_hashed;  // freed solved nodes still answering in their node table
extern node* free_backup;  // copies of solved table entries set aside by the post-processing
extern std::uint32_t node_blocks;
extern std::uint32_t phase_blocks;
// Free positions, through next; the last one links to phase_list_end, so that a position in
// use (next null) is told from a free one.
extern phase* free_phases;
extern phase phase_list_end;
// The first entry of the newest block that was never handed out (null when the whole block
// has been): the entries before it are the ones a reset must make new again.
extern node* fresh_node;
extern phase* fresh_phase;
// Bytes that node, position and escape-table blocks may use together.
extern std::uint64_t mem_budget;
extern node* ndp_root;


// What the search and the diagnostics supply to the node-shortage reclamation of the df-pn
// kinds; a null entry is skipped.
struct node_shortage_hooks {
  // Prunes the proof tree from the root. The nodes of the current line carry NF_ON_LINE:
  // they, their numbers and their child lists stay as they are. True when the same walk
  // freed what free_unsearched_children frees.
  bool (*prune_tree)(node* root);
  // The status line (a newline follows) and the pool summary under a heading.
  void (*status_line)();
  void (*memory_statistics)(const char* heading);
};
extern node_shortage_hooks shortage_hooks;

// Bytes that `nodes` node blocks and `phases` position blocks take together.
constexpr std::uint64_t pool_bytes(std::uint64_t nodes, std::uint64_t phases) {
  return nodes * NODE_BLOCK_BYTES + phases * PHASE_BLOCK_BYTES;
}

// The budget for `available` bytes of free memory less `reserve`, capped when asked; never
// below one node block and the position blocks of `plies` positions.
std::uint64_t memory_budget(std::uint64_t available, std::int64_t reserve, bool capped, int plies);
// mem_budget for the problem that was read, from the free physical memory less SM= (or,
// under a process limit without it, less LIMITED_RESERVE).
void set_mem_budget(int plies);

// Slow paths of the allocators: refill the free list (or reclaim nodes) and return its
// head; they end the run when the memory is exhausted.
phase* grow_phase_pool();
node* grow_node_pool();

// Blocks the position pool may take beyond the budget for the solution records: enough
// for the most records the printing keeps, with one block to spare.
inline constexpr std::uint32_t RECORD_PHASE_BLOCKS = 3;
// A position for a solution record. The records are made once the mate is proven, when the
// node pool may hold the whole budget: where the budget leaves no room for another block,
// the pool still grows, by up to RECORD_PHASE_BLOCKS past it, out of the room kept back
// beside the pools.
phase* record_phase_alloc();

// A position with next null and the rest as last left (zero in a new block).
inline phase* phase_alloc() {
  phase* php = free_phases;
  if (php == nullptr) php = grow_phase_pool();
  free_phases = php->next == &phase_list_end ? nullptr : php->next;
  if (php == fresh_phase) fresh_phase = free_phases;
  php->next = nullptr;
  return php;
}

// Returns a position that is in use; releasing a free one is a failed check.
inline void phase_free(phase* php) {
  TOVU_CHECK(php->next == NULL);
  php->board_key = 0;
  php->hand_key = 0;
  php->next = free_phases ? free_phases : &phase_list_end;
  free_phases = php;
}

// A new node: no links, a fresh position, (1, 1), steps unknown, everything else 0. Handles
// a shortage; never null.
inline node* node_alloc() {
  node* ndp = free_node;
  if (ndp == nullptr) ndp = grow_node_pool();
  free_node = ndp->next;
  if (ndp == fresh_node) fresh_node = free_node;
  ndp->next = nullptr;
  ndp->sibling = nullptr;
  ndp->php = phase_alloc();
  ndp->PR_NO = 1;
  ndp->DP_NO = 1;
  ndp->board_key = 0;
  ndp->hand_key = 0;
  ndp->depth = 0;
  ndp->steps = 0xffff;
  ndp->flags = 0;
  ndp->rep = 0;
  return ndp;
}

// Takes the node out of its node table and pushes it on free_node. Its position is the
// caller's; a caller walking a child list reads the sibling before freeing the node.
inline void node_free(node* ndp) {
  TOVU_CHECK(!(ndp->flags & NF_ON_LINE));
  if (ndp->flags & NF_HASHED) node_hash_unlink(ndp);
  ndp->next = free_node;
  free_node = ndp;
  ++freed_node_count;
}

// A solved node in a table stays there on free_hashed; any other node as node_free.
void node_free_keep_solved(node* ndp);

// For each node of the sibling chain: its children first, then the node itself, with its
// links cleared. Positions are not released.
void free_subtree(node* first);
void free_subtree_keep_solved(node* first);

// Links the child in front of the parent's first child.
inline void push_child(node* parent, node* child) {
  child->sibling = parent->next;
  parent->next = child;
}

// Takes the child out of the parent's list (true when it was there) and clears its own
// links in any case: its children are detached, not freed.
bool unlink_child(node* child, node* parent);

// Removes a child for good: out of the list, its position released (when it still holds
// one), the node freed. The parent position's nchild goes down by one when the child was
// in the list and still counted (not (0, 0)).
void remove_child(phase* parent_position, node* parent, node* child);

// For each node of the sibling chain at *head: its position released, no children allowed,
// the node freed; then *head is cleared.
void free_node_queue(node** head);

// At a shortage of the best-play kinds: frees the children of every unresolved node off
// the line below `n` whose children are all unsearched leaves (made again when the node is
// next selected). The step at one node, true when it freed them.
void free_unsearched_children(node* n);
bool free_unsearched_children_of(node* n);
// The same with the children of `n` for which `skip` holds left out of the walk (n itself
// still takes its step).
template <class Skip>
void free_unsearched_children(node* n, Skip skip) {
  if (n->next == nullptr || free_unsearched_children_of(n)) return;
  for (node* c = n->next; c; c = c->sibling) {
    if (c->next && !skip(c)) free_unsearched_children(c);
  }
}

struct node_counts {
  std::uint64_t free_nodes;
  std::uint64_t free_hashed;
  std::uint64_t free_backup;
  std::uint64_t tree;
};
node_counts node_census();
// The node, its sibling chain and all their descendants.
std::uint64_t count_tree_nodes(const node* first);

// The nodes the pool can still hand out without a shortage: the free list and the blocks
// that the budget allows.
std::uint64_t spare_node_room();
// A node off the free list or out of a new block, fields as they were; null rather than a
// shortage.
node* take_spare_node();

// Free-hashed nodes out of their tables and onto free_node.
void sweep_free_hashed();
// Free-backup nodes stored back into the table of their side to move: those taken in go on
// free_hashed, the others on free_node.
void sweep_free_backup();
// Free-backup nodes onto free_node, none of them stored.
void release_free_backup();

// Board squares that differ from the root position's.
int count_diff_from_root(const phase* php);

// Between problems and in the tests: returns every block, empties the lists and both node
// tables, forgets the root and the hooks. Up to SPARE_BLOCKS blocks of each pool are kept,
// their used part zero-filled and linked again, and the next problem takes them before
// asking the system; a kept block is as a new one.
inline constexpr std::uint32_t SPARE_BLOCKS = 4;
void reset_pools();

}  // namespace tovu
