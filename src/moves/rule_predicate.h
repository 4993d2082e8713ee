// Rule tests of the extended make-moves: each answers nonzero when the move is illegal.
#pragma once

#include "core/position.h"

namespace tovu {

// The Imitator cannot follow the board move, or a K-Take&Make king capture has no
// continuation; writes the child's `imitator`.
int imitator_blocks_move(phase* parent, move* mvp, phase* child);
// An Imitator stands on the destination of the drop.
int move_captures_imitator(const phase* parent, const move* mvp);
// Under KOKO the landing square has no man next to it.
int koko_violation(const phase* parent, const move* mvp, const phase* child);
// The Imitator's path for the board move (the child's `imitator` holds its new square):
// 1 when it is not free. The steppers, riders, Shan, Rose and Grasshopper read the man's
// lists from the Imitator's old square; the bent hoppers (Sparrow, Eagle, Moose, Hamster)
// need a hurdle at the offset the mover hopped over.
int imitator_path_table(const phase* parent, const move* mvp, const phase* child);
int imitator_path_bent_hop(const phase* parent, const move* mvp, const phase* child);
// Lortap, Patrol, indestructible men, capture after a mimicked move, All-in-Shogi.
int rule_move_illegal(const phase* parent, const move* mvp);
// 1 when none of the squares next to `sq` holds a man (obstacles are not men).
int neighbours_empty(const phase* position, int sq);

}  // namespace tovu
