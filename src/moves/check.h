// The attacker's move generation: the board walk, the board-move emitters with their check
// pre-filter, and the validation of a child made by an attacker move.
#pragma once

#include "moves/emit.h"

namespace tovu {

// On the Imitator fast path: the unfiltered emitter when a man already bears on the king.
void hi_select_try_move(phase* php);

}  // namespace tovu
