// Drops of both sides and the defender's counter-checking emitters. The generators and
// emitters themselves are declared in moves/handlers.h (hi_gen_drops, hi_try_drop_checking,
// yo_gen_drops_blocking, yo_try_move_checking, hi_gen_pawn_drops, ...).
//
// A drop generator is called once per empty square with `move.to` set and `move.from`
// NOP; it offers each hand kind to the side's drop emitter slot, which makes at most one
// child per drop. The pawn-drop generators walk the whole board themselves.
#pragma once

#include "moves/emit.h"
#include "moves/handlers.h"
