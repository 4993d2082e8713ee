// Check-test handlers of both sides: whether one man attacks the enemy royal man, as fast
// as possible. They set only the attacked-king bit of `check_state` and answer 1 (check),
// -1 (check, and the other king was already attacked) or 0; they are declared in
// moves/handlers.h (hi_check_leap, ...).
#pragma once

#include "moves/handlers.h"
