// The candidate generators of one man, per movement kind and side: the piece handlers
// hi_gen_leap ... hi_gen_pao_locust_hop and their defender twins yo_gen_*, declared with
// the other handlers in moves/handlers.h.
//
// Each walks the movement tables of `move.kind` from `move.from` (the attacker's tables
// for hi_, the defender's for yo_), writes every candidate destination into `move.to` -
// and, for a capture on the way (Locust, Lion), the victim's square into `move.sq2` -
// and hands it to the side's board-move emitter (`slot.hi_try_move`, `slot.yo_try_move`,
// read at each candidate). They only read the position; `move.pc`, `move.kind` and
// `move.from` are left as found, `move.sq2` is NOP again on return, `move.extra` is 0 at
// every candidate, and `move.to` holds the last candidate.
#pragma once

#include "moves/handlers.h"
