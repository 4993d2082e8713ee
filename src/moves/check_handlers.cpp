/*
 * Tests whether one man could capture the enemy royal man, by walking the movement tables of
 * `kind` from `sq` and stopping at the first hit. Each walk is written once for side S and
 * exported at the end as a hi_ and yo_ pair. Candidate squares go through `at` or straight to
 * `hit`, which can refuse a capture and otherwise marks the check; the two plain walks mark it
 * themselves. The bit for the side's own king is only read here, so the result -1 depends on that
 * king having been tested earlier on the same phase.
 */
#include "moves/check_handlers.h"

#include "core/rule_words.h"
#include "moves/analyze.h"

namespace tovu {

namespace {

constexpr std::uint8_t END = 0xff;

template <int S>
bool royal_enemy(std::uint8_t b) {
  // An empty square fails the owner test first, so royal_code is asked only about a code that
  // belongs to a man.
  return (b & side<S>::enemy) && royal_code(b & B_PC_MASK);
}

// The man on `sq` attacks the enemy king (landing on `dest`, taking `cap` or NOP). 0 when
// the capture is not playable and the walk goes on.
template <int S>
int hit(phase* p, int sq, int kind, int dest, int cap) {
  // check_valid is consulted only under COND_VERIFY_CHECK, and a nonzero answer refuses the
  // capture before `check_state` is touched. The man must already stand on `sq`, as its code is
  // read from the board.
  if ((cond_bits & COND_VERIFY_CHECK) &&
      side<S>::check_valid()(p, p->board[sq] & B_PC_MASK, kind, sq, dest, cap) != 0) {
    return 0;
  }
  p->check_state |= side<S>::enemy_checked;
  return (p->check_state & side<S>::own_checked) ? -1 : 1;
}

template <int S>
int at(phase* p, int sq, int kind, int t) {
  return royal_enemy<S>(p->board[t]) ? hit<S>(p, sq, kind, t, NOP) : 0;
}

template <int S>
int check_leap(phase* p, int sq, int kind) {
  for (const std::uint8_t* d = side<S>::leaps(kind)[sq]; *d != END; ++d) {
    if (*d == sq) continue;  // a zero leap never checks
    if (int r = at<S>(p, sq, kind, *d)) return r;
  }
  return 0;
}

// Never asks check_valid, so a royal man on a leap square counts as attacked even where `hit`
// would refuse the capture.
template <int S>
int check_leap_plain(phase* p, int sq, int kind) {
  for (const std::uint8_t* d = side<S>::leaps(kind)[sq]; *d != END; ++d) {
    if (*d != sq && royal_enemy<S>(p->board[*d])) {
      p->check_state |= side<S>::enemy_checked;
      return (p->check_state & side<S>::own_checked) ? -1 : 1;
    }
  }
  return 0;
}

template <int S>
int check_stepped_leap(phase* p, int sq, int kind) {
  for (std::uint8_t** path = side<S>::rays(kind)[sq]; *path; ++path) {
    const std::uint8_t* r = *path;
    // The last square of the path is the target and may be occupied; those before it must be
    // passable. With the path a, b, END, square a is tested, b is accepted unseen, and n ends at
    // 2, so r[1] is the target. A blocked path stops short of END.
    int n = 0;
    while (r[n] != END && (r[n + 1] == END || passable(p->board[r[n]]))) ++n;
    if (n == 0 || r[n] != END) continue;
    if (int res = at<S>(p, sq, kind, r[n - 1])) return res;
  }
  return 0;
}

template <int S>
int check_mao_leap(phase* p, int sq, int kind) {
  // Indexed by the leg square, with null where no leap continues from it. Only the first square of
  // each ray serves as a leg, and a man there blocks all leaps beyond it.
  std::uint8_t** const legs_aux = side<S>::aux(kind)[sq];
  for (std::uint8_t** leg = side<S>::rays(kind)[sq]; *leg; ++leg) {
    const std::uint8_t* l = *leg;
    if (l[0] == END || !passable(p->board[l[0]]) || !legs_aux[l[0]]) continue;
    for (const std::uint8_t* t = legs_aux[l[0]]; *t != END; ++t) {
      if (int res = at<S>(p, sq, kind, *t)) return res;
    }
  }
  return 0;
}

template <int S>
int check_ride(phase* p, int sq, int kind) {
  for (std::uint8_t** ray = side<S>::rays(kind)[sq]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    int i = 0;
    while (r[i] != END && passable(p->board[r[i]])) ++i;
    if (r[i] == END) continue;
    if (int res = at<S>(p, sq, kind, r[i])) return res;
  }
  return 0;
}

template <int S>
int check_ride_plain(phase* p, int sq, int kind) {
  for (std::uint8_t** ray = side<S>::rays(kind)[sq]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    int i = 0;
    while (r[i] != END && passable(p->board[r[i]])) ++i;
    if (r[i] != END && royal_enemy<S>(p->board[r[i]])) {
      p->check_state |= side<S>::enemy_checked;
      return (p->check_state & side<S>::own_checked) ? -1 : 1;
    }
  }
  return 0;
}

template <int S>
int check_g_hop(phase* p, int sq, int kind) {
  for (std::uint8_t** ray = side<S>::rays(kind)[sq]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    const int h = next_hurdle(p, r, 0);
    // Only the square directly behind the hurdle counts: with the hurdle at index 2 the target is
    // r[3].
    if (h < 0 || r[h + 1] == END) continue;
    if (int res = at<S>(p, sq, kind, r[h + 1])) return res;
  }
  return 0;
}

template <int S>
int check_jump_hop(phase* p, int sq, int kind) {
  for (std::uint8_t** ray = side<S>::rays(kind)[sq]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    const int h1 = next_hurdle(p, r, 0);
    if (h1 < 0) continue;
    // The search resumes one past the first hurdle so that the same man is not counted twice;
    // hurdles at 1 and 2 give the target r[3].
    const int h2 = next_hurdle(p, r, h1 + 1);
    if (h2 < 0 || r[h2 + 1] == END) continue;
    if (int res = at<S>(p, sq, kind, r[h2 + 1])) return res;
  }
  return 0;
}

template <int S>
int check_double_hop(phase* p, int sq, int kind) {
  // One hurdle is tried first; the two-hurdle walk runs only if that found no playable check.
  if (int res = check_g_hop<S>(p, sq, kind)) return res;
  return check_jump_hop<S>(p, sq, kind);
}

template <int S>
int check_bent_hop(phase* p, int sq, int kind) {
  // The landing squares are looked up by the hurdle's square, so they need not lie on the ray.
  std::uint8_t** const turns = side<S>::aux(kind)[sq];
  for (std::uint8_t** ray = side<S>::rays(kind)[sq]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    const int h = next_hurdle(p, r, 0);
    if (h < 0 || !turns[r[h]]) continue;
    for (const std::uint8_t* t = turns[r[h]]; *t != END; ++t) {
      if (int res = at<S>(p, sq, kind, *t)) return res;
    }
  }
  return 0;
}

template <int S>
int check_jump(phase* p, int sq, int kind) {
  for (std::uint8_t** ray = side<S>::rays(kind)[sq]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    const int h = next_hurdle(p, r, 0);
    if (h < 0) continue;
    // The target may stand at any distance behind the hurdle, unlike in check_g_hop: with the
    // hurdle at 1 and the next man at 4, r[4] is tested.
    const int k = next_occupied(p, r, h + 1);
    if (k < 0) continue;
    if (int res = at<S>(p, sq, kind, r[k])) return res;
  }
  return 0;
}

template <int S>
int check_locust_hop(phase* p, int sq, int kind) {
  for (std::uint8_t** ray = side<S>::rays(kind)[sq]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    int i = 0;
    while (r[i] != END && passable(p->board[r[i]])) ++i;
    // The landing square must be exactly 0, not merely passable. END is ruled out at i first, so
    // r[i + 1] is never read past the terminator.
    if (r[i] == END || r[i + 1] == END || p->board[r[i + 1]] != 0) continue;
    if (royal_enemy<S>(p->board[r[i]])) {
      // Here the king is taken on the way, so the landing square and the captured square differ
      // and `at` cannot be used.
      if (int res = hit<S>(p, sq, kind, r[i + 1], r[i])) return res;
    }
  }
  return 0;
}

template <int S>
int check_equi_hop(phase* p, int sq, int kind) {
  const bool path_checked = (PIECE(kind).move_type & MT_EQUIHOPPER) != 0;
  int res = 0;
  // `res` carries the answer out of the callback, which returns true once a playable check is
  // found.
  equi_landings(p, side<S>::rays(kind)[sq], side<S>::aux(kind)[sq], path_checked, [&](int t, const std::uint8_t*) {
    if (royal_enemy<S>(p->board[t])) res = hit<S>(p, sq, kind, t, NOP);
    return res != 0;
  });
  return res;
}

}  // namespace

#define TOVU_CHECK_PAIR(name)                                                                          \
  std::int32_t hi_##name(phase* position, int sq, int kind) { return name<0>(position, sq, kind); }    \
  std::int32_t yo_##name(phase* position, int sq, int kind) { return name<1>(position, sq, kind); }

TOVU_CHECK_PAIR(check_leap)
TOVU_CHECK_PAIR(check_leap_plain)
TOVU_CHECK_PAIR(check_stepped_leap)
TOVU_CHECK_PAIR(check_mao_leap)
TOVU_CHECK_PAIR(check_ride)
TOVU_CHECK_PAIR(check_ride_plain)
TOVU_CHECK_PAIR(check_g_hop)
TOVU_CHECK_PAIR(check_locust_hop)
TOVU_CHECK_PAIR(check_jump_hop)
TOVU_CHECK_PAIR(check_double_hop)
TOVU_CHECK_PAIR(check_bent_hop)
TOVU_CHECK_PAIR(check_jump)
TOVU_CHECK_PAIR(check_equi_hop)

#undef TOVU_CHECK_PAIR

}  // namespace tovu
