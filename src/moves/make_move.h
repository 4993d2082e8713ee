// Make-moves and the plain landing handlers: a parent position and a move into a child.
// All return 0 when the move was made and -1 when it is illegal (the child is then garbage).
#pragma once

#include <cstdint>

#include "core/position.h"
#include "moves/handlers.h"

namespace tovu {

// Make-moves of the legality tests and of the search.
extern std::uint64_t test_makes;
extern std::uint64_t search_makes;

// Flags every position made by a search make-move starts from (PF_NO_CAPTURE under 取禁).
extern std::uint8_t pf_init;

// Sets pf_init from the conditions of the problem; once per problem, before the first
// move is made.
void init_make_moves();

// Rebuilds the child of a complete move record (as a node keeps it) from the parent and
// analyses it; the attacker's move and the defender's. Return 0.
int hi_apply_move_record(const phase* parent, const move* mvp, phase* child);
int yo_apply_move_record(const phase* parent, const move* mvp, phase* child);
// The same without the analysis, where the attacker's generation under the plain check rules
// needs none (lazy_child_analysis, no attacker royal man): the effect map stays the
// template's and the check state clear; the kind map and the defender king are set.
int yo_apply_move_record_unanalysed(const phase* parent, const move* mvp, phase* child);

}  // namespace tovu
