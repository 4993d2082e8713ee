#include "moves/check.h"

#include "moves/handlers.h"
#include "pieces/move_table.h"

namespace tovu {

std::uint8_t check_mode = 0;
std::uint8_t validating = 0;

namespace {

// Whether a man of code `pc` on `to` attacks the king on `king`.
bool attacks_king(int pc, int to, int king) {
  if (pc >= PIECE_CODES) return false;  // a promoted code without a record
  std::uint8_t** boards = hi_attack_tbl[pc];
  return boards && boards[to] && boards[to][king] == 0xff;
}

// Whether `sq` lies on a line through the king, so that leaving it may uncover a check.
bool on_king_line(int king, int sq) {
  const std::uint8_t* line = hi_line_tbl[king];
  return sq != NOP && line && line[sq] == 0xff;
}

// A move can give check when the man attacks the king from its destination or leaves a
// line through the king; a Lion-type man also uncovers one by the man it takes on the way.
bool may_check(const phase* php, const move* m, int code) {
  const int king = php->yo_king;
  return attacks_king(code, m->to, king) || on_king_line(king, m->from) || on_king_line(king, m->sq2);
}

bool ride_direction_of(int pc, int df, int dr) {
  const fp_type& row = fp_table[PIECE(pc).fp_id];
  for (const move_vector* v = row.hi_rides; v && (v->dfile || v->drank); ++v) {
    // a ray in that direction: the same direction and at least as long
    for (int k = 1; k <= 8; ++k) {
      if (v->dfile * k == df && v->drank * k == dr && (v->limit == 0 || k <= v->limit)) return true;
    }
  }
  return false;
}

bool leap_vector_of(int pc, int df, int dr) {
  const fp_type& row = fp_table[PIECE(pc).fp_id];
  for (const move_vector* v = row.hi_leaps; v && (v->dfile || v->drank); ++v) {
    if (v->dfile == df && v->drank == dr) return true;
  }
  return false;
}

}  // namespace

void hi_select_try_move(phase* php) {
  slot.hi_try_move = hi_try_move_checking;
  const int king = php->yo_king;
  if (king == NOP) return;
  const int kf = king / 9, kr = king % 9;
  for (const std::uint8_t* s = leap_source_tbl[king]; s && *s != 0xff; ++s) {
    const std::uint8_t b = php->board[*s];
    if ((b & B_HI) && leap_vector_of(b & B_PC_MASK, kf - *s / 9, kr - *s % 9)) {
      slot.hi_try_move = hi_try_move;
      return;
    }
  }
  for (const std::uint8_t* s = ride_source_tbl[king]; s && *s != 0xff; ++s) {
    const int df = kf - *s / 9, dr = kr - *s % 9;
    int f = *s / 9, r = *s % 9;
    int dist = 1;
    // Walk away from the king past empty squares to the first man.
    while (php->board[f * 9 + r] == 0) {
      f -= df;
      r -= dr;
      ++dist;
      if (f < 0 || f > 8 || r < 0 || r > 8) break;
    }
    if (f < 0 || f > 8 || r < 0 || r > 8) continue;
    const std::uint8_t b = php->board[f * 9 + r];
    if ((b & B_HI) && ride_direction_of(b & B_PC_MASK, df * dist, dr * dist)) {
      slot.hi_try_move = hi_try_move;
      return;
    }
  }
}

void hi_gen_moves(node* ndp, phase* php) {
  if (imitator_select) hi_select_try_move(php);
  gen::gen_moves<0>(ndp, php);
}

void hi_try_move(node* ndp, phase* php, move* m) { gen::try_move<0>(ndp, php, m); }

void hi_try_move_circe(node* ndp, phase* php, move* m) { gen::try_move_circe<0>(ndp, php, m); }

void hi_try_move_checking(node* ndp, phase* php, move* m) {
  if (check_mode) {
    gen::try_move<0>(ndp, php, m);
    return;
  }
  if (may_check(php, m, m->pc)) gen::make_variant(ndp, php, m, 0, 0, slot.hi_make_move, hi_validate_child);
  if (gen::promotes<0>(m) && may_check(php, m, m->pc | PC_PROMOTE)) {
    gen::make_variant(ndp, php, m, MV_PROMOTE, 0, slot.hi_make_move, hi_validate_child);
  }
}

void hi_try_move_checking_circe(node* ndp, phase* php, move* m) {
  if (check_mode) {
    gen::try_move_circe<0>(ndp, php, m);
    return;
  }
  if (may_check(php, m, m->pc)) gen::try_move_circe_part<0>(ndp, php, m, 0);
  if (gen::promotes<0>(m) && may_check(php, m, m->pc | PC_PROMOTE)) gen::try_move_circe_part<0>(ndp, php, m, MV_PROMOTE);
}

void hi_try_move_all_in(node* ndp, phase* php, move* m) {
  gen::make_variant(ndp, php, m, MV_OTHER_SIDE, 0, slot.hi_make_move, yo_validate_child);
  if (gen::promotes<0>(m)) gen::make_variant(ndp, php, m, MV_OTHER_SIDE | MV_PROMOTE, 0, slot.hi_make_move, yo_validate_child);
}

int hi_validate_child(phase* parent, phase* child) { return gen::validate_child<0>(parent, child); }

}  // namespace tovu
