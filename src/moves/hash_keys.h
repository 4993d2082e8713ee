// Position keys: a 64-bit board key and a 32-bit hand key (the attacker's hand), XORs of
// random numbers drawn in a fixed order from MT19937 seeded with 0, so that every run
// gives every position the same keys. The root's keys are computed from scratch; every
// other position's keys are updated from its parent's.
#pragma once

#include <cstdint>

#include "core/line.h"
#include "core/position.h"
#include "moves/handlers.h"

namespace tovu {

// The reference MT19937 generator (seeded with 5489 when drawn from before seeding).
void mt19937_init_genrand(std::uint32_t seed);
std::uint32_t mt19937_genrand_int32();

// The next random number of the key tables; the first call seeds the generator with 0.
std::uint32_t hash_random();

// Rows of the board key tables: squares 0..80 and a zero row for NOP; codes by the low
// six bits of a board byte (codes without a piece record have key 0).
inline constexpr int KEY_SQUARES = BOARD_SQUARES + 1;
inline constexpr int KEY_CODES = 64;

// Attacker men; defender and neutral men.
extern std::uint64_t hi_board_keys[KEY_SQUARES][KEY_CODES];
extern std::uint64_t yo_board_keys[KEY_SQUARES][KEY_CODES];

// hand_keys[kind][count], count 0..hand_key_limit[kind] (the kind's total in play).
extern std::uint32_t* hand_keys[HAND_KINDS];
extern std::int16_t hand_key_limit[HAND_KINDS];

// Devil stipulations: one salt per ply for the node-table bucket; null otherwise.
extern std::uint32_t* ply_key_salts;
extern int ply_key_salt_count;
// Breadth-first mode: the salt of the level hash.
extern std::uint32_t bfs_key_salt;

// The key of the move that reached a position under 駒全マネ禁 and 駒全マネ取禁: by piece
// code, hand_keys[code][0] for codes 1..21, a draw of its own for 33..48, 0 otherwise.
std::uint32_t mover_key(int pc);

// Allocates and fills every table for the problem that was set up, and the hand key of
// `root_template`. Call after the pieces, the conditions, the length and the options are
// final.
void init_hash_key_tables();

// Both keys of a position from scratch.
void compute_hash_keys(phase* position);

// The child holds a copy of the parent's keys; turns them into the child's keys after a
// move of the attacker's / the defender's men (its own move record in `child->mv`).
void hi_hash_update(const phase* parent, phase* child);
void yo_hash_update(const phase* parent, phase* child);

// The earlier position holds a copy of the later one's keys; turns them into its own after
// the later position's move is taken back.
void hi_hash_unmove(const phase* later, phase* earlier);
void yo_hash_unmove(const phase* later, phase* earlier);

// The same for a retraction of the retro searches (the earlier position carries the
// retraction record in its `mv`).
void hi_hash_retract(const phase* later, phase* earlier);
void yo_hash_retract(const phase* later, phase* earlier);

// One position of the current line (the repetition tables of the full-width searches).
struct sph_entry {
  sph_entry* next;  // bucket chain or free list
  std::uint64_t board_key;
  std::uint32_t hand_key;
  std::uint8_t last_to;  // bits 0-6 destination of the last move, bit 7 PF_RETRO
};
static_assert(sizeof(sph_entry) == 24);

inline constexpr int SPH_BLOCK_ENTRIES = 1000;
extern sph_entry* sph_free_list;

// An entry from the free list, refilled with a zeroed block when empty; the entry's link
// is left for the caller.
sph_entry* sph_alloc();

// Tests: the generator seeds itself again at its next draw.
void reset_hash_random();

// 1 when the position repeats a position of the unbroken stretch of checks of the current
// line (`path_phase`) more often than `check_rep_limit`: checks by the attacker / by the
// defender.
int hi_perpetual_check(phase* position);
int yo_perpetual_check(phase* position);
// The df-pn form: 1 when the child's repetition limit is reached, else its count is
// recorded in the node.
int hi_perpetual_check_count(phase* position, node* ndp);
int yo_perpetual_check_count(phase* position, node* ndp);

}  // namespace tovu
