// The generators of the rule families that change what a move is or whose men a side moves:
// Messigny (exchanges), All-in-Shogi (the other side's men and hand), 天竺 (a royal man in
// check moves like its checkers) and Take&Make (a capture completed by a quiet move with the
// captured man's movement), with the Take&Make no-move tests. The generators and the tests
// themselves are declared in moves/handlers.h (hi_gen_moves_messigny, hi_no_move_take_make,
// ...).
#pragma once

#include "core/node.h"
#include "core/position.h"

namespace tovu {

// Messigny: the exchanges of the man `mvp` describes (pc, kind, from) with every other man
// of its code, of either side, each made and validated as a child of the node.
void hi_gen_messigny_swap(node* ndp, phase* php, move* mvp);
void yo_gen_messigny_swap(node* ndp, phase* php, move* mvp);

}  // namespace tovu
