// Piece adjustments made per problem: the promoted slots that promotable fairy slots ask
// for, the cycle of chameleon forms given as fairy slots, and the changes of the pieces'
// attributes and dead squares that the conditions ask for.
#pragma once

namespace tovu {

// Defines the promoted slot of every promotable fairy slot that has none. 0, or -1 after
// its message.
int check_fairy_promotions();

// Orders chameleon forms given as fairy slots into their cycle and moves them onto the
// chameleon codes. 0, or -1 after its message.
int build_chameleon_cycle();

// Moves the record, tables and display texts of code `from` to code `to`; `from` is left
// empty and out of play.
void move_piece_record(int from, int to);

// The attribute and dead-square changes of the conditions in `cond_bits`.
void apply_condition_piece_rules();

}  // namespace tovu
