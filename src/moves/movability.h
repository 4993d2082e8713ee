// Mobility counts: how many men of a side have at least one legal move, plus the pieces
// in its hand. The per-man movability handlers (hi_movable_leap ... yo_movable_ride) and
// the attacker's counts bound to `slot.hi_count_movable` (hi_count_movable,
// hi_count_movable_xform) are declared in moves/handlers.h.
#pragma once

#include <cstdint>

#include "core/position.h"

namespace tovu {

// The defender's count: its men and the neutral men with a legal move, and its hand.
std::int32_t yo_count_movable(phase* position);

}  // namespace tovu
