#include "core/line.h"
#include "moves/legality.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/option_words.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/analyze.h"
#include "moves/file_rule.h"
#include "moves/goal.h"
#include "moves/hash_keys.h"
#include "moves/orphan_friend.h"
#include "moves/rule_hooks.h"
#include "moves/scan.h"
#include "pieces/fairy_slot.h"
#include "pieces/move_table.h"
#include "pieces/piece.h"
#include "pieces/piece_census.h"

namespace tovu {

namespace {

constexpr std::uint8_t END = 0xff;

// Squares 0 to 80: the visiting order of the board-order tests, and of the king-order
// tests of a side without a king.
constexpr std::array<std::uint8_t, BOARD_SQUARES> board_order = [] {
  std::array<std::uint8_t, BOARD_SQUARES> a{};
  for (int i = 0; i < BOARD_SQUARES; ++i) a[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  return a;
}();

// ---------------------------------------------------------------------------------------
// Enumerators.

// A destination that can take a candidate: empty, or a man of the other side.
template <int S>
bool takes(std::uint8_t b) {
  return b == 0 || (b & side<S>::enemy) != 0;
}

// Offers the candidate with destination `to` and the flag word `word`; true when accepted.
template <int S>
bool offer(phase* p, move* c, int to, std::uint16_t word = 0) {
  c->to = static_cast<std::uint8_t>(to);
  c->flags = static_cast<std::uint8_t>(word & 0xff);
  c->flags2 = static_cast<std::uint8_t>(word >> 8);
  return side<S>::test_move()(p, c) == 0;
}

template <int S>
int test_leap(phase* p, move* c) {
  const int from = c->from;
  for (const std::uint8_t* d = side<S>::leaps(c->kind)[from]; *d != END; ++d) {
    if ((*d == from || takes<S>(p->board[*d])) && offer<S>(p, c, *d)) return 0;
  }
  return 1;
}

// Riders and the Rose: empty squares, then the first man of the other side; pits passed.
template <int S>
int test_ride(phase* p, move* c) {
  for (std::uint8_t** ray = side<S>::rays(c->kind)[c->from]; *ray; ++ray) {
    for (const std::uint8_t* q = *ray; *q != END; ++q) {
      const std::uint8_t b = p->board[*q];
      if (b == PC_PIT) continue;
      if (takes<S>(b) && offer<S>(p, c, *q)) return 0;
      if (b != 0) break;
    }
  }
  return 1;
}

// Locust capture of the first man on the ray when the square behind it is empty.
template <int S>
bool locust_capture(phase* p, move* c, const std::uint8_t* r, int i) {
  if (!(p->board[r[i]] & side<S>::enemy) || r[i + 1] == END || p->board[r[i + 1]] != 0) return false;
  c->sq2 = r[i];
  const bool ok = offer<S>(p, c, r[i + 1]);
  c->sq2 = NOP;
  return ok;
}

template <int S>
int test_locust_hop(phase* p, move* c) {
  for (std::uint8_t** ray = side<S>::rays(c->kind)[c->from]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    int i = 0;
    while (r[i] != END && passable(p->board[r[i]])) ++i;
    if (r[i] != END && locust_capture<S>(p, c, r, i)) return 0;
  }
  return 1;
}

template <int S>
int test_pao_locust_hop(phase* p, move* c) {
  for (std::uint8_t** ray = side<S>::rays(c->kind)[c->from]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    int i = 0;
    for (; r[i] != END && passable(p->board[r[i]]); ++i) {
      if (p->board[r[i]] == 0 && offer<S>(p, c, r[i])) return 0;
    }
    if (r[i] != END && locust_capture<S>(p, c, r, i)) return 0;
  }
  return 1;
}

template <int S>
int test_g_hop(phase* p, move* c) {
  for (std::uint8_t** ray = side<S>::rays(c->kind)[c->from]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    const int h = next_hurdle(p, r, 0);
    if (h < 0 || r[h + 1] == END) continue;
    if (takes<S>(p->board[r[h + 1]]) && offer<S>(p, c, r[h + 1])) return 0;
  }
  return 1;
}

template <int S>
int test_jump_hop(phase* p, move* c) {
  for (std::uint8_t** ray = side<S>::rays(c->kind)[c->from]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    const int h1 = next_hurdle(p, r, 0);
    if (h1 < 0) continue;
    const int h2 = next_hurdle(p, r, h1 + 1);
    if (h2 < 0 || r[h2 + 1] == END) continue;
    if (takes<S>(p->board[r[h2 + 1]]) && offer<S>(p, c, r[h2 + 1])) return 0;
  }
  return 1;
}

template <int S>
int test_double_hop(phase* p, move* c) {
  if (test_g_hop<S>(p, c) == 0) return 0;
  return test_jump_hop<S>(p, c);
}

// Lion hop and RoseLion: beyond the first hurdle, every empty square (pits passed) and
// the first man of the other side.
template <int S>
int test_jump(phase* p, move* c) {
  for (std::uint8_t** ray = side<S>::rays(c->kind)[c->from]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    const int h = next_hurdle(p, r, 0);
    if (h < 0) continue;
    for (int k = h + 1; r[k] != END; ++k) {
      const std::uint8_t b = p->board[r[k]];
      if (b == PC_PIT) continue;
      if (takes<S>(b) && offer<S>(p, c, r[k])) return 0;
      if (b != 0) break;
    }
  }
  return 1;
}

// Pao, Vao, Leo: quiet moves up to the screen, captures only beyond it.
template <int S>
int test_pao_jump(phase* p, move* c) {
  for (std::uint8_t** ray = side<S>::rays(c->kind)[c->from]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    int i = 0;
    for (; r[i] != END && passable(p->board[r[i]]); ++i) {
      if (p->board[r[i]] == 0 && offer<S>(p, c, r[i])) return 0;
    }
    if (r[i] == END || !hurdle(p->board[r[i]])) continue;
    const int k = next_occupied(p, r, i + 1);
    if (k >= 0 && (p->board[r[k]] & side<S>::enemy) && offer<S>(p, c, r[k])) return 0;
  }
  return 1;
}

template <int S>
int test_equi_hop(phase* p, move* c) {
  const bool path_checked = (PIECE(c->kind).move_type & MT_EQUIHOPPER) != 0;
  const bool accepted = equi_landings(p, side<S>::rays(c->kind)[c->from], side<S>::aux(c->kind)[c->from],
                                      path_checked, [&](int t, const std::uint8_t*) {
                                        return takes<S>(p->board[t]) && offer<S>(p, c, t);
                                      });
  return accepted ? 0 : 1;
}

template <int S>
int test_mao_leap(phase* p, move* c) {
  std::uint8_t** const legs_aux = side<S>::aux(c->kind)[c->from];
  for (std::uint8_t** leg = side<S>::rays(c->kind)[c->from]; *leg; ++leg) {
    const std::uint8_t* l = *leg;
    if (l[0] == END || !passable(p->board[l[0]]) || !legs_aux[l[0]]) continue;
    for (const std::uint8_t* t = legs_aux[l[0]]; *t != END; ++t) {
      if (takes<S>(p->board[*t]) && offer<S>(p, c, *t)) return 0;
    }
  }
  return 1;
}

// Shan: the last square of each path when every square before it is empty or a pit.
template <int S>
int test_stepped_leap(phase* p, move* c) {
  for (std::uint8_t** path = side<S>::rays(c->kind)[c->from]; *path; ++path) {
    const std::uint8_t* r = *path;
    int n = 0;
    while (r[n] != END && (r[n + 1] == END || passable(p->board[r[n]]))) ++n;
    if (n == 0 || r[n] != END) continue;
    if (takes<S>(p->board[r[n - 1]]) && offer<S>(p, c, r[n - 1])) return 0;
  }
  return 1;
}

template <int S>
int test_bent_hop(phase* p, move* c) {
  std::uint8_t** const turns = side<S>::aux(c->kind)[c->from];
  for (std::uint8_t** ray = side<S>::rays(c->kind)[c->from]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    const int h = next_hurdle(p, r, 0);
    if (h < 0 || !turns[r[h]]) continue;
    for (const std::uint8_t* t = turns[r[h]]; *t != END; ++t) {
      if ((*t == c->from || takes<S>(p->board[*t])) && offer<S>(p, c, *t)) return 0;
    }
  }
  return 1;
}

bool in_list(const std::uint8_t* list, int sq) {
  for (; *list != END; ++list) {
    if (*list == sq) return true;
  }
  return false;
}

// The second steps of a Lion-type man that captured on the adjacent square `d`.
template <int S>
bool lion_second_steps(phase* p, move* c, int d) {
  const int from = c->from;
  const int proto = file_family(c->pc);
  if (proto == FP_LION || proto == FP_LION_KIRIN) {
    for (const std::uint8_t* e = king_step_tbl[d]; *e != END; ++e) {
      if ((*e == from || takes<S>(p->board[*e])) && offer<S>(p, c, *e)) return true;
    }
  } else if (proto == FP_FLYING_EAGLE || proto == FP_HORNED_FALCON) {
    const int file = 2 * (d / 9) - from / 9;
    const int rank = 2 * (d % 9) - from % 9;
    if (file >= 0 && file < 9 && rank >= 0 && rank < 9) {
      const int e = file * 9 + rank;
      if (in_list(side<S>::leaps(c->kind)[from], e) && takes<S>(p->board[e]) && offer<S>(p, c, e)) return true;
    }
    if (offer<S>(p, c, from)) return true;
  }
  return false;
}

template <int S>
int test_lion_leap(phase* p, move* c) {
  const int from = c->from;
  bool adjacent_empty = false;
  for (const std::uint8_t* d = side<S>::leaps(c->kind)[from]; *d != END; ++d) {
    const std::uint8_t b = p->board[*d];
    if (*d == from || !takes<S>(b)) continue;
    if (offer<S>(p, c, *d)) return 0;
    if (!lion_tbl[from][*d]) continue;
    if (b == 0) {
      adjacent_empty = true;
      continue;
    }
    c->sq2 = *d;
    const bool ok = lion_second_steps<S>(p, c, *d);
    c->sq2 = NOP;
    if (ok) return 0;
  }
  // Out and back again: a pass.
  if (adjacent_empty && offer<S>(p, c, from)) return 0;
  return 1;
}

template <int S>
int test_messigny_swap(phase* p, move* c) {
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = p->board[sq];
    if (sq == c->from || !(b & B_OWNER_MASK) || (b & B_PC_MASK) != c->pc) continue;
    if (offer<S>(p, c, sq, MV_EXCHANGE)) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------
// Acceptance tests.

// Whether the candidate is tried promoted first.
template <int S>
bool promotion_variant(const move* c) {
  if (c->from == NOP || (c->flags & MV_EXCHANGE)) return false;
  if (!(attr_of(c->pc) & (B_PA_PROMOTABLE | B_PA_NO_PROMOTE))) return false;
  return in_promotion_zone(S, c->to) || in_promotion_zone(S, c->from);
}

// 複玉: the side still has two royal men in the scratch position.
template <int S>
bool royal_spare(const phase* s) {
  if (!(cond_bits & COND_MGY)) return false;
  count_royal_pieces(s);
  return side<S>::own_royal_count() >= 2;
}

enum class judge { plain, devil };

// One variant of the candidate (its flags as they stand): made into the scratch position,
// scanned and judged. true when it is accepted. The scratch position starts as a copy of
// the position where the test make-move may leave fields unwritten (king squares, Imitator
// square, child count), so that they are defined when the scan reads them.
template <int S, judge J>
bool variant_ok(phase* p, move* c, phase* s) {
  if (side<S>::make_test()(p, c, s) != 0) return false;
  int tested_king = NOP;
  if (S == 1 && plain_check_rules && slot.scan_check_state == scan_check_state) {
    // A defender's move that leaves its king in check is refused on that check alone.
    const int king = yo_king_after(p->yo_king, *c, s);
    const int checks = attacker_checks_royal(s, king);
    if (checks == 1) {
      ++check_scan_count;
      return false;
    }
    if (checks == 0) tested_king = king;
    // Nothing else refuses or marks the move where the attacker has no royal man.
    if (checks == 0 && lazy_child_analysis && p->hi_king == NOP) return true;
  }
  const int scanned = tested_king != NOP ? scan_check_state_after_royal_test(s, tested_king, BOARD_SQUARES)
                                         : slot.scan_check_state(s);
  if (scanned != 0) return false;
  if (s->check_state & side<S>::own_checked) return J == judge::plain && royal_spare<S>(s);
  if (!(s->check_state & side<S>::enemy_checked)) return true;
  if constexpr (J == judge::plain) {
    if (!(options & side<S>::perpetual_option) || s->depth < 2) return true;
    side<S>::hash_update(p, s);
    return side<S>::perpetual_check(s) == 0;
  } else {
    side<S>::hash_update(p, s);
    return phase_repetition_check(s, side<S>::enemy_checked) == 0;
  }
}

// Whether the side's test make-move writes every field of the scratch position but hi_men
// when it succeeds.
template <int S>
bool make_test_writes_all() {
  const make_move_fn f = side<S>::make_test();
  return S == 0 ? f == hi_make_move_test || f == hi_make_move_test_full
                : f == yo_make_move_test || f == yo_make_move_test_full;
}

// Promoted variant first, then the plain one; a promoted variant refused for any reason,
// repetition included, leaves the plain one to be tried.
template <int S, judge J>
int test_move(phase* p, move* c) {
  if (S == 1 && move_leaves_check(p, c->from, c->to)) return 1;
  phase scratch;
  if (make_test_writes_all<S>()) {
    scratch.hi_men = p->hi_men;
  } else {
    scratch = *p;
  }
  if (promotion_variant<S>(c)) {
    c->flags |= MV_PROMOTE;
    if (variant_ok<S, J>(p, c, &scratch)) return 0;
  }
  c->flags &= static_cast<std::uint8_t>(~MV_PROMOTE);
  return variant_ok<S, J>(p, c, &scratch) ? 0 : 1;
}

// The Circe family: each variant again with the alternative rebirth square when the
// landing reported one.
template <int S>
int test_move_circe(phase* p, move* c) {
  phase scratch = *p;
  const bool promote = promotion_variant<S>(c);
  for (int v = promote ? 0 : 1; v < 2; ++v) {
    if (v == 0) {
      c->flags |= MV_PROMOTE;
    } else {
      c->flags &= static_cast<std::uint8_t>(~MV_PROMOTE);
    }
    c->flags2 &= static_cast<std::uint8_t>(~MV2_ALT);
    if (variant_ok<S, judge::plain>(p, c, &scratch)) return 0;
    if (!(c->flags2 & MV2_ALT)) continue;
    if (variant_ok<S, judge::plain>(p, c, &scratch)) return 0;
  }
  return 1;
}

// 打歩: every variant judged by the drop-mate test, with the capture bans of the search
// lifted for the time of the test.
template <int S>
int drop_not_mate(phase* p, move* c);

template <int S>
int test_move_uchifu(phase* p, move* c) {
  const std::uint64_t saved = cond_bits;
  cond_bits &= ~(COND_HNC | COND_NC);
  int result = 1;
  if (promotion_variant<S>(c)) {
    c->flags |= MV_PROMOTE;
    if (drop_not_mate<S>(p, c) == 1) result = 0;
  }
  if (result != 0) {
    c->flags &= static_cast<std::uint8_t>(~MV_PROMOTE);
    if (drop_not_mate<S>(p, c) == 1) result = 0;
  }
  cond_bits = saved;
  return result;
}

// The same exchange as two plies back, under 打歩 with Messigny: accepted without a test.
template <int S>
int test_move_uchifu_messigny(phase* p, move* c) {
  const int d = p->depth;
  if (d >= 3 && (c->flags & MV_EXCHANGE) && path_phase && d - 2 < path_size) {
    const phase* back = path_phase[d - 2];
    if (back && (back->mv.flags & MV_EXCHANGE) && back->mv.pc == c->pc && back->mv.from == c->from &&
        back->mv.to == c->to) {
      return 0;
    }
  }
  return test_move_uchifu<S>(p, c);
}

// All-in-Shogi: the side to move moves (or drops) a man of side `O`, made with side O's
// test make-move; the king of the side to move must not stand attacked. Under 複玉 the
// spare royal man is counted for the side to move as well.
template <int O>
int test_move_all_in(phase* p, move* c) {
  constexpr int M = 1 - O;  // the side to move
  if (p->board[c->to] == (side<M>::own | PC_OU)) return 1;
  c->flags |= MV_OTHER_SIDE;
  phase scratch = *p;
  auto ok = [&]() {
    if (side<O>::make_test()(p, c, &scratch) != 0 || slot.scan_check_state(&scratch) != 0) return false;
    return !(scratch.check_state & side<M>::own_checked) || royal_spare<M>(&scratch);
  };
  if (promotion_variant<O>(c)) {
    c->flags |= MV_PROMOTE;
    if (ok()) return 0;
  }
  c->flags &= static_cast<std::uint8_t>(~MV_PROMOTE);
  return ok() ? 0 : 1;
}

// ---------------------------------------------------------------------------------------
// Drop-mate test.

template <int S>
int drop_not_mate(phase* p, move* c) {
  phase child = *p;
  move m = *c;
  if (side<S>::make()(p, &m, &child) != 0 || slot.scan_analysis(&child) != 0) return 0;
  if ((child.check_state & side<S>::own_checked) && !royal_spare<S>(&child)) return 0;
  if (!(child.check_state & side<S>::enemy_checked)) return 1;
  side<S>::hash_update(p, &child);
  if (side<S>::perpetual_check(&child)) return 0;
  if (++nodes_lo >= next_progress) timer_tick();
  const int d = child.depth;
  TOVU_CHECK(path_phase != nullptr && d + 1 < path_size);
  phase* const saved0 = path_phase[d];
  phase* const saved1 = path_phase[d + 1];
  path_phase[d] = &child;
  path_phase[d + 1] = nullptr;
  const int mated = side<S>::enemy_mated()(&child);
  path_phase[d] = saved0;
  path_phase[d + 1] = saved1;
  if (mated == 0) return 1;
  return pawn_drop_rule_ok(&child) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Drop enumerators.

enum class drops { all, blocking, blocking_lend, uchifu };

template <int S, drops D>
int test_drops(phase* p, move* c) {
  if constexpr (D == drops::blocking || D == drops::blocking_lend) {
    const bool on_line =
        p->check_state == side<S>::own_checked_blockable && (p->effect[c->to] & side<S>::own_check_line);
    const bool lends = D == drops::blocking_lend && (p->effect[c->to] & side<S>::enemy_lender);
    // A side that is not in check may drop anywhere, as its generation does.
    const bool in_check = (p->check_state & side<S>::own_checked) != 0;
    if (in_check && !on_line && !lends) return 1;
  }
  const std::int16_t* hand = side<S>::own_hand(p);
  const int chameleon = role_pc.chameleon_pc;
  const bool forms = D == drops::all || D == drops::uchifu;
  // The defender dropping the attacker's men under All-in-Shogi is not judged as a mate.
  const bool other_side = side<S>::test_move() == (S == 0 ? hi_test_move_all_in : yo_test_move_all_in);
  const bool circe = (cond_bits & (COND_CR | COND_AC)) != 0;
  c->from = NOP;
  c->sq2 = NOP;
  for (int i = 0; i < HAND_KINDS && hand_pcs[i] != END; ++i) {
    const int kind = hand_pcs[i];
    if (hand[kind] <= 0) continue;
    if (forms && kind == chameleon) {
      for (int f = 0; f < chameleon_count && f < 4; ++f) {
        const int pc = chameleon_forms[f].pc;
        if (pc == END) continue;
        c->pc = c->kind = static_cast<std::uint8_t>(pc);
        c->flags = c->flags2 = 0;
        if (D == drops::uchifu ? drop_not_mate<S>(p, c) == 1 : side<S>::test_move()(p, c) == 0) return 0;
      }
      continue;
    }
    c->pc = c->kind = static_cast<std::uint8_t>(kind);
    c->flags = c->flags2 = 0;
    const bool no_drop_mate = (attr_of(kind) & B_PA_NO_DROP_MATE) != 0;
    bool accepted;
    if constexpr (D == drops::uchifu) {
      if (!no_drop_mate) {
        accepted = drop_not_mate<S>(p, c) == 1;
      } else if (circe) {
        accepted = test_move_circe<S>(p, c) == 0;
      } else {
        accepted = test_move<S, judge::plain>(p, c) == 0;
      }
    } else {
      if (no_drop_mate && !other_side) {
        accepted = drop_not_mate<S>(p, c) == 1;
      } else {
        accepted = side<S>::test_move()(p, c) == 0;
      }
    }
    if (accepted) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------
// No-move tests.

enum class family { plain, messigny, all_in, tenjiku, orphan_friend };

// The moves of the man of side `S` on `sq`, made with the enumerators of side `E` (the
// other side's under All-in-Shogi). true when one is legal.
template <int S, int E, family F>
bool man_has_move(phase* p, move* c, int sq, std::uint8_t b) {
  *c = no_move_template;
  c->pc = b & B_PC_MASK;
  c->from = static_cast<std::uint8_t>(sq);
  c->kind = p->eff_kind[sq] & B_PC_MASK;
  if constexpr (F == family::messigny) {
    if (test_messigny_swap<E>(p, c) == 0) return true;
  }
  if constexpr (F == family::tenjiku) {
    if (attr_of(c->pc) & B_PA_ROYAL) {
      TOVU_CHECK(p->depth < tenjiku_plies);
      const std::uint8_t* row = side<S>::enemy_checker_codes()[p->depth];
      if (row[0] != END) {
        for (int i = 0; i < TENJIKU_ROW && row[i] != END; ++i) {
          c->kind = row[i];
          const piece& r = PIECE(c->kind);
          if (side<E>::test_leap(r)(p, c) == 0 || side<E>::test_ride(r)(p, c) == 0) return true;
        }
        return false;
      }
    }
  }
  if constexpr (F == family::orphan_friend) {
    // An Orphan or a Friend moves with the codes the analysis listed for it, if any.
    if (c->pc == role_pc.orphan_pc || c->pc == role_pc.friend_pc) {
      const orphan_entry* e = orphan_friend_entry(S, c->pc, p->depth, sq);
      for (int k = 0; e && k < e->count; ++k) {
        c->kind = e->pcs[k];
        const piece& r = PIECE(c->kind);
        if (side<E>::test_leap(r)(p, c) == 0 || side<E>::test_ride(r)(p, c) == 0) return true;
      }
      return false;
    }
    c->kind = c->pc;
  }
  const piece& r = PIECE(c->kind);
  return side<E>::test_leap(r)(p, c) == 0 || side<E>::test_ride(r)(p, c) == 0;
}

// Drops on the empty square `sq`: through the side's drop slot (king order) or the full
// enumerator (board order); under All-in-Shogi the other side's hand too.
template <int S, bool KingOrder, family F>
bool drop_has_move(phase* p, move* c, int sq) {
  *c = no_move_template;
  c->to = static_cast<std::uint8_t>(sq);
  if ((KingOrder ? side<S>::test_drops()(p, c) : test_drops<S, drops::all>(p, c)) == 0) return true;
  if constexpr (F == family::all_in) {
    *c = no_move_template;
    c->to = static_cast<std::uint8_t>(sq);
    if ((KingOrder ? side<1 - S>::test_drops()(p, c) : test_drops<1 - S, drops::all>(p, c)) == 0) return true;
  }
  return false;
}

// Messigny: the position stands on the current line for the time of the test, so that the
// acceptance tests can look back along it.
struct line_entry {
  phase** at = nullptr;
  phase* saved1 = nullptr;
  explicit line_entry(phase* p) {
    const int d = p->depth;
    if (!path_phase || d + 1 >= path_size || path_phase[d]) return;
    at = &path_phase[d];
    saved1 = path_phase[d + 1];
    path_phase[d] = p;
    path_phase[d + 1] = nullptr;
  }
  ~line_entry() {
    if (!at) return;
    at[0] = nullptr;
    at[1] = saved1;
  }
  line_entry(const line_entry&) = delete;
  line_entry& operator=(const line_entry&) = delete;
};

template <int S, bool KingOrder, family F>
int no_move_walk(phase* p) {
  if constexpr (F == family::all_in) {
    side<S>::test_move() = S == 0 ? hi_test_move : yo_test_move;
    side<1 - S>::test_move() = S == 0 ? yo_test_move_all_in : hi_test_move_all_in;
  }
  if (KingOrder && (cond_bits & COND_MGY)) {
    count_royal_pieces_with_hands(p);
    if (side<S>::own_royal_count() >= 2) return 0;
  }
  const std::uint8_t king = side<S>::own_king(p);
  const std::uint8_t* order = KingOrder && king < BOARD_SQUARES ? sq_order[king] : board_order.data();
  move c = no_move_template;
  for (int i = 0; i < BOARD_SQUARES; ++i) {
    const int sq = order[i];
    const std::uint8_t b = p->board[sq];
    if (b == 0) {
      if (drop_has_move<S, KingOrder, F>(p, &c, sq)) return 0;
    } else if (b & side<S>::own) {
      if (man_has_move<S, S, F>(p, &c, sq, b)) return 0;
    } else if (F == family::all_in && (b & side<S>::enemy)) {
      if (man_has_move<S, 1 - S, F>(p, &c, sq, b)) return 0;
    }
  }
  return 1;
}

template <int S, bool KingOrder>
int no_move_messigny(phase* p) {
  line_entry entry(p);
  return no_move_walk<S, KingOrder, family::messigny>(p);
}

// The board-order test is bound under Messigny too: there it tries the exchanges.
template <int S>
int no_move_scan(phase* p) {
  if (cond_bits & COND_MESSIGNY_FAMILY) return no_move_messigny<S, false>(p);
  return no_move_walk<S, false, family::plain>(p);
}

}  // namespace

// Enumerators.
#define TOVU_TEST_PAIR(name)                                                            \
  int hi_##name(phase* position, move* candidate) { return name<0>(position, candidate); } \
  int yo_##name(phase* position, move* candidate) { return name<1>(position, candidate); }

TOVU_TEST_PAIR(test_leap)
TOVU_TEST_PAIR(test_lion_leap)
TOVU_TEST_PAIR(test_stepped_leap)
TOVU_TEST_PAIR(test_mao_leap)
TOVU_TEST_PAIR(test_ride)
TOVU_TEST_PAIR(test_g_hop)
TOVU_TEST_PAIR(test_locust_hop)
TOVU_TEST_PAIR(test_jump_hop)
TOVU_TEST_PAIR(test_double_hop)
TOVU_TEST_PAIR(test_bent_hop)
TOVU_TEST_PAIR(test_pao_jump)
TOVU_TEST_PAIR(test_jump)
TOVU_TEST_PAIR(test_equi_hop)
TOVU_TEST_PAIR(test_pao_locust_hop)
TOVU_TEST_PAIR(test_messigny_swap)
TOVU_TEST_PAIR(test_move_circe)
TOVU_TEST_PAIR(test_move_uchifu)
TOVU_TEST_PAIR(test_move_uchifu_messigny)
TOVU_TEST_PAIR(test_move_all_in)
TOVU_TEST_PAIR(drop_not_mate)

#undef TOVU_TEST_PAIR

// Acceptance tests.
int hi_test_move(phase* position, move* candidate) { return test_move<0, judge::plain>(position, candidate); }
int yo_test_move(phase* position, move* candidate) { return test_move<1, judge::plain>(position, candidate); }
int hi_test_move_devil(phase* position, move* candidate) { return test_move<0, judge::devil>(position, candidate); }
int yo_test_move_devil(phase* position, move* candidate) { return test_move<1, judge::devil>(position, candidate); }

// Drop enumerators.
int hi_test_drops(phase* position, move* candidate) { return test_drops<0, drops::all>(position, candidate); }
int yo_test_drops(phase* position, move* candidate) { return test_drops<1, drops::all>(position, candidate); }
int hi_test_drops_blocking(phase* position, move* candidate) {
  return test_drops<0, drops::blocking>(position, candidate);
}
int yo_test_drops_blocking(phase* position, move* candidate) {
  return test_drops<1, drops::blocking>(position, candidate);
}
int hi_test_drops_blocking_lend(phase* position, move* candidate) {
  return test_drops<0, drops::blocking_lend>(position, candidate);
}
int yo_test_drops_blocking_lend(phase* position, move* candidate) {
  return test_drops<1, drops::blocking_lend>(position, candidate);
}
int hi_test_drops_uchifu(phase* position, move* candidate) { return test_drops<0, drops::uchifu>(position, candidate); }
int yo_test_drops_uchifu(phase* position, move* candidate) { return test_drops<1, drops::uchifu>(position, candidate); }

// No-move tests.
int hi_no_move(phase* position) { return no_move_walk<0, true, family::plain>(position); }
int yo_no_move(phase* position) { return no_move_walk<1, true, family::plain>(position); }
int hi_no_move_scan(phase* position) { return no_move_scan<0>(position); }
int yo_no_move_scan(phase* position) { return no_move_scan<1>(position); }
int hi_no_move_messigny(phase* position) { return no_move_messigny<0, true>(position); }
int yo_no_move_messigny(phase* position) { return no_move_messigny<1, true>(position); }
int hi_no_move_all_in(phase* position) { return no_move_walk<0, true, family::all_in>(position); }
int yo_no_move_all_in(phase* position) { return no_move_walk<1, true, family::all_in>(position); }
int hi_no_move_scan_all_in(phase* position) { return no_move_walk<0, false, family::all_in>(position); }
int yo_no_move_scan_all_in(phase* position) { return no_move_walk<1, false, family::all_in>(position); }
int hi_no_move_tenjiku(phase* position) { return no_move_walk<0, true, family::tenjiku>(position); }
int yo_no_move_tenjiku(phase* position) { return no_move_walk<1, true, family::tenjiku>(position); }
int hi_no_move_scan_tenjiku(phase* position) { return no_move_walk<0, false, family::tenjiku>(position); }
int yo_no_move_scan_tenjiku(phase* position) { return no_move_walk<1, false, family::tenjiku>(position); }
int hi_no_move_orphan_friend(phase* position) { return no_move_walk<0, true, family::orphan_friend>(position); }
int yo_no_move_orphan_friend(phase* position) { return no_move_walk<1, true, family::orphan_friend>(position); }
int hi_no_move_scan_orphan_friend(phase* position) {
  return no_move_walk<0, false, family::orphan_friend>(position);
}
int yo_no_move_scan_orphan_friend(phase* position) {
  return no_move_walk<1, false, family::orphan_friend>(position);
}

}  // namespace tovu
