// The handler slot types of the piece records and the empty handlers that fill every
// slot until the rule hook installer binds the real ones.
#pragma once

#include <cstdint>

namespace tovu {

struct phase;
struct move;

// Effect, check-test and movability handlers: position, the man's square, the piece code
// whose movement tables they read; a signed 32-bit result.
using piece_query_fn = std::int32_t (*)(phase* php, int sq, int pc);
// Take&Make follow-up, generation, retraction and move-test handlers: they work on a
// move record under construction.
using piece_move_fn = std::int32_t (*)(phase* php, move* mvp, int sq, int pc);

std::int32_t hook_return0(phase* php, int sq, int pc);
std::int32_t hook_return1(phase* php, int sq, int pc);
std::int32_t handler_nop(phase* php, move* mvp, int sq, int pc);

}  // namespace tovu
