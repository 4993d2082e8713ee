#include "moves/candidates.h"

#include <cstdint>

#include "core/position.h"
#include "core/run_state.h"
#include "moves/analyze.h"
#include "moves/file_rule.h"
#include "moves/rule_hooks.h"
#include "pieces/move_table.h"
#include "pieces/piece.h"

namespace tovu {

namespace {

constexpr std::uint8_t END = 0xff;

const std::uint8_t no_squares[1] = {END};
std::uint8_t* const no_paths[1] = {nullptr};

// The lists of the moving man of side S on its square: its leaps, its paths (rays, legs),
// empty when the table has none; its auxiliary lists (by leg or hurdle square), null
// when none.
template <int S>
const std::uint8_t* leap_list(const move* m) {
  std::uint8_t** t = side<S>::leaps(m->kind);
  return t && t[m->from] ? t[m->from] : no_squares;
}

template <int S>
std::uint8_t* const* paths(const move* m) {
  std::uint8_t*** t = side<S>::rays(m->kind);
  return t && t[m->from] ? t[m->from] : no_paths;
}

template <int S>
std::uint8_t** aux_lists(const move* m) {
  std::uint8_t*** t = side<S>::aux(m->kind);
  return t ? t[m->from] : nullptr;
}

template <int S>
bool capturable(std::uint8_t b) {
  return (b & side<S>::enemy) != 0;
}

// A square a man can land on: empty, or holding a man it may capture.
template <int S>
bool landable(std::uint8_t b) {
  return b == 0 || capturable<S>(b);
}

// One candidate. The extra byte is cleared so that what a make-move wrote there for the
// previous candidate does not travel with this one.
template <int S>
void offer(node* ndp, phase* php, move* m, int to) {
  m->to = static_cast<std::uint8_t>(to);
  m->extra = 0;
  side<S>::try_move()(ndp, php, m);
}

// The slot of `sq` in a list of offered squares: its index when it is there, else the
// first free (NOP) index; `n` when the list is full.
int offered_slot(const std::uint8_t* list, int n, int sq) {
  int k = 0;
  while (k < n && list[k] != sq && list[k] != NOP) ++k;
  return k;
}

// The index of the first hurdle of the ray from index `i` on, past empty squares and pits;
// -1 at the end of the ray or at a Rock.
int first_hurdle(const phase* php, const std::uint8_t* ray, int i) {
  for (; ray[i] != END; ++i) {
    const std::uint8_t b = php->board[ray[i]];
    if (passable(b)) continue;
    return hurdle(b) ? i : -1;
  }
  return -1;
}

// A capture on the way: the man on ray[i] is taken when the square behind it is empty.
template <int S>
void locust_capture(node* ndp, phase* php, move* m, const std::uint8_t* ray, int i) {
  if (!capturable<S>(php->board[ray[i]]) || ray[i + 1] == END || php->board[ray[i + 1]] != 0) return;
  m->sq2 = ray[i];
  offer<S>(ndp, php, m, ray[i + 1]);
  m->sq2 = NOP;
}

// ---------------------------------------------------------------------------------------
// Leap parts.

template <int S>
void gen_leap(node* ndp, phase* php, move* m) {
  const int from = m->from;
  for (const std::uint8_t* d = leap_list<S>(m); *d != END; ++d) {
    if (*d == from || landable<S>(php->board[*d])) offer<S>(ndp, php, m, *d);
  }
}

// Shan: the last square of a path, when every square before it is empty or a pit.
template <int S>
void gen_stepped_leap(node* ndp, phase* php, move* m) {
  for (std::uint8_t* const* path = paths<S>(m); *path; ++path) {
    const std::uint8_t* q = *path;
    if (*q == END) continue;
    while (q[1] != END && passable(php->board[*q])) ++q;
    if (q[1] == END && landable<S>(php->board[*q])) offer<S>(ndp, php, m, *q);
  }
}

// Mao, Moa: over each free leg, to the one or two squares beyond it.
template <int S>
void gen_mao_leap(node* ndp, phase* php, move* m) {
  std::uint8_t** const beyond = aux_lists<S>(m);
  if (!beyond) return;
  for (std::uint8_t* const* leg = paths<S>(m); *leg; ++leg) {
    const std::uint8_t t = (*leg)[0];
    if (t == END || !passable(php->board[t]) || !beyond[t]) continue;
    for (const std::uint8_t* d = beyond[t]; *d != END; ++d) {
      if (landable<S>(php->board[*d])) offer<S>(ndp, php, m, *d);
    }
  }
}

bool in_list(const std::uint8_t* list, int sq) {
  for (; *list != END; ++list) {
    if (*list == sq) return true;
  }
  return false;
}

// The second steps after a capture on the adjacent square `d`; `move.sq2` holds `d`.
template <int S>
void lion_second_steps(node* ndp, phase* php, move* m, int proto, int d) {
  const int from = m->from;
  if (proto == FP_LION || proto == FP_LION_KIRIN) {
    for (const std::uint8_t* e = king_step_tbl[d]; *e != END; ++e) {
      if (*e == from || landable<S>(php->board[*e])) offer<S>(ndp, php, m, *e);
    }
  } else if (proto == FP_FLYING_EAGLE || proto == FP_HORNED_FALCON) {
    // One more step on the same line, then back to the origin.
    const int file = 2 * (d / 9) - from / 9;
    const int rank = 2 * (d % 9) - from % 9;
    if (file >= 0 && file < 9 && rank >= 0 && rank < 9) {
      const int e = file * 9 + rank;
      if (in_list(leap_list<S>(m), e) && landable<S>(php->board[e])) offer<S>(ndp, php, m, e);
    }
    offer<S>(ndp, php, m, from);
  }
}

// 獅子, 飛鷲, 角鷹: every leap; after a capture on an adjacent square the second steps
// from there; and, with an empty adjacent square, the pass (out and back).
template <int S>
void gen_lion_leap(node* ndp, phase* php, move* m) {
  const int from = m->from;
  const int proto = file_family(m->pc);
  const std::uint8_t* const near = lion_tbl[from];
  bool adjacent_empty = false;
  for (const std::uint8_t* d = leap_list<S>(m); *d != END; ++d) {
    const std::uint8_t b = php->board[*d];
    if (*d == from || !landable<S>(b)) continue;
    offer<S>(ndp, php, m, *d);
    if (near[*d] != 0xff) continue;
    if (b == 0) {
      adjacent_empty = true;
      continue;
    }
    // The victim's square is in the record before the emit, so that the check pre-filter
    // sees the line the capture opens.
    m->sq2 = *d;
    lion_second_steps<S>(ndp, php, m, proto, *d);
    m->sq2 = NOP;
  }
  if (adjacent_empty) offer<S>(ndp, php, m, from);
}

// ---------------------------------------------------------------------------------------
// Ride parts.

template <int S>
void gen_ride(node* ndp, phase* php, move* m) {
  for (std::uint8_t* const* ray = paths<S>(m); *ray; ++ray) {
    for (const std::uint8_t* q = *ray; *q != END; ++q) {
      const std::uint8_t b = php->board[*q];
      if (b == PC_PIT) continue;
      if (landable<S>(b)) offer<S>(ndp, php, m, *q);
      if (b != 0) break;
    }
  }
}

// Rose: the rider's walk along each circular path; two paths may meet on a square, which
// is offered once.
template <int S>
void gen_rose_ride(node* ndp, phase* php, move* m) {
  std::uint8_t seen[32];
  for (std::uint8_t& s : seen) s = NOP;
  for (std::uint8_t* const* path = paths<S>(m); *path; ++path) {
    for (const std::uint8_t* q = *path; *q != END; ++q) {
      const std::uint8_t b = php->board[*q];
      if (b == PC_PIT) continue;
      if (landable<S>(b)) {
        const int k = offered_slot(seen, 32, *q);
        TOVU_CHECK(k < 32);
        if (seen[k] == NOP) {
          seen[k] = *q;
          offer<S>(ndp, php, m, *q);
        }
      }
      if (b != 0) break;
    }
  }
}

// Grasshopper: the square right behind the first hurdle.
template <int S>
void gen_g_hop(node* ndp, phase* php, move* m) {
  for (std::uint8_t* const* ray = paths<S>(m); *ray; ++ray) {
    const std::uint8_t* r = *ray;
    const int h = first_hurdle(php, r, 0);
    if (h >= 0 && r[h + 1] != END && landable<S>(php->board[r[h + 1]])) offer<S>(ndp, php, m, r[h + 1]);
  }
}

// Kangaroo: the square right behind the second hurdle.
template <int S>
void gen_jump_hop(node* ndp, phase* php, move* m) {
  for (std::uint8_t* const* ray = paths<S>(m); *ray; ++ray) {
    const std::uint8_t* r = *ray;
    const int h1 = first_hurdle(php, r, 0);
    if (h1 < 0) continue;
    const int h2 = first_hurdle(php, r, h1 + 1);
    if (h2 >= 0 && r[h2 + 1] != END && landable<S>(php->board[r[h2 + 1]])) offer<S>(ndp, php, m, r[h2 + 1]);
  }
}

// Dolphin: the Grasshopper's hops, then the Kangaroo's.
template <int S>
void gen_double_hop(node* ndp, phase* php, move* m) {
  gen_g_hop<S>(ndp, php, m);
  gen_jump_hop<S>(ndp, php, m);
}

// Lion hopper, RoseLion: beyond the first hurdle every empty square, and the first man
// there when it can be taken.
template <int S>
void gen_jump(node* ndp, phase* php, move* m) {
  for (std::uint8_t* const* ray = paths<S>(m); *ray; ++ray) {
    const std::uint8_t* r = *ray;
    const int h = first_hurdle(php, r, 0);
    if (h < 0) continue;
    for (int k = h + 1; r[k] != END; ++k) {
      const std::uint8_t b = php->board[r[k]];
      if (b == PC_PIT) continue;
      if (landable<S>(b)) offer<S>(ndp, php, m, r[k]);
      if (b != 0) break;
    }
  }
}

// Pao, Vao, Leo: quiet moves up to the screen, a capture of the first man beyond it.
template <int S>
void gen_pao_jump(node* ndp, phase* php, move* m) {
  for (std::uint8_t* const* ray = paths<S>(m); *ray; ++ray) {
    const std::uint8_t* r = *ray;
    int i = 0;
    for (; r[i] != END && passable(php->board[r[i]]); ++i) {
      if (php->board[r[i]] == 0) offer<S>(ndp, php, m, r[i]);
    }
    if (r[i] == END || !hurdle(php->board[r[i]])) continue;
    const int k = next_occupied(php, r, i + 1);
    if (k >= 0 && capturable<S>(php->board[r[k]])) offer<S>(ndp, php, m, r[k]);
  }
}

// Locust: only captures, hopping over the first man onto the empty square behind it.
template <int S>
void gen_locust_hop(node* ndp, phase* php, move* m) {
  if (php->flags & PF_NO_CAPTURE) return;
  for (std::uint8_t* const* ray = paths<S>(m); *ray; ++ray) {
    const std::uint8_t* r = *ray;
    int i = 0;
    while (r[i] != END && passable(php->board[r[i]])) ++i;
    if (r[i] != END) locust_capture<S>(ndp, php, m, r, i);
  }
}

// Siren, Triton, Nereid: quiet moves as a rider, captures as a Locust.
template <int S>
void gen_pao_locust_hop(node* ndp, phase* php, move* m) {
  const bool captures = !(php->flags & PF_NO_CAPTURE);
  for (std::uint8_t* const* ray = paths<S>(m); *ray; ++ray) {
    const std::uint8_t* r = *ray;
    int i = 0;
    for (; r[i] != END && passable(php->board[r[i]]); ++i) {
      if (php->board[r[i]] == 0) offer<S>(ndp, php, m, r[i]);
    }
    if (r[i] != END && captures) locust_capture<S>(ndp, php, m, r, i);
  }
}

// Hamster, Moose, Eagle, Sparrow: deflected at the first hurdle onto its one or two
// landing squares (the Hamster's may be the origin); each destination once.
template <int S>
void gen_bent_hop(node* ndp, phase* php, move* m) {
  std::uint8_t** const landings = aux_lists<S>(m);
  if (!landings) return;
  const int from = m->from;
  std::uint8_t seen[16];
  for (std::uint8_t& s : seen) s = NOP;
  auto once = [&](int sq) {
    const int k = offered_slot(seen, 16, sq);
    TOVU_CHECK(k < 16);
    if (seen[k] != NOP) return;
    seen[k] = static_cast<std::uint8_t>(sq);
    offer<S>(ndp, php, m, sq);
  };
  for (std::uint8_t* const* ray = paths<S>(m); *ray; ++ray) {
    const std::uint8_t* r = *ray;
    const int h = first_hurdle(php, r, 0);
    if (h < 0) continue;
    const std::uint8_t* t = landings[r[h]];
    if (!t || t[0] == END) continue;
    if (t[0] == from || landable<S>(php->board[t[0]])) once(t[0]);
    if (t[1] != END && landable<S>(php->board[t[1]])) once(t[1]);
  }
}

// Equihopper, Non-stop Equihopper: over a man or Pyramid to the mirror square. The
// Equihopper also needs the squares between on a straight line empty or pits.
template <int S>
void gen_equi_hop(node* ndp, phase* php, move* m) {
  const bool path_checked = (PIECE(m->kind).move_type & MT_EQUIHOPPER) != 0;
  std::uint8_t* const* const lists = paths<S>(m);
  equi_landings(php, lists, aux_lists<S>(m), path_checked, [&](int t, const std::uint8_t*) {
    if (landable<S>(php->board[t])) offer<S>(ndp, php, m, t);
    return false;
  });
}

}  // namespace

#define TOVU_GEN_PAIR(name)                                                                 \
  void hi_##name(node* ndp, phase* php, move* mvp) { name<0>(ndp, php, mvp); }             \
  void yo_##name(node* ndp, phase* php, move* mvp) { name<1>(ndp, php, mvp); }

TOVU_GEN_PAIR(gen_leap)
TOVU_GEN_PAIR(gen_lion_leap)
TOVU_GEN_PAIR(gen_stepped_leap)
TOVU_GEN_PAIR(gen_mao_leap)
TOVU_GEN_PAIR(gen_ride)
TOVU_GEN_PAIR(gen_rose_ride)
TOVU_GEN_PAIR(gen_g_hop)
TOVU_GEN_PAIR(gen_locust_hop)
TOVU_GEN_PAIR(gen_jump_hop)
TOVU_GEN_PAIR(gen_double_hop)
TOVU_GEN_PAIR(gen_bent_hop)
TOVU_GEN_PAIR(gen_pao_jump)
TOVU_GEN_PAIR(gen_jump)
TOVU_GEN_PAIR(gen_equi_hop)
TOVU_GEN_PAIR(gen_pao_locust_hop)

#undef TOVU_GEN_PAIR

}  // namespace tovu
