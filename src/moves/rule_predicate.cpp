/*
 * Tests one move against rule conditions, comparing the parent position with the child in which
 * the move is already played. The Imitator test computes the square the Imitator must reach,
 * stores it in the child, then hands over to one of two path tests that read it back from there,
 * so the store has to come first. Path squares are checked twice: on the child board for the
 * Imitator, and shifted onto the mover's own path on the parent board. Squares are numbered file *
 * 9 + rank.
 */
#include "moves/rule_predicate.h"

#include <cstdint>

#include "core/rule_words.h"
#include "moves/analyze.h"
#include "pieces/piece.h"

namespace tovu {

namespace {

constexpr std::uint8_t END = 0xff;

bool holds_man(std::uint8_t b) { return (b & B_OWNER_MASK) != 0; }

bool indestructible(std::uint8_t b) { return holds_man(b) && (attr_of(b) & B_PA_INDESTRUCTIBLE); }

// A null list counts as empty; otherwise END must close it.
bool in_list(const std::uint8_t* list, int sq) {
  for (const std::uint8_t* q = list; q && *q != END; ++q) {
    if (*q == sq) return true;
  }
  return false;
}

// The movements whose Imitator path is read from the man's ray or path lists. The
// validation refuses an Imitator with the Mao and the hoppers not served here.
constexpr std::uint32_t TABLE_PATH_KINDS = MT_SHAN | MT_RIDE | MT_GRASSHOPPER | MT_ROSE;

// A square the Imitator passes: empty, a pit, or the origin the mover has left.
bool imitator_free(const phase* child, int sq, int origin) {
  return sq == origin || passable(child->board[sq]);
}

// `sq` shifted by (df, dr); NOP off the board.
int shifted(int sq, int df, int dr) {
  // File and rank are bounded separately so that a shift cannot wrap: square 8 (file 0, rank 8)
  // moved by dr = 1 gives NOP, not 9.
  const int f = sq / 9 + df, r = sq % 9 + dr;
  return f >= 0 && f <= 8 && r >= 0 && r <= 8 ? f * 9 + r : NOP;
}

// The Imitator's square moved back onto the mover's: the shift from the Imitator's old
// square to the mover's origin.
struct back_shift {
  int df, dr;
  int operator()(int sq) const { return shifted(sq, df, dr); }
};

// With the mover from 40 (4, 4) and the Imitator on 22 (2, 4) the shift is (2, 0), so path square
// 23 of the Imitator maps to 41 of the mover.
back_shift to_mover(const phase* parent, const move* mvp) {
  return {mvp->from / 9 - parent->imitator / 9, mvp->from % 9 - parent->imitator % 9};
}

// Null when the kind has no table; otherwise a null-ended array of END-ended lists.
std::uint8_t* const* rays_of(bool hi_side, int kind, int sq) {
  std::uint8_t*** t = hi_side ? hi_ride_tbl[kind] : yo_ride_tbl[kind];
  return t ? t[sq] : nullptr;
}

// Indexed by origin, then by hurdle square; the entry lists the landing squares behind that
// hurdle.
std::uint8_t** const* aux_of(bool hi_side, int kind) { return hi_side ? hi_aux_tbl[kind] : yo_aux_tbl[kind]; }

// The bent hopper's ray from its origin through `t` meets its first man on `t`, and the
// hop over that man lands on the move's destination.
bool mover_hopped_over(const phase* parent, const move* mvp, bool hi_side, int t) {
  const int kind = mvp->kind & B_PC_MASK;
  std::uint8_t** const* aux = aux_of(hi_side, kind);
  std::uint8_t* const* rays = rays_of(hi_side, kind, mvp->from);
  if (t == NOP || !aux || !aux[mvp->from] || !rays) return false;
  for (; *rays; ++rays) {
    for (const std::uint8_t* q = *rays; *q != END; ++q) {
      if (*q == t) return hurdle(parent->board[t]) && in_list(aux[mvp->from][t], mvp->to);
      if (!passable(parent->board[*q])) break;
    }
  }
  return false;
}

}  // namespace

int neighbours_empty(const phase* position, int sq) {
  const int f = sq / 9, r = sq % 9;
  for (int df = -1; df <= 1; ++df) {
    for (int dr = -1; dr <= 1; ++dr) {
      // The edge tests keep squares 8 and 9, consecutive in number only, from counting as
      // neighbours; corner 0 looks at 1, 9 and 10.
      if ((df || dr) && f + df >= 0 && f + df <= 8 && r + dr >= 0 && r + dr <= 8 &&
          holds_man(position->board[(f + df) * 9 + r + dr])) {
        return 0;
      }
    }
  }
  return 1;
}

int koko_violation(const phase*, const move* mvp, const phase* child) {
  if (!(cond_bits & COND_KO)) return 0;
  // A capturer that is reborn ends on its rebirth square, so the neighbours are counted there.
  const int landing = (cond_bits & COND_AC) && (mvp->flags & MV_REBIRTH) ? mvp->reborn : mvp->to;
  return neighbours_empty(child, landing);
}

int move_captures_imitator(const phase* parent, const move* mvp) {
  return role_pc.imitator_pc != 0xff && parent->imitator != NOP && parent->imitator == mvp->to ? 1 : 0;
}

// Reads the parent's effect marks, so the parent must have been analysed before this call.
int rule_move_illegal(const phase* parent, const move* mvp) {
  const std::uint8_t target = parent->board[mvp->to];
  if (cond_bits & COND_LT) {
    if (holds_man(target) && (parent->effect[mvp->from] & EF_OBSERVED)) return 1;
  } else if (cond_bits & COND_PT) {
    if (holds_man(target) && !(parent->effect[mvp->from] & EF_OBSERVED)) return 1;
  }
  const move& last = parent->mv;
  if (!(cond_bits & COND_AIS)) {
    // An indestructible man is never taken, under Patrol and Lortap too.
    if (!(mvp->flags & MV_EXCHANGE) &&
        (indestructible(target) || (mvp->sq2 != NOP && indestructible(parent->board[mvp->sq2])))) {
      return 1;
    }
    if ((cond_bits & COND_MNC) && holds_man(target) && mvp->pc == last.pc) return 1;
    return 0;
  }
  if (holds_man(target) && (attr_of(target) & B_PA_ROYAL)) return 1;
  // Refuses moving the man just moved straight back: after 40 to 41, the reply 41 to 40 is illegal
  // unless either move promotes or the last one has a capture recorded.
  return !(mvp->flags & MV_PROMOTE) && !(last.flags & MV_PROMOTE) && mvp->pc == last.pc && mvp->from == last.to &&
                 mvp->to == last.from && last.cap == 0xff
             ? 1
             : 0;
}

int imitator_path_table(const phase* parent, const move* mvp, const phase* child) {
  const int kind = mvp->kind & B_PC_MASK;
  const int new_sq = child->imitator;
  std::uint8_t* const* lists = rays_of((parent->flags & PF_HI_SIDE) != 0, kind, parent->imitator);
  if (!lists) return 1;
  const bool hops = (PIECE(kind).move_type & MT_GRASSHOPPER) != 0;
  const back_shift back = to_mover(parent, mvp);
  for (; *lists; ++lists) {
    const std::uint8_t* q = *lists;
    int j = 0;
    while (q[j] != END && q[j] != new_sq) ++j;
    // The squares before q[j] that must be free; a Grasshopper's last one is its hurdle.
    const int open = hops ? j - 1 : j;
    // With the new square at j = 3, a Grasshopper needs q[0] and q[1] free and q[2] as hurdle; at
    // j = 0 it has no room for a hurdle and the list is skipped.
    if (q[j] == END || open < 0) continue;
    bool follows = true;
    // Several lists can reach the same square, so the mover's own route must be open along the
    // same list.
    for (int i = 0; follows && i < open; ++i) {
      const int m = back(q[i]);
      follows = imitator_free(child, q[i], mvp->from) && m != NOP && passable(parent->board[m]);
    }
    if (follows && hops) {
      const int m = back(q[open]);
      // The origin has been vacated, so it can never serve as the Imitator's hurdle.
      follows = q[open] != mvp->from && hurdle(child->board[q[open]]) && m != NOP && hurdle(parent->board[m]);
    }
    if (follows) return 0;
  }
  return 1;
}

int imitator_path_bent_hop(const phase* parent, const move* mvp, const phase* child) {
  const int kind = mvp->kind & B_PC_MASK;
  const bool hi_side = (parent->flags & PF_HI_SIDE) != 0;
  const int old_sq = parent->imitator, new_sq = child->imitator;
  std::uint8_t** const* aux = aux_of(hi_side, kind);
  std::uint8_t* const* rays = rays_of(hi_side, kind, old_sq);
  if (!aux || !aux[old_sq] || !rays) return 1;
  const back_shift back = to_mover(parent, mvp);
  for (; *rays; ++rays) {
    const std::uint8_t* q = *rays;
    while (*q != END && imitator_free(child, *q, mvp->from)) ++q;
    // Only the first square that is not free can be the hurdle of this ray.
    if (*q == END || !hurdle(child->board[*q]) || !in_list(aux[old_sq][*q], new_sq)) continue;
    if (mover_hopped_over(parent, mvp, hi_side, back(*q))) return 0;
  }
  return 1;
}

int imitator_blocks_move(phase* parent, move* mvp, phase* child) {
  const bool hi_side = (parent->flags & PF_HI_SIDE) != 0;
  if (role_pc.imitator_pc != 0xff && parent->imitator != NOP) {
    const int old_sq = parent->imitator;
    const int f = old_sq / 9 + (mvp->to / 9 - mvp->from / 9);
    const int r = old_sq % 9 + (mvp->to % 9 - mvp->from % 9);
    // Leaves the child's Imitator square unwritten when the shifted square is off the board.
    if (f < 0 || f > 8 || r < 0 || r > 8) return 1;
    const int new_sq = f * 9 + r;
    child->imitator = static_cast<std::uint8_t>(new_sq);
    if (child->board[new_sq]) return 1;
    const int kind = mvp->kind & B_PC_MASK;
    const std::uint32_t mt = PIECE(kind).move_type;
    std::uint8_t** leaps = hi_side ? hi_leap_tbl[kind] : yo_leap_tbl[kind];
    // A leap needs no free squares between, so a man that both leaps and rides skips the path
    // tests when a leap covers the shift.
    const bool leaped = (mt & MT_LEAP) && leaps && in_list(leaps[old_sq], new_sq);
    if (!leaped) {
      if (mt & TABLE_PATH_KINDS) {
        if (imitator_path_table(parent, mvp, child)) return 1;
      } else if (mt & MT_BENT_HOPPERS) {
        if (imitator_path_bent_hop(parent, mvp, child)) return 1;
      }
    }
  }
  if ((cond_bits & COND_KTA) && holds_man(parent->board[mvp->to]) &&
      (attr_of(parent->board[mvp->to]) & B_PA_ROYAL)) {
    // Tries the captured royal man's movement from the capture square on the child board, leap
    // first, then ride; only an answer of 1 counts as a continuation.
    move cand = no_move_template;
    cand.pc = mvp->pc;
    cand.kind = parent->board[mvp->to] & B_PC_MASK;
    cand.from = mvp->to;
    const piece& royal = PIECE(cand.kind);
    const bool goes_on = hi_side ? (royal.hi_make_leap(child, &cand) == 1 || royal.hi_make_ride(child, &cand) == 1)
                                 : (royal.yo_make_leap(child, &cand) == 1 || royal.yo_make_ride(child, &cand) == 1);
    if (!goes_on) return 1;
  }
  return 0;
}

}  // namespace tovu
