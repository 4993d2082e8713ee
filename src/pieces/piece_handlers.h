// The handler slot types of the piece records and the empty handlers that fill every
// slot a man does not use.
#pragma once

#include <cstdint>

namespace tovu {

struct phase;
struct move;
struct node;

// Effect, check-test and movability: the position, the man's square and the piece code
// whose movement tables are read; a signed 32-bit result.
using piece_query_fn = std::int32_t (*)(phase* position, int sq, int kind);
// Take&Make follow-up on a candidate: 1 when a non-capturing continuation exists.
using piece_make_fn = int (*)(phase* position, move* candidate);
// Generation and retraction of one man's moves into a node.
using piece_gen_fn = void (*)(node* ndp, phase* php, move* mvp);
// Move test: 0 as soon as one candidate is accepted, else 1.
using piece_test_fn = int (*)(phase* position, move* candidate);

// The empty handlers, one of each name per slot type that uses it.
std::int32_t handler_nop(phase* position, int sq, int kind);
void handler_nop(node* ndp, phase* php, move* mvp);
std::int32_t hook_return0(phase* position, int sq, int kind);
int hook_return0(phase* position, move* candidate);
int hook_return1(phase* position, move* candidate);

}  // namespace tovu
