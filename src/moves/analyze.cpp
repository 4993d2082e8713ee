/*
 * Walks the move tables of one man over the board and records in the position what the man
 * reaches: checks with their lines, and the marks of the fairy conditions. A walk finds the target
 * squares of its movement type and hands them to reach, which sorts enemy from friend; reach_enemy
 * then does the marking. A true result travels back up to end the walk once an Isardam violation
 * is flagged. The plain walks skip this chain and record checks only. Results gather in
 * check_state, effect and flags, and under Madrasi also in the checker lists below.
 */
#include "moves/analyze.h"

#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/handlers.h"
#include "moves/xform.h"

namespace tovu {

// The first hi_check_pos_idx entries are valid and distinct. note_checker only appends, so the
// count has to be back at 0 before the checkers of another position are gathered.
std::uint8_t hi_check_pos[MAX_CHECK_POS];
std::int32_t hi_check_pos_idx = 0;
std::uint8_t yo_check_pos[MAX_CHECK_POS];
std::int32_t yo_check_pos_idx = 0;

namespace {

// Ends a list of squares; the lists of paths, rays and legs end with a null pointer instead.
constexpr std::uint8_t END = 0xff;

template <int S>
void mark_lenders(phase* p, int sq) {
  // Compared as a whole below: a mix of family bits that equals none of the three conditions
  // leaves t at NOP and marks nothing.
  const std::uint64_t c = cond_bits & COND_LENDER_FAMILY;
  int t = NOP;
  if (c == COND_TM) {
    t = side<S>::ahead(sq);
  } else if (c == COND_HM) {
    t = side<S>::behind(sq);
  } else if (c == COND_NK2) {
    // Runs over the unbroken column of men next to the checker and stops at the first square
    // without a man. With one man beside the checker, the mark falls on the second square. A
    // column that reaches the board edge gives NOP and no mark on that end.
    int q = sq, n;
    while ((n = toward_rank0(q)) != NOP && (p->board[n] & B_OWNER_MASK)) q = n;
    if (n != NOP) p->effect[n] |= side<S>::own_lender;
    q = sq;
    while ((n = lend_tbl_down[q]) != NOP && (p->board[n] & B_OWNER_MASK)) q = n;
    // The far end in the other direction is marked by the common store below.
    t = n;
  }
  if (t != NOP) p->effect[t] |= side<S>::own_lender;
}

// Madrasi: the checker's square joins its side's list unless it is there already (a man
// that reaches several royal men, or one by two parts of its movement). A full list is an
// internal fault (tested before the store, so the list is never overrun).
template <int S>
void note_checker(int sq) {
  // A reference, so the increment at the end changes the side's shared count. With 12 and 40
  // listed, square 40 returns early, while 41 goes to index 2 and the count becomes 3.
  std::int32_t& n = side<S>::check_pos_idx();
  std::uint8_t* list = side<S>::check_pos();
  for (std::int32_t i = 0; i < n && i < MAX_CHECK_POS; ++i) {
    if (list[i] == sq) return;
  }
  if (n >= MAX_CHECK_POS) internal_check_failed(__FILE__, __LINE__, side<S>::check_pos_full);
  list[n++] = static_cast<std::uint8_t>(sq);
}

// Half-open: `to` itself is not marked, and equal pointers mark nothing. Both must point into the
// same list with `from` not past `to`, since the loop tests only for inequality.
void mark_line(phase* p, const std::uint8_t* from, const std::uint8_t* to, std::uint8_t bit) {
  for (; from != to; ++from) p->effect[*from] |= bit;
}

// For contact checks, which have no square between to mark.
struct no_line {
  void operator()(phase*) const {}
};

// The man on `sq` reaches the enemy man on `t` as a capture (landing on `dest`, taking `t`
// itself or, for the locust kinds, `cap`). Marks the check, the paralysis or the Isardam
// violation; true when the handler must stop (Isardam).
template <int S, typename Line>
bool reach_enemy(phase* p, int sq, int kind, int t, int dest, int cap, std::uint8_t bits, Line line) {
  // The code standing on the board decides likeness here, without its owner bits; `kind` only
  // selects the movement.
  const int own = p->board[sq] & B_PC_MASK;
  const int victim = p->board[t] & B_PC_MASK;
  const bool royal = royal_code(victim);
  const std::uint64_t c = cond_bits;
  // The validity hook runs only under COND_VERIFY_CHECK, and 0 from it lets the check count. A
  // refused check leaves no check marks, yet the test for like men below still runs.
  if (royal && (!(c & COND_VERIFY_CHECK) || side<S>::check_valid()(p, own, kind, sq, dest, cap) == 0)) {
    p->check_state |= bits;
    line(p);
    if (c & COND_LENDER_FAMILY) mark_lenders<S>(p, sq);
    if (c & COND_MADRASI_FAMILY) note_checker<S>(sq);
  }
  // Like men facing each other. A royal pair counts only with COND_KM for paralysis or COND_IK for
  // Isardam. Paralysis marks one square and the walk goes on; the Isardam flag concerns the whole
  // position, so the walk stops, with marks already made left in place.
  if (victim == own) {
    if ((c & COND_MADRASI_FAMILY) && (!royal || (c & COND_KM))) {
      p->effect[t] |= EF_PARALYSED;
    } else if ((c & COND_ISARDAM_FAMILY) && (!royal || (c & COND_IK))) {
      p->flags |= PF_ISARDAM;
      return true;
    }
  }
  return false;
}

// A friendly man reached as a capture target: observed under Patrol and Lortap.
void reach_friend(phase* p, int t) {
  if (cond_bits & COND_PATROL_FAMILY) p->effect[t] |= EF_OBSERVED;
}

// An enemy or friendly man on `t`, or nothing there. True when the handler must stop.
template <int S, typename Line>
bool reach(phase* p, int sq, int kind, int t, std::uint8_t bits, Line line) {
  // A square without an owner, empty or holding a Pyramid, passes both tests, so walks may hand
  // over a landing without looking at it first.
  const std::uint8_t b = p->board[t];
  if (b & side<S>::enemy) return reach_enemy<S>(p, sq, kind, t, t, NOP, bits, line);
  if (b & side<S>::own) reach_friend(p, t);
  return false;
}

// A ray prefix ray[0..n-1] as the check line.
struct ray_line {
  // Points into the move table; the squares are not copied. The target is not part of the n
  // squares.
  const std::uint8_t* ray;
  int n;
  std::uint8_t bit;
  void operator()(phase* p) const { mark_line(p, ray, ray + n, bit); }
};

// A ranging check: `t` reached with the blockable check bits, the ray prefix ray[0..n-1]
// as the check line.
template <int S>
bool reach_along(phase* p, int sq, int kind, int t, const std::uint8_t* ray, int n) {
  // S is the side giving check, so the bits are those of its enemy, whose royal man is attacked.
  return reach<S>(p, sq, kind, t, side<S>::enemy_checked_blockable, ray_line{ray, n, side<S>::enemy_check_line});
}

// Nothing can stand in the way of a leap, hence the contact bits and no line. The kind must have a
// leap table, as it is read without a null test.
template <int S>
bool walk_leap(phase* p, int sq, int kind) {
  for (const std::uint8_t* d = side<S>::leaps(kind)[sq]; *d != END; ++d) {
    if (*d == sq) continue;  // a zero leap: the man does not reach itself
    if (reach<S>(p, sq, kind, *d, side<S>::enemy_checked_contact, no_line{})) return true;
  }
  return false;
}

// The last square of a path is the target and may be occupied; those before it must be passable.
// For a path a, b the loop ends with n = 2 when a is free: b is the target and a the line. With a
// occupied n stays 0 and the path is dropped.
template <int S>
bool walk_stepped_leap(phase* p, int sq, int kind) {
  for (std::uint8_t** path = side<S>::rays(kind)[sq]; *path; ++path) {
    const std::uint8_t* r = *path;
    int n = 0;
    while (r[n] != END && (r[n + 1] == END || passable(p->board[r[n]]))) ++n;
    if (n == 0 || r[n] != END) continue;  // an occupied square before the last
    if (reach_along<S>(p, sq, kind, r[n - 1], r, n - 1)) return true;
  }
  return false;
}

// The leg square alone can block, so it is the whole check line. It also indexes the auxiliary
// table, where null means no landing beyond that leg.
template <int S>
bool walk_mao_leap(phase* p, int sq, int kind) {
  std::uint8_t** const legs_aux = side<S>::aux(kind)[sq];
  for (std::uint8_t** leg = side<S>::rays(kind)[sq]; *leg; ++leg) {
    const std::uint8_t* l = *leg;
    if (l[0] == END || !passable(p->board[l[0]]) || !legs_aux[l[0]]) continue;
    for (const std::uint8_t* t = legs_aux[l[0]]; *t != END; ++t) {
      if (reach_along<S>(p, sq, kind, *t, l, 1)) return true;
    }
  }
  return false;
}

// With the first man at index 2, squares 0 and 1 form the line. An adjacent man gives i = 0: the
// check still gets the blockable bits, but no square is marked.
template <int S>
bool walk_ride(phase* p, int sq, int kind) {
  for (std::uint8_t** ray = side<S>::rays(kind)[sq]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    int i = 0;
    while (r[i] != END && passable(p->board[r[i]])) ++i;
    if (r[i] == END) continue;
    if (reach_along<S>(p, sq, kind, r[i], r, i)) return true;
  }
  return false;
}

// The line takes in the hurdle: with it at index 1 the target is index 2, and squares 0 and 1 are
// marked.
template <int S>
bool walk_g_hop(phase* p, int sq, int kind) {
  for (std::uint8_t** ray = side<S>::rays(kind)[sq]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    const int h = next_hurdle(p, r, 0);
    if (h < 0 || r[h + 1] == END) continue;
    if (reach_along<S>(p, sq, kind, r[h + 1], r, h + 1)) return true;
  }
  return false;
}

template <int S>
bool walk_jump_hop(phase* p, int sq, int kind) {
  for (std::uint8_t** ray = side<S>::rays(kind)[sq]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    const int h1 = next_hurdle(p, r, 0);
    if (h1 < 0) continue;
    const int h2 = next_hurdle(p, r, h1 + 1);
    if (h2 < 0 || r[h2 + 1] == END) continue;
    if (reach_along<S>(p, sq, kind, r[h2 + 1], r, h2 + 1)) return true;
  }
  return false;
}

// The hurdle's square indexes the table of landings. Unlike in the straight hops, the line ends
// before the hurdle, which stays unmarked.
template <int S>
bool walk_bent_hop(phase* p, int sq, int kind) {
  std::uint8_t** const turns = side<S>::aux(kind)[sq];
  for (std::uint8_t** ray = side<S>::rays(kind)[sq]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    const int h = next_hurdle(p, r, 0);
    if (h < 0 || !turns[r[h]]) continue;
    for (const std::uint8_t* t = turns[r[h]]; *t != END; ++t) {
      if (reach_along<S>(p, sq, kind, *t, r, h)) return true;
    }
  }
  return false;
}

template <int S>
bool walk_jump(phase* p, int sq, int kind) {
  for (std::uint8_t** ray = side<S>::rays(kind)[sq]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    const int h = next_hurdle(p, r, 0);
    if (h < 0) continue;
    // Finds the first occupied square beyond the hurdle. It may be a Rock, which has no owner and
    // is ignored by reach; the line includes the hurdle.
    const int k = next_occupied(p, r, h + 1);
    if (k < 0) continue;
    if (reach_along<S>(p, sq, kind, r[k], r, k)) return true;
  }
  return false;
}

template <int S>
bool walk_locust_hop(phase* p, int sq, int kind) {
  for (std::uint8_t** ray = side<S>::rays(kind)[sq]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    int i = 0;
    while (r[i] != END && passable(p->board[r[i]])) ++i;
    // The landing must be truly empty; a pit, though passable, does not do. The same test comes
    // before a friend counts as observed.
    if (r[i] == END || r[i + 1] == END || p->board[r[i + 1]] != 0) continue;
    const int s = r[i], landing = r[i + 1];
    const std::uint8_t b = p->board[s];
    if (b & side<S>::enemy) {
      // Marks the squares up to and including the victim's, and the landing too, because a man
      // placed there would prevent the capture.
      auto line = [r, i, landing](phase* q) {
        mark_line(q, r, r + i + 1, side<S>::enemy_check_line);
        q->effect[landing] |= side<S>::enemy_check_line;
      };
      if (reach_enemy<S>(p, sq, kind, s, landing, s, side<S>::enemy_checked_blockable, line)) return true;
    } else if (b & side<S>::own) {
      reach_friend(p, s);
    }
  }
  return false;
}

template <int S>
bool walk_equi_hop(phase* p, int sq, int kind) {
  const bool path_checked = (PIECE(kind).move_type & MT_EQUIHOPPER) != 0;
  return equi_landings(p, side<S>::rays(kind)[sq], side<S>::aux(kind)[sq], path_checked,
                       [&](int t, const std::uint8_t* between) {
                         const std::uint8_t b = p->board[t];
                         if (!(b & B_OWNER_MASK)) return false;
                         // Blockable only when the squares between were tested, which also
                         // guarantees that `between` is not null where the line is marked. Those
                         // squares are passable, so the hurdle is not among them.
                         const std::uint8_t bits = path_checked && between ? side<S>::enemy_checked_blockable
                                                                           : side<S>::enemy_checked_contact;
                         if (b & side<S>::enemy) {
                           auto line = [between, bits](phase* q) {
                             if (bits == side<S>::enemy_checked_blockable) {
                               for (const std::uint8_t* m = between; *m != END; ++m) {
                                 q->effect[*m] |= side<S>::enemy_check_line;
                               }
                             }
                           };
                           return reach_enemy<S>(p, sq, kind, t, t, NOP, bits, line);
                         }
                         reach_friend(p, t);
                         return false;
                       });
}

// The standard rule set: only the checks.
template <int S>
void plain_leap(phase* p, int sq, int kind) {
  // Goes straight to the check bits: no validity hook, lender or checker marks, and no early stop.
  for (const std::uint8_t* d = side<S>::leaps(kind)[sq]; *d != END; ++d) {
    const std::uint8_t b = p->board[*d];
    if (*d != sq && (b & side<S>::enemy) && royal_code(b & B_PC_MASK)) p->check_state |= side<S>::enemy_checked_contact;
  }
}

template <int S>
void plain_ride(phase* p, int sq, int kind) {
  for (std::uint8_t** ray = side<S>::rays(kind)[sq]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    int i = 0;
    while (r[i] != END && passable(p->board[r[i]])) ++i;
    if (r[i] == END) continue;
    const std::uint8_t b = p->board[r[i]];
    if ((b & side<S>::enemy) && royal_code(b & B_PC_MASK)) {
      p->check_state |= side<S>::enemy_checked_blockable;
      // Marks only the free squares before the royal man, not his own.
      mark_line(p, r, r + i, side<S>::enemy_check_line);
    }
  }
}

}  // namespace

// Template argument 0 is hi and 1 is yo, here and in the pairs below.
void hi_mark_lender_squares(phase* position, int sq) { mark_lenders<0>(position, sq); }
void yo_mark_lender_squares(phase* position, int sq) { mark_lenders<1>(position, sq); }

// Drops the result of the walk, so void and bool walks both fit; an Isardam stop shows only in
// PF_ISARDAM, not in the returned 0.
#define TOVU_ANALYZE_PAIR(name, walk)                                                         \
  std::int32_t hi_##name(phase* position, int sq, int kind) {                                 \
    walk<0>(position, sq, kind);                                                              \
    return 0;                                                                                 \
  }                                                                                           \
  std::int32_t yo_##name(phase* position, int sq, int kind) {                                 \
    walk<1>(position, sq, kind);                                                              \
    return 0;                                                                                 \
  }

TOVU_ANALYZE_PAIR(analyze_leap, walk_leap)
TOVU_ANALYZE_PAIR(analyze_leap_plain, plain_leap)
TOVU_ANALYZE_PAIR(analyze_stepped_leap, walk_stepped_leap)
TOVU_ANALYZE_PAIR(analyze_mao_leap, walk_mao_leap)
TOVU_ANALYZE_PAIR(analyze_ride, walk_ride)
TOVU_ANALYZE_PAIR(analyze_ride_plain, plain_ride)
TOVU_ANALYZE_PAIR(analyze_g_hop, walk_g_hop)
TOVU_ANALYZE_PAIR(analyze_locust_hop, walk_locust_hop)
TOVU_ANALYZE_PAIR(analyze_jump_hop, walk_jump_hop)
TOVU_ANALYZE_PAIR(analyze_bent_hop, walk_bent_hop)
TOVU_ANALYZE_PAIR(analyze_jump, walk_jump)
TOVU_ANALYZE_PAIR(analyze_equi_hop, walk_equi_hop)

#undef TOVU_ANALYZE_PAIR

std::int32_t hi_analyze_double_hop(phase* position, int sq, int kind) {
  // The second hop is tried only if the first did not stop on an Isardam violation.
  if (!walk_g_hop<0>(position, sq, kind)) walk_jump_hop<0>(position, sq, kind);
  return 0;
}
std::int32_t yo_analyze_double_hop(phase* position, int sq, int kind) {
  if (!walk_g_hop<1>(position, sq, kind)) walk_jump_hop<1>(position, sq, kind);
  return 0;
}

}  // namespace tovu
