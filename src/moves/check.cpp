#include "moves/check.h"

#include <array>
#include <cstdint>
#include <numeric>

#include "moves/handlers.h"
#include "pieces/move_table.h"

namespace tovu {

std::uint8_t check_mode = 0;
std::uint8_t validating = 0;
std::uint8_t defer_analysis = 0;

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

constexpr std::uint8_t END = 0xff;

// One step along a line: the file and rank parts in lowest terms.
struct line_step {
  std::int8_t df, dr;
};
// By file and rank difference (each -8..8, offset by 8); no step for a square to itself.
constexpr auto line_steps = [] {
  std::array<std::array<line_step, 17>, 17> t{};
  for (int df = -8; df <= 8; ++df) {
    for (int dr = -8; dr <= 8; ++dr) {
      const int g = std::gcd(df, dr);
      if (g != 0) t[df + 8][dr + 8] = {static_cast<std::int8_t>(df / g), static_cast<std::int8_t>(dr / g)};
    }
  }
  return t;
}();
// The step from `a` toward `b` on their line.
line_step step_toward(int a, int b) { return line_steps[b / 9 - a / 9 + 8][b % 9 - a % 9 + 8]; }

// Whether `q` is empty (or a pit) once the man has gone from `from` to `to`.
bool open_after(const phase* p, int q, int from, int to) { return q == from || (q != to && passable(p->board[q])); }

// Whether the ray of the attacker's man of code `code` on `sq` that starts on `first` is open
// up to the king after the move. A ride part other than the plain handler's answers yes.
bool ray_reaches(const phase* p, int code, int sq, int first, int king, int from, int to) {
  if (code >= PIECE_CODES || !piece_records[code]) return true;
  const piece_query_fn nop = handler_nop;
  const piece_query_fn ride = PIECE(code).hi_effect_ride;
  if (ride == nop) return false;
  if (ride != hi_analyze_ride_plain) return true;
  for (std::uint8_t** ray = hi_ride_tbl[code][sq]; *ray; ++ray) {
    const std::uint8_t* q = *ray;
    if (*q != first) continue;
    while (*q != END && *q != king && open_after(p, *q, from, to)) ++q;
    if (*q == king) return true;
  }
  return false;
}

// Leaving `from` lets an attacker rider reach the king: the squares between the king and
// `from` stay open and the first man beyond `from`, not the mover, rides toward the king.
bool uncovers(const phase* p, int king, int from, int to) {
  const line_step u = step_toward(king, from);
  const int delta = u.df * 9 + u.dr;
  for (int q = king + delta; q != from; q += delta) {
    if (!open_after(p, q, from, to)) return false;
  }
  int f = from / 9, r = from % 9, prev = from;
  for (;;) {
    f += u.df;
    r += u.dr;
    if (f < 0 || f > 8 || r < 0 || r > 8) return false;
    const int q = f * 9 + r;
    if (!open_after(p, q, from, to)) {
      const std::uint8_t b = p->board[q];
      return q != to && (b & B_HI) && ray_reaches(p, b & B_PC_MASK, q, prev, king, from, to);
    }
    prev = q;
  }
}

// The exact form of may_check: the mover reaches the king from its destination, or leaving
// its origin uncovers a rider's line. The loose test first, then the board; the board
// cannot decide with the king already in check or a second man taken.
bool gives_check(const phase* php, const move* m, int code) {
  const int king = php->yo_king;
  const bool hits = attacks_king(code, m->to, king);
  const bool opens = on_king_line(king, m->from);
  if (!hits && !opens && !on_king_line(king, m->sq2)) return false;
  if (m->sq2 != NOP || king >= BOARD_SQUARES || (php->check_state & CS_YO_CHECKED)) return true;
  return (hits && hi_man_reaches_king(php, code, king, m->from, m->to)) ||
         (opens && uncovers(php, king, m->from, m->to));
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

bool hi_man_reaches_king(const phase* php, int code, int king, int from, int to) {
  if (code >= PIECE_CODES || !piece_records[code]) return true;  // a code without a record
  const piece_query_fn nop = handler_nop;
  const piece_query_fn leap = PIECE(code).hi_effect_leap;
  if (leap == hi_analyze_leap_plain) {
    for (const std::uint8_t* d = hi_leap_tbl[code][to]; *d != END; ++d) {
      if (*d == king) return true;
    }
  } else if (leap != nop) {
    return true;
  }
  const line_step u = step_toward(to, king);
  return ray_reaches(php, code, to, to + u.df * 9 + u.dr, king, from, to);
}

bool rides_on_lines() {
  for (const std::uint8_t* u = used_pcs; *u != 0xff; ++u) {
    if (!piece_records[*u]) continue;
    for (const move_vector* v = fp_table[PIECE(*u).fp_id].hi_rides; v && (v->dfile || v->drank); ++v) {
      if (std::gcd(v->dfile, v->drank) != 1) return false;
    }
  }
  return true;
}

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

namespace {

// The checking emitter with the given check test: each move (and its promotion) is made only
// when the test passes; with check_mode every move is made.
template <bool (*Checks)(const phase*, const move*, int)>
void try_move_checking(node* ndp, phase* php, move* m) {
  if (check_mode) {
    gen::try_move<0>(ndp, php, m);
    return;
  }
  if (Checks(php, m, m->pc)) gen::make_variant(ndp, php, m, 0, 0, slot.hi_make_move, hi_validate_child);
  if (gen::promotes<0>(m) && Checks(php, m, m->pc | PC_PROMOTE)) {
    gen::make_variant(ndp, php, m, MV_PROMOTE, 0, slot.hi_make_move, hi_validate_child);
  }
}

}  // namespace

void hi_try_move_checking(node* ndp, phase* php, move* m) { try_move_checking<may_check>(ndp, php, m); }

void hi_try_move_checking_exact(node* ndp, phase* php, move* m) { try_move_checking<gives_check>(ndp, php, m); }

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
