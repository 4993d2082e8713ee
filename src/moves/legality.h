// Legal-move tests: whether a side has any legal move, answered without generating
// children. Enumerators offer candidates one at a time to an acceptance test, which makes
// each into a scratch position and checks the mover's king; the first accepted candidate
// ends the test. The slot handlers themselves are declared in moves/handlers.h
// (hi_no_move, hi_test_leap, hi_test_drops, hi_test_move, ...).
#pragma once

#include <cstdint>

#include "core/position.h"
#include "moves/handlers.h"
#include "moves/hash_keys.h"

namespace tovu {

// Messigny: the exchanges of the man `candidate` describes (pc, kind, from) with every
// other man of its code. 0 as soon as one is accepted, else 1.
int hi_test_messigny_swap(phase* position, move* candidate);
int yo_test_messigny_swap(phase* position, move* candidate);

// A drop, or a move judged under the pawn-drop rules: made with the search make-move and
// analysed; 1 when it is legal (it does not mate, or the drop-mate rules allow the mate),
// 0 when it is not.
int hi_drop_not_mate(phase* position, move* candidate);
int yo_drop_not_mate(phase* position, move* candidate);

// Provided by the search.
// -1 when the position repeats a position of the current line that has reached the
// repetition limit within an unbroken stretch of checks (`mask` the check bit), else 0.
int phase_repetition_check(phase* position, int mask);
// The progress tick, due when `nodes_lo` reaches `next_progress`.
void timer_tick();
extern std::uint32_t nodes_lo;
extern std::uint32_t next_progress;

}  // namespace tovu
