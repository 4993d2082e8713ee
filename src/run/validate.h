// Validation of a problem that was read: the piece set, the combinations of stipulation,
// conditions and pieces, and the start position.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "pieces/piece.h"

namespace tovu {

// Adds to the royal totals every non-royal promotable man and hand piece whose promoted
// form is royal.
void add_promotable_royal_counts(const phase* position);

// 0, or -1 when two men of a common side and the same base type with the 二歩 attribute
// share a file.
int check_nifu(const phase* position);
// 0, or -1 when three such men with the 三燕 attribute share a file.
int check_sanfu(const phase* position);
// 0, or -1 when a man with dead squares stands on one of its side's dead squares.
int check_dead_pieces(const phase* position);

// Fills the census; holds the defender's hand of kinds that cannot be held at 0 and sets
// the defender's hand of `root_template` to each kind's total.
void count_pieces_by_kind(phase* position);

// The checks and adjustments that run as part of every reading, ending with the census
// and the start length `decl_length`. 0, or -1 after its message.
int validate_read_problem();

// The option adjustments that depend on the problem read.
void adjust_options_for_problem();

// The condition adjustments of the pieces and the checks of the position text
// (dead men, 二歩, 三燕) and of the pawn-drop kinds. 0, or -1 after its message.
int validate_problem_position();

// Whether the attacker makes the first move of a search of `n` plies, by the stipulation:
// attacker_moves_at(kind, n, 0) with, for the retro kinds, the condition 受先 (COND_US) of
// cond_bits. For them it tells that the attacker is to move in the diagram position: the
// defender makes the first retraction.
bool attacker_moves_first(std::uint32_t kind, int n);

// The start checks on the analysed root position: a king already in check for the side
// that does not move first, and the defender-first lengths. 0, or -1 after its message.
int validate_start_position(const phase* root);

// The census and the pawn-drop codes back to the start-up state.
void reset_validate_state();

}  // namespace tovu
