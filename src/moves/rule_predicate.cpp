#include "moves/rule_predicate.h"

#include <cstdint>

#include "core/rule_words.h"
#include "moves/analyze.h"
#include "moves/handlers.h"
#include "pieces/piece.h"

namespace tovu {

namespace {

constexpr std::uint8_t END = 0xff;

bool holds_man(std::uint8_t b) { return (b & B_OWNER_MASK) != 0; }

bool indestructible(std::uint8_t b) { return holds_man(b) && (attr_of(b) & B_PA_INDESTRUCTIBLE); }

// The Imitator's ride path from `from` to `to` is free: empty squares, pits or the mover's
// vacated origin before it.
int imitator_ride_path(const phase* child, std::uint8_t*** rays, int from, int to, int origin) {
  if (!rays || !rays[from]) return 1;
  for (std::uint8_t** ray = rays[from]; *ray; ++ray) {
    for (const std::uint8_t* q = *ray; *q != END; ++q) {
      if (*q == to) return 0;
      const std::uint8_t b = child->board[*q];
      if (b != 0 && b != PC_PIT && *q != origin) break;
    }
  }
  return 1;
}

bool in_list(const std::uint8_t* list, int sq) {
  for (const std::uint8_t* q = list; q && *q != END; ++q) {
    if (*q == sq) return true;
  }
  return false;
}

}  // namespace

int neighbours_empty(const phase* position, int sq) {
  const int f = sq / 9, r = sq % 9;
  for (int df = -1; df <= 1; ++df) {
    for (int dr = -1; dr <= 1; ++dr) {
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
  const int landing = (cond_bits & COND_AC) && (mvp->flags & MV_REBIRTH) ? mvp->reborn : mvp->to;
  return neighbours_empty(child, landing);
}

int move_captures_imitator(const phase* parent, const move* mvp) {
  return role_pc.imitator_pc != 0xff && parent->imitator != NOP && parent->imitator == mvp->to ? 1 : 0;
}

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
  return !(mvp->flags & MV_PROMOTE) && !(last.flags & MV_PROMOTE) && mvp->pc == last.pc && mvp->from == last.to &&
                 mvp->to == last.from && last.cap == 0xff
             ? 1
             : 0;
}

int imitator_blocks_move(phase* parent, move* mvp, phase* child) {
  const bool hi_side = (parent->flags & PF_HI_SIDE) != 0;
  if (role_pc.imitator_pc != 0xff && parent->imitator != NOP) {
    const int old_sq = parent->imitator;
    const int f = old_sq / 9 + (mvp->to / 9 - mvp->from / 9);
    const int r = old_sq % 9 + (mvp->to % 9 - mvp->from % 9);
    if (f < 0 || f > 8 || r < 0 || r > 8) return 1;
    const int new_sq = f * 9 + r;
    child->imitator = static_cast<std::uint8_t>(new_sq);
    if (child->board[new_sq]) return 1;
    const int kind = mvp->kind & B_PC_MASK;
    const std::uint32_t mt = PIECE(kind).move_type;
    std::uint8_t** leaps = hi_side ? hi_leap_tbl[kind] : yo_leap_tbl[kind];
    const bool leaped = (mt & MT_LEAP) && leaps && in_list(leaps[old_sq], new_sq);
    if (!leaped) {
      if (mt & MT_RIDE) {
        if (imitator_ride_path(child, hi_side ? hi_ride_tbl[kind] : yo_ride_tbl[kind], old_sq, new_sq, mvp->from)) {
          return 1;
        }
      } else if (mt & (MT_SHAN | MT_MAO | MT_HAMSTER | MT_SPARROW | MT_EAGLE | MT_MOOSE)) {
        piece_handler_not_built(role_pc.imitator_pc);
      }
    }
  }
  if ((cond_bits & COND_KTA) && holds_man(parent->board[mvp->to]) &&
      (attr_of(parent->board[mvp->to]) & B_PA_ROYAL)) {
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
