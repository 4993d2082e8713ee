// Orphans and Friends: an Orphan moves like the enemy men that attack it, a Friend like the
// friendly men that observe it, powers passing on along chains of them. The analysis of a
// position lists, per ply, the codes each of these men moves with; the generation and the
// no-move tests of the position's children read the lists of its ply. The scans, handlers,
// generators and no-move tests themselves are declared in moves/handlers.h.
#pragma once

#include <cstdint>

#include "core/piece_codes.h"

namespace tovu {

// Every code can act on a man, and each is listed once: an entry has room for all of them.
inline constexpr int MAX_ATTACK_PC = PIECE_CODES;

struct orphan_entry {
  std::uint8_t pos;                 // the man's square; NOP: no man, the end of the list
  std::uint8_t count;               // codes listed
  std::uint8_t pcs[MAX_ATTACK_PC];  // the codes, 0xff after the last
};

// Per ply a row of entries, one per man of that side and kind (a neutral man in both lists
// of its kind) and an end mark: the attacker's and the defender's Orphans and Friends.
extern orphan_entry** hi_orphan;
extern orphan_entry** yo_orphan;
extern orphan_entry** hi_friend;
extern orphan_entry** yo_friend;
extern int orphan_row;           // entries per row for men (Orphan lists)
extern int friend_row;           // the same for the Friend lists
extern int orphan_friend_plies;  // rows available (plies 0 .. orphan_friend_plies - 1)

// The pass of the Orphan/Friend handlers: record, Orphan propagation, Friend propagation,
// final (checks only).
inline constexpr std::int32_t OF_RECORD = 1;
inline constexpr std::int32_t OF_ORPHANS = 2;
inline constexpr std::int32_t OF_FRIENDS = 3;
inline constexpr std::int32_t OF_FINAL = 4;
extern std::int32_t analysis_mode;

// Rows for `plies` plies with room for `orphans` and `friends` men (a list with a negative
// count is not made); kept until the next call.
void alloc_orphan_friend_lists(int plies, int orphans, int friends);

// The entry of side `side`'s (0 attacker, 1 defender) Orphan or Friend of code `pc` on `sq`
// in the row of ply `depth`; null when it has none.
const orphan_entry* orphan_friend_entry(int side, int pc, int depth, int sq);

}  // namespace tovu
