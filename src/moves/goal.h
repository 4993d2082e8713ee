// Goal conditions of a mated or stalemated position and the drop-mate rules of its last
// move.
#pragma once

#include <cstdint>

#include "core/position.h"

namespace tovu {

// 1 when the drop-mate rules allow the mating move that produced the position, else 0.
int pawn_drop_rule_ok(phase* position);

// Board men with any of the owner bits of `mask`, and with B_HI in it the attacker's hand.
int count_owned_pieces(const phase* php, std::uint8_t mask);

// 1 when the mated or stalemated position meets the goal conditions, else 0; may mark
// the move that produced it.
int goal_conditions_ok(phase* position);

}  // namespace tovu
