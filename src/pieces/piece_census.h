// What the men in play are: royal men counted, and the piece kinds that need the general
// generators.
#pragma once

#include <cstdint>

#include "core/position.h"

namespace tovu {

// 1 when a piece code 1 to 21 under the 二歩 or 三燕 rule can move sideways.
int has_sideways_nifu_piece();

// 1 when a fairy slot in play needs the general generators (Orphan, Friend, chameleon,
// lion, Mao, Shan or hopper kinds, or a rider with a ride step longer than two).
int has_irregular_fairy_piece();

// Royal men of each side: on the board, and the totals that the validation and the set-up
// read (the board men, and under 複玉 also the royal fairy pieces in hand).
extern std::int32_t hi_royal_on_board, yo_royal_on_board;
extern std::int32_t hi_royal_count, yo_royal_count;

// Counts the royal men of the board (a neutral one for both sides) into both pairs.
void count_royal_pieces(const phase* position);
// The same; under 複玉 the totals also take the hand counts of the royal, droppable fairy
// slots F1 to F9.
void count_royal_pieces_with_hands(const phase* position);

}  // namespace tovu
