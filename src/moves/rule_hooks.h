// The rule hooks: one operation per hook, chosen once per problem by set_rule_hooks, so
// that no inner loop tests a rule.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "moves/handlers.h"

namespace tovu {

using symmetry_fn = int (*)(phase* position);
using move_suffix_fn = int (*)(const phase* position, char* buffer);
using hash_move_fn = void (*)(const phase* parent, phase* child, int from, int to);
using candidate_test_fn = int (*)(phase* position, move* candidate);
using position_test_fn = int (*)(phase* position);
using node_generator_fn = void (*)(node* ndp, phase* php);
using emitter_fn = void (*)(node* ndp, phase* php, move* mvp);
using movable_count_fn = std::int32_t (*)(phase* position);
using xform_fn = void (*)(phase* position);
using file_test_fn = int (*)(const phase* parent, const move* mvp);
using check_valid_fn = int (*)(phase* position, int pc, int kind, int from, int to, int sq2);
using make_move_fn = int (*)(phase* parent, move* mvp, phase* child);

struct rule_hooks {
  symmetry_fn symmetry_filter;
  symmetry_fn symmetry_mark;
  move_suffix_fn format_move_suffix;  // null when the rules add nothing to a move's notation
  hash_move_fn yo_hash_move, hi_hash_move;
  candidate_test_fn yo_test_move, hi_test_move;
  candidate_test_fn yo_test_drops, hi_test_drops;
  position_test_fn yo_stalemated, yo_mated;
  position_test_fn hi_stalemated, hi_mated;
  node_generator_fn yo_gen_retractions, hi_gen_retractions;
  emitter_fn yo_try_move_checking;
  emitter_fn yo_try_drop_checking;
  emitter_fn yo_try_move, yo_try_drop;
  emitter_fn yo_gen_drops;
  node_generator_fn yo_gen_pawn_drops;  // null without a pawn-drop condition
  node_generator_fn yo_gen_moves;
  emitter_fn hi_try_move, hi_try_drop;
  emitter_fn hi_gen_drops;
  node_generator_fn hi_gen_pawn_drops;  // null without a pawn-drop condition
  node_generator_fn hi_gen_moves;
  movable_count_fn hi_count_movable;  // null where no movable count is used
  xform_fn xform_kinds;               // null without a transformation condition
  position_test_fn scan_check_state, scan_analysis;
  file_test_fn needs_file_test;
  check_valid_fn yo_check_valid, hi_check_valid;
  make_move_fn yo_land_test, hi_land_test;
  make_move_fn yo_land, hi_land;
  make_move_fn yo_make_move_test, hi_make_move_test;
  make_move_fn yo_make_move, hi_make_move;
};

extern rule_hooks slot;

// Bit 31: the Imitator may take the fast path (set by the problem set-up).
extern std::uint32_t imitator_fast;
// 0xff on the Imitator fast path when attacker moves must check: the attacker's
// generation then chooses its emitter per position.
extern std::uint8_t imitator_select;

// The empty handlers of the hook slots.
int hook_return0(phase* position);
int hook_return1(const phase* parent, const move* mvp);
int hook_return0(phase* position, int pc, int kind, int from, int to, int sq2);

// Binds every hook and every piece record in play for the problem that was read.
void set_rule_hooks();

// The name of a bound handler ("?" for one that is not listed): lets tests and
// diagnostics say which operation a problem got.
const char* handler_name(const void* fn);
template <typename F>
const char* handler_name(F* fn) {
  return handler_name(reinterpret_cast<const void*>(fn));
}

}  // namespace tovu
