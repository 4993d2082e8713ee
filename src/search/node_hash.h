// The node tables: settled and expanded nodes of the df-pn searches, found again by
// position. hi_node_hash holds positions with the attacker to move, yo_node_hash those with
// the defender to move. The nodes are the entries, chained through node::hash_next.
#pragma once

#include <bit>
#include <cstdint>

#include "core/node.h"

namespace tovu {

inline constexpr std::uint16_t NF_HASHED = NF_HI_HASHED | NF_YO_HASHED;

// Heads per table: a power of two between these, chosen from the memory budget.
inline constexpr std::uint32_t NODE_HASH_MIN_HEADS = 1u << 16;
inline constexpr std::uint32_t NODE_HASH_MAX_HEADS = 1u << 25;

// The heads of both tables: node_hash_size each, node_hash_mask = node_hash_size - 1.
extern node** hi_node_hash;
extern node** yo_node_hash;
extern std::uint32_t node_hash_size;
extern std::uint32_t node_hash_mask;

// One bit per bucket, set when the bucket's head in either table was set since both were
// last emptied (a chain emptied meanwhile keeps its bit).
extern std::uint64_t* used_bucket_bits;

// Calls f(b) for every bucket b whose bit is set, in ascending order: the sweeps of the
// tables visit the chains as a walk over all heads would.
template <typename F>
void for_each_used_bucket(F f) {
  for (std::uint32_t w = 0; w < node_hash_size / 64; ++w) {
    for (std::uint64_t bits = used_bucket_bits[w]; bits; bits &= bits - 1) {
      f(w * 64 + static_cast<std::uint32_t>(std::countr_zero(bits)));
    }
  }
}

inline std::uint32_t node_bucket(const node* ndp) {
  return (static_cast<std::uint32_t>(ndp->board_key) ^ ndp->hand_key) & node_hash_mask;
}

// The head count for a pool of `budget` bytes: about one entry per head when the pool is
// full of table entries, within NODE_HASH_MIN_HEADS..NODE_HASH_MAX_HEADS.
std::uint32_t node_table_heads(std::uint64_t budget);
// Gives both tables `heads` heads (a power of two in the range), empty. The arrays are kept
// when the count does not change; otherwise every node still in a table loses its flags
// first. False (tables as they were) when the system has no room for new arrays.
bool size_node_tables(std::uint32_t heads);
// Bytes of both head arrays, their bucket bits and their notes of set heads beyond those of the smallest
// tables, which the program holds from start-up: the pools leave room for them.
std::uint64_t node_table_bytes();

// The bucket of the devil stipulations: the ply's salt keeps equal positions at different
// plies in unrelated chains.
std::uint32_t node_bucket_salted(const node* ndp);

// Appends the node unless it is in the table already or an entry has its ply and keys
// (the repetition count is not compared).
void hi_node_hash_register(node* ndp);
void yo_node_hash_register(node* ndp);
// The same in the salted bucket: 1 when the node was in the table or matched, 0 when appended.
int hi_node_hash_register_salted(node* ndp);
int yo_node_hash_register_salted(node* ndp);

// Looks for an entry with the node's ply, keys and repetition count and copies its result
// into the node (nothing from a (0, 0) entry). Returns the entry, the node itself when it
// is in the table, or null; an unmatched node must still be new (1, 1). In the re-searches
// of the post-processing for "#" (table_length known), an unmatched node takes the result of
// an escape without NF_LOOP of its keys and repetition count from a shallower ply (deeper
// still by length - table_length), its steps cut to the plies left, and returns that entry.
node* hi_node_hash_find(node* ndp);
node* yo_node_hash_find(node* ndp);
// The same in the salted bucket; a proven entry marked NF_LOOP is not copied either, and an
// unmatched node is not checked.
node* hi_node_hash_find_salted(node* ndp);
node* yo_node_hash_find_salted(node* ndp);

// Appends the node (0), or updates the matching entry (1) when its steps are unknown, when
// both are proven and the node's line is shorter, or when both are disproven and the
// node's line is longer. A node already in the table answers 1.
int hi_node_hash_store(node* ndp);
int yo_node_hash_store(node* ndp);
// Appends the node (0) unless an entry matches it (1: the entry stays as it is).
int hi_node_hash_add(node* ndp);
int yo_node_hash_add(node* ndp);

// Takes the node out of the table of its flag (salted bucket for the devil stipulations);
// clears both table flags and the chain link. A node not found is left unchanged.
void node_hash_unlink(node* ndp);

// Empties both tables; every node still in one loses its table flags.
void clear_node_tables();
// Empties both tables as they were at start-up, without touching the nodes (the reset of the
// pools, which makes their blocks new): only the heads set since they were last emptied
// whole are cleared, or every head when there were more than the tables note.
void empty_node_tables();

inline bool node_proven(const node* ndp) { return ndp->PR_NO == 0 && ndp->DP_NO == INFINITE; }
inline bool node_disproven(const node* ndp) { return ndp->PR_NO == INFINITE && ndp->DP_NO == 0; }

}  // namespace tovu
