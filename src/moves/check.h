// The attacker's move generation: the board walk, the board-move emitters with their check
// pre-filter, and the validation of a child made by an attacker move.
#pragma once

#include "moves/emit.h"

namespace tovu {

// Whether the attacker's man of code `code` on `to` reaches the king by its leap list or its
// ray toward the king on the board after its move from `from` (NOP for a drop): the plain
// handlers' test, read without making the move. Any other movement answers true.
bool hi_man_reaches_king(const phase* php, int code, int king, int from, int to);

// Every ride vector of the codes in play is a single step along its line (no square of the
// line is skipped), so that the squares of a line decide a rider's reach.
bool rides_on_lines();

// On the Imitator fast path: the unfiltered emitter when a man already bears on the king.
void hi_select_try_move(phase* php);

}  // namespace tovu
