// Whether a king capture found by the analysis can really be played, and the Take&Make
// follow-up tests of the piece handler slots. The handlers are declared in
// moves/handlers.h (hi_king_capture_ok, hi_can_make_leap, ...).
#pragma once

#include "moves/handlers.h"
