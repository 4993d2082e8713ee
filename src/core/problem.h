// The problem being solved: its start position as read, its title, what the reading and
// the validation found, and the prescribed moves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/position.h"

namespace tovu {

inline constexpr std::size_t PROBLEM_TITLE_SIZE = 256;

// The problem being read: its start position, title and what the reading found.
extern phase problem;
extern char problem_title[PROBLEM_TITLE_SIZE];
extern std::uint8_t neutral_present;   // a neutral man or hand piece was given
extern std::uint8_t yo_hand_given;     // the defender's hand was given explicitly
extern std::uint16_t decl_length;      // the first length searched
extern int obstacle_count[3];          // Pyramids, rocks and pits placed by the position text

// The prescribed move list of "MOVES=": entry 1 is the first ply.
extern move* upstream_moves;
extern int upstream_cap;
extern int upstream_count;

// Men and hand pieces per code 0..21 in the problem: in total, the attacker's and the
// defender's (a neutral man counts as the defender's).
extern std::uint16_t pc_census[HAND_CODES];
extern std::uint16_t hi_census[HAND_CODES];
extern std::uint16_t yo_census[HAND_CODES];

// The two codes to which the pawn-drop rules apply; 0xff for none.
extern std::uint8_t pawn_drop_pc[2];

}  // namespace tovu
