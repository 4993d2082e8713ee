/*
 * Answers two yes-or-no questions by trial: can a given capture be played, and does a man that has
 * just captured have at least one square to go on to. The first builds a move from loose fields
 * and runs it into a scratch position, with promotion, without it, and with the alternative
 * rebirth square where one is reported. The second walks the movement tables of the captured kind
 * from `c->from` and stops at the first acceptable target, which it leaves in `c->to`. The two
 * halves answer in opposite ways: the capture tests return 0 for yes and -1 for no, the follow-up
 * tests 1 for yes and 0 for no.
 */
#include "moves/king_capture.h"

#include <cstdint>

#include "moves/file_rule.h"
#include "moves/rule_hooks.h"
#include "moves/side.h"
#include "pieces/piece.h"

namespace tovu {

namespace {

// Makes the candidate with the side's test make-move into the scratch position; under
// Isardam the result must also pass the check-state scan (which refuses a violation).
template <int S, bool Isardam>
bool playable(phase* position, const move& candidate, phase* scratch) {
  // The make-move works on a copy because it writes its results into the move, and `candidate`
  // must stay unmarked for a second try.
  make_move_fn make = side<S>::make_test();
  move m = candidate;
  // The scan reads `scratch`, so it may run only after the make-move has returned 0.
  if (make(position, &m, scratch) == 0 && (!Isardam || slot.scan_check_state(scratch) == 0)) return true;
  if (!(m.flags2 & MV2_ALT)) return false;
  // MV2_ALT set in `m` means that a second rebirth square is free. A PC_KI of side 0 capturing on
  // square 40 under アンチキルケ is put on 35 first; if that result is refused and 53 is free, this try
  // puts it on 53. It starts again from `candidate`, so nothing recorded by the failed try is
  // carried over.
  move alt = candidate;
  alt.flags2 = static_cast<std::uint8_t>(alt.flags2 | MV2_ALT);
  return make(position, &alt, scratch) == 0 && (!Isardam || slot.scan_check_state(scratch) == 0);
}

// Returns 0 as soon as one form of the capture is playable, -1 when none is. `scratch` may be
// filled up to four times: promoted and unpromoted, each with its alternative.
template <int S, bool Isardam>
int king_capture_ok(phase* position, int pc, int kind, int from, int to, int sq2) {
  // The template supplies the fields not set here; both flag bytes are overwritten before each
  // use, so its flags never reach the make-move.
  move c = no_move_template;
  c.pc = static_cast<std::uint8_t>(pc);
  c.kind = static_cast<std::uint8_t>(kind);
  c.from = static_cast<std::uint8_t>(from);
  c.to = static_cast<std::uint8_t>(to);
  c.sq2 = static_cast<std::uint8_t>(sq2);
  phase scratch{};
  // Either end of the move in the zone is enough. A refused promotion is not final, since the
  // unpromoted form is still tried below.
  if ((attr_of(pc) & B_PA_PROMOTABLE) && (in_promotion_zone(S, to) || in_promotion_zone(S, from))) {
    move p = c;
    p.flags = MV_PROMOTE;
    p.flags2 = 0;
    if (playable<S, Isardam>(position, p, &scratch)) return 0;
  }
  c.flags = c.flags2 = 0;
  return playable<S, Isardam>(position, c, &scratch) ? 0 : -1;
}

// --- Take&Make follow-up -------------------------------------------------------------
// S is the capturer's side; the continuation uses the captured man's movement, so the
// tables of the other side.

template <int S>
using captured = side<1 - S>;

// These two guard the table lookups: kind and square are used directly as indexes, and a square of
// NOP has no row.
bool valid_code(int kind) { return kind >= 0 && kind < PIECE_CODES; }
bool valid_square(int sq) { return sq >= 0 && sq < BOARD_SQUARES; }

// A pit lets a line pass over it but is not empty, so `accept` never lands on it.
bool passable(std::uint8_t b) { return b == 0 || b == PC_PIT; }
bool hurdle(std::uint8_t b) { return (b & B_OWNER_MASK) != 0 || b == PC_PRMD; }

// An empty target where 二歩 (under 二歩王取無効) does not refuse the capturer.
template <int S>
bool accept(phase* p, move* c, int target) {
  // The square is stored before the file test, which is handed only the position and the move. A
  // refused target therefore stays in `c->to`; callers can rely on that field only after a result
  // of 1.
  if (!valid_square(target) || p->board[target] != 0) return false;
  c->to = static_cast<std::uint8_t>(target);
  return (S == 0 ? hi_file_rule_nifu(p, c) : yo_file_rule_nifu(p, c)) == 0;
}

template <int S>
int can_make_leap(phase* p, move* c) {
  if (!valid_code(c->kind) || !valid_square(c->from) || !captured<S>::leaps(c->kind)) return 0;
  for (const std::uint8_t* t = captured<S>::leaps(c->kind)[c->from]; t && *t != 0xff; ++t) {
    // A list that holds the origin itself allows staying put. This is answered before `accept`,
    // which would refuse the square if it is occupied.
    if (*t == c->from) {
      c->to = c->from;
      return 1;
    }
    if (accept<S>(p, c, *t)) return 1;
  }
  return 0;
}

template <int S>
int can_make_ride(phase* p, move* c) {
  if (!valid_code(c->kind) || !valid_square(c->from) || !captured<S>::rays(c->kind)) return 0;
  for (std::uint8_t** r = captured<S>::rays(c->kind)[c->from]; r && *r; ++r) {
    // Only truly empty squares continue the ride, so a pit ends it. A square refused by 二歩 does
    // not: a later one on another file may still do.
    for (const std::uint8_t* q = *r; *q != 0xff && p->board[*q] == 0; ++q) {
      if (accept<S>(p, c, *q)) return 1;
    }
  }
  return 0;
}

// Along the ray from `q`: the first hurdle after passable squares, or null.
const std::uint8_t* next_hurdle(const phase* p, const std::uint8_t* q) {
  // The result points into the ray, so callers read the square behind the hurdle as `h[1]`; 0xff
  // there means the hurdle stands at the edge.
  for (; *q != 0xff; ++q) {
    std::uint8_t b = p->board[*q];
    if (passable(b)) continue;
    return hurdle(b) ? q : nullptr;
  }
  return nullptr;
}

template <int S>
int can_make_g_hop(phase* p, move* c) {
  if (!valid_code(c->kind) || !valid_square(c->from) || !captured<S>::rays(c->kind)) return 0;
  for (std::uint8_t** r = captured<S>::rays(c->kind)[c->from]; r && *r; ++r) {
    const std::uint8_t* h = next_hurdle(p, *r);
    // With a ray 10, 11, 12 and a man on 11, the one landing is 12; with the man on 12 there is
    // none.
    if (h && h[1] != 0xff && accept<S>(p, c, h[1])) return 1;
  }
  return 0;
}

template <int S>
int can_make_jump_hop(phase* p, move* c) {
  if (!valid_code(c->kind) || !valid_square(c->from) || !captured<S>::rays(c->kind)) return 0;
  for (std::uint8_t** r = captured<S>::rays(c->kind)[c->from]; r && *r; ++r) {
    const std::uint8_t* h = next_hurdle(p, *r);
    if (!h || h[1] == 0xff) continue;
    // The second search starts right behind the first hurdle, so the two may be adjacent. With
    // hurdles on 11 and 13 of a ray 10 to 14, the landing is 14.
    const std::uint8_t* h2 = next_hurdle(p, h + 1);
    if (h2 && h2[1] != 0xff && accept<S>(p, c, h2[1])) return 1;
  }
  return 0;
}

template <int S>
int can_make_double_hop(phase* p, move* c) {
  return can_make_g_hop<S>(p, c) || can_make_jump_hop<S>(p, c) ? 1 : 0;
}

template <int S>
int can_make_jump(phase* p, move* c) {
  if (!valid_code(c->kind) || !valid_square(c->from) || !captured<S>::rays(c->kind)) return 0;
  for (std::uint8_t** r = captured<S>::rays(c->kind)[c->from]; r && *r; ++r) {
    const std::uint8_t* h = next_hurdle(p, *r);
    if (!h) continue;
    // Unlike the single hop, every empty square behind the hurdle is a candidate, up to the first
    // occupied square or pit.
    for (const std::uint8_t* q = h + 1; *q != 0xff && p->board[*q] == 0; ++q) {
      if (accept<S>(p, c, *q)) return 1;
    }
  }
  return 0;
}

// Mao: each leg square that is empty or a pit opens its one or two targets.
template <int S>
int can_make_mao_leap(phase* p, move* c) {
  if (!valid_code(c->kind) || !valid_square(c->from) || !captured<S>::rays(c->kind) || !captured<S>::aux(c->kind)) {
    return 0;
  }
  std::uint8_t** targets = captured<S>::aux(c->kind)[c->from];
  for (std::uint8_t** r = captured<S>::rays(c->kind)[c->from]; r && *r; ++r) {
    // Only the first square of each ray matters here; it also selects the target list.
    int leg = (*r)[0];
    if (leg == 0xff || !passable(p->board[leg]) || !targets || !targets[leg]) continue;
    for (const std::uint8_t* t = targets[leg]; *t != 0xff; ++t) {
      if (accept<S>(p, c, *t)) return 1;
    }
  }
  return 0;
}

// Stepped leaps: the last square of each step list, the squares before it passable.
template <int S>
int can_make_stepped_leap(phase* p, move* c) {
  if (!valid_code(c->kind) || !valid_square(c->from) || !captured<S>::rays(c->kind)) return 0;
  for (std::uint8_t** r = captured<S>::rays(c->kind)[c->from]; r && *r; ++r) {
    // In a list 20, 21, 22 the squares 20 and 21 must be passable and 22 empty. A block on the way
    // leaves `q` short of the end, so the test after the loop fails; a list of one square goes
    // straight to `accept`.
    const std::uint8_t* q = *r;
    if (*q == 0xff) continue;
    while (q[1] != 0xff && passable(p->board[*q])) ++q;
    if (q[1] == 0xff && accept<S>(p, c, *q)) return 1;
  }
  return 0;
}

// Bent hoppers: the first hurdle of each ray and its deflection targets.
template <int S>
int can_make_bent_hop(phase* p, move* c) {
  if (!valid_code(c->kind) || !valid_square(c->from) || !captured<S>::rays(c->kind) || !captured<S>::aux(c->kind)) {
    return 0;
  }
  std::uint8_t** turns = captured<S>::aux(c->kind)[c->from];
  for (std::uint8_t** r = captured<S>::rays(c->kind)[c->from]; r && *r; ++r) {
    const std::uint8_t* h = next_hurdle(p, *r);
    // Deflection lists are indexed by the hurdle's square; a null entry means no turn there.
    if (!h || !turns || !turns[*h]) continue;
    for (const std::uint8_t* t = turns[*h]; *t != 0xff; ++t) {
      if (accept<S>(p, c, *t)) return 1;
    }
  }
  return 0;
}

// Equihoppers: rays[from] = {landings, line landings, squares between per line landing},
// aux[from] = {hurdles, line hurdles}; landings[i] lies beyond hurdles[i].
template <int S>
int can_make_equi_hop(phase* p, move* c) {
  if (!valid_code(c->kind) || !valid_square(c->from) || !captured<S>::rays(c->kind) || !captured<S>::aux(c->kind)) {
    return 0;
  }
  std::uint8_t** lists = captured<S>::rays(c->kind)[c->from];
  std::uint8_t** hurdles = captured<S>::aux(c->kind)[c->from];
  if (!lists || !lists[0] || !lists[1] || !hurdles || !hurdles[0]) return 0;
  // Only kinds with MT_EQUIHOPPER are stopped by men between; for others `free` stays true.
  const bool stops = (PIECE(c->kind).move_type & MT_EQUIHOPPER) != 0;
  for (int i = 0; lists[0][i] != 0xff && hurdles[0][i] != 0xff; ++i) {
    int target = lists[0][i];
    if (!hurdle(p->board[hurdles[0][i]]) || p->board[target] != 0) continue;
    bool free = true;
    if (stops) {
      for (int j = 0; free && lists[1][j] != 0xff; ++j) {
        // A landing absent from the line list has no squares to check. The between list must leave
        // out the hurdle's own square, since a man there would count as a block.
        if (lists[1][j] != target || !lists[2 + j]) continue;
        for (const std::uint8_t* q = lists[2 + j]; *q != 0xff; ++q) free = free && passable(p->board[*q]);
      }
    }
    if (free && accept<S>(p, c, target)) return 1;
  }
  return 0;
}

}  // namespace

// The hi forms test a capture by side 0, the yo forms one by side 1.
int hi_king_capture_ok(phase* p, int pc, int kind, int from, int to, int sq2) {
  return king_capture_ok<0, false>(p, pc, kind, from, to, sq2);
}
int yo_king_capture_ok(phase* p, int pc, int kind, int from, int to, int sq2) {
  return king_capture_ok<1, false>(p, pc, kind, from, to, sq2);
}
int hi_king_capture_ok_isardam(phase* p, int pc, int kind, int from, int to, int sq2) {
  return king_capture_ok<0, true>(p, pc, kind, from, to, sq2);
}
int yo_king_capture_ok_isardam(phase* p, int pc, int kind, int from, int to, int sq2) {
  return king_capture_ok<1, true>(p, pc, kind, from, to, sq2);
}

// The prefix names the capturer's side, so the hi forms read the movement tables of side 1 and the
// yo forms those of side 0, while the 二歩 test stays with the capturer.
int hi_can_make_leap(phase* p, move* c) { return can_make_leap<0>(p, c); }
int yo_can_make_leap(phase* p, move* c) { return can_make_leap<1>(p, c); }
int hi_can_make_ride(phase* p, move* c) { return can_make_ride<0>(p, c); }
int yo_can_make_ride(phase* p, move* c) { return can_make_ride<1>(p, c); }
int hi_can_make_g_hop(phase* p, move* c) { return can_make_g_hop<0>(p, c); }
int yo_can_make_g_hop(phase* p, move* c) { return can_make_g_hop<1>(p, c); }
int hi_can_make_jump_hop(phase* p, move* c) { return can_make_jump_hop<0>(p, c); }
int yo_can_make_jump_hop(phase* p, move* c) { return can_make_jump_hop<1>(p, c); }
int hi_can_make_double_hop(phase* p, move* c) { return can_make_double_hop<0>(p, c); }
int yo_can_make_double_hop(phase* p, move* c) { return can_make_double_hop<1>(p, c); }
int hi_can_make_jump(phase* p, move* c) { return can_make_jump<0>(p, c); }
int yo_can_make_jump(phase* p, move* c) { return can_make_jump<1>(p, c); }
int hi_can_make_mao_leap(phase* p, move* c) { return can_make_mao_leap<0>(p, c); }
int yo_can_make_mao_leap(phase* p, move* c) { return can_make_mao_leap<1>(p, c); }
int hi_can_make_stepped_leap(phase* p, move* c) { return can_make_stepped_leap<0>(p, c); }
int yo_can_make_stepped_leap(phase* p, move* c) { return can_make_stepped_leap<1>(p, c); }
int hi_can_make_bent_hop(phase* p, move* c) { return can_make_bent_hop<0>(p, c); }
int yo_can_make_bent_hop(phase* p, move* c) { return can_make_bent_hop<1>(p, c); }
int hi_can_make_equi_hop(phase* p, move* c) { return can_make_equi_hop<0>(p, c); }
int yo_can_make_equi_hop(phase* p, move* c) { return can_make_equi_hop<1>(p, c); }

}  // namespace tovu
