// What the attacker's and the defender's generation share: the walk over the board, the
// making of one variant into a child node, the validation of a child and the board-move
// emitters, each written once over the side that moves.
#pragma once

#include <cstdint>

#include "core/node.h"
#include "core/option_words.h"
#include "core/position.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/analyze.h"
#include "moves/rule_hooks.h"
#include "moves/scan.h"
#include "pieces/piece.h"
#include "pieces/piece_census.h"
#include "search/pool.h"  // upward: the emitters allocate the search nodes of the children

namespace tovu {

// 0xff while moves that give no check are acceptable to the attacker's generation.
extern std::uint8_t check_mode;
// 0xff while the validation's analysis scan runs.
extern std::uint8_t validating;
// 0xff while the children need no more analysis than the check test on the defender's king
// before they are entered (set by the directmate search under lazy_child_analysis).
extern std::uint8_t defer_analysis;

// The empty squares outside `squares` get no drop from the attacker's generation in `p`: set
// and true where the plain check filters decide the drops, false where every empty square
// must be offered.
bool hi_checking_drop_squares(const phase* p, square_mask& squares);
// The same for the defender's drops in check under yo_gen_drops_blocking: the squares of the
// check line of a ranging check, none for another check.
bool yo_blocking_drop_squares(const phase* p, square_mask& squares);

namespace gen {

// Makes the move with the owner's make-move `make` and keeps the child when `validate`
// accepts it. True when a child was kept.
inline bool make_variant(node* parent_node, phase* parent, move* mvp, std::uint8_t flags, std::uint8_t flags2,
                         make_move_fn make, int (*validate)(phase*, phase*)) {
  mvp->flags = flags;
  mvp->flags2 = flags2;
  node* child = node_alloc();
  if (make(parent, mvp, child->php) == 0 && validate(parent, child->php) == 0) {
    push_child(parent_node, child);
    child->depth = child->php->depth;
    return true;
  }
  phase_free(child->php);
  child->php = nullptr;
  node_free(child);
  return false;
}

// Legality of a child made by a move of side S; keeps the parent's child count.
template <int S>
int validate_child(phase* parent, phase* child) {
  if ((cond_bits & COND_TAKE_MAKE_FAMILY) && child->mv.cap != 0xff) {
    ++parent->nchild;  // the intermediate position of a take: the Take&Make generator completes it
    return 0;
  }
  int tested_king = NOP, hi_done = 0;
  if (plain_check_rules && slot.scan_analysis == scan_analysis && (S == 1 || check_mode == 0)) {
    // The check on the defender's king alone refuses a child: a non-checking attacker move,
    // or a defender move that stays in check.
    const int king = S == 1 ? yo_king_after(parent->yo_king, child->mv, child) : parent->yo_king;
    int checker = NOP;
    const int checks = attacker_checks_royal(child, king, &checker);
    if (checks == S) {
      ++analysis_scan_count;
      return -1;
    }
    if (checks >= 0) {
      tested_king = king;
      hi_done = checks == 1 ? checker + 1 : BOARD_SQUARES;
    }
  }
  if (defer_analysis && tested_king != NOP && parent->hi_king == NOP) {
    // The check test decided the move, and its marks are all that the mate test reads;
    // nothing checks the attacker, who has no royal man.
    child->flags |= PF_UNANALYSED;
    child->yo_king = static_cast<std::uint8_t>(tested_king);
  } else {
    validating = 0xff;
    const int illegal =
        tested_king != NOP ? scan_analysis_after_royal_test(child, tested_king, hi_done) : slot.scan_analysis(child);
    validating = 0;
    if (illegal) return -1;
    const std::int32_t men = get_hi_piece_count();
    child->hi_men = static_cast<std::uint8_t>(men < 0 ? 0 : men > 0xff ? 0xff : men);
  }
  if (child->check_state & side<S>::own_checked) {
    if (!(cond_bits & COND_MGY)) return -1;
    count_royal_pieces_with_hands(child);
    if (side<S>::own_royal_on_board() == 1) return -1;
  }
  if (S == 0 && !(child->check_state & side<S>::enemy_checked) && check_mode == 0) return -1;
  if (parent->flags & PF_SYMMETRIC) {
    if (slot.symmetry_filter(child) == 0) return -1;
  } else if (symmetry_opt == 0xff) {
    slot.symmetry_mark(child);
  }
  ++parent->nchild;
  return 0;
}

template <int S>
bool promotes(const move* m) {
  if (m->from == NOP) return false;
  const auto attr = static_cast<std::uint32_t>(PIECE(m->pc & B_PC_MASK).attr);
  return (attr & B_PA_PROMOTABLE) && (in_promotion_zone(S, m->to) || in_promotion_zone(S, m->from));
}

// Plain, then promoted when the man may promote.
template <int S>
void try_move(node* ndp, phase* php, move* m) {
  if (S == 1 && move_leaves_check(php, m->from, m->to)) return;
  make_variant(ndp, php, m, 0, 0, side<S>::make(), side<S>::validate_child());
  if (promotes<S>(m)) {
    make_variant(ndp, php, m, MV_PROMOTE, 0, side<S>::make(), side<S>::validate_child());
  }
}

// Each variant, and again on the second rebirth square when the landing reported one.
template <int S>
void try_move_circe_part(node* ndp, phase* php, move* m, std::uint8_t flags) {
  auto validate = side<S>::validate_child();
  make_variant(ndp, php, m, flags, 0, side<S>::make(), validate);
  if (m->flags2 & MV2_ALT) make_variant(ndp, php, m, flags, MV2_ALT, side<S>::make(), validate);
}

template <int S>
void try_move_circe(node* ndp, phase* php, move* m) {
  try_move_circe_part<S>(ndp, php, m, 0);
  if (promotes<S>(m)) try_move_circe_part<S>(ndp, php, m, MV_PROMOTE);
}

// The walk over the board: drops onto every empty square, the men's generators elsewhere;
// `prelude` sees each man's move record before its generators run.
template <int S, typename Prelude>
void walk_board(node* ndp, phase* php, Prelude prelude) {
  TOVU_CHECK(!(php->flags & PF_UNANALYSED));
  square_mask drops;
  const bool some_drops = S == 0 ? hi_checking_drop_squares(php, drops) : yo_blocking_drop_squares(php, drops);
  move m = no_move_template;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = php->board[sq];
    if (b == 0) {
      if (some_drops && !drops.has(sq)) continue;
      m.to = static_cast<std::uint8_t>(sq);
      m.from = NOP;
      side<S>::gen_drops()(ndp, php, &m);
    } else if (b & side<S>::own) {  // obstacles carry no owner bit
      m.from = static_cast<std::uint8_t>(sq);
      m.pc = b & B_PC_MASK;
      m.kind = php->eff_kind[sq] & B_PC_MASK;
      prelude(&m);
      m.kind = php->eff_kind[sq] & B_PC_MASK;
      side<S>::gen_leap(PIECE(m.kind))(ndp, php, &m);
      m.kind = php->eff_kind[sq] & B_PC_MASK;
      side<S>::gen_ride(PIECE(m.kind))(ndp, php, &m);
    }
  }
}

template <int S>
void gen_moves(node* ndp, phase* php) {
  walk_board<S>(ndp, php, [](move*) {});
}

}  // namespace gen
}  // namespace tovu
