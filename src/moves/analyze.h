// Effect handlers of both sides: what one man's movement leaves in the position (checks,
// check lines, Madrasi paralysis, Patrol observation, Isardam violations), and the board
// walks they share with the check tests and the scans. The handlers themselves are
// declared in moves/handlers.h (hi_analyze_leap, ...); the sides in moves/side.h.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "moves/rule_hooks.h"
#include "moves/side.h"
#include "pieces/piece.h"

namespace tovu {

// Lender marks of a checker on `sq` under 対面, 背面 or ネコネコ鮮.
void hi_mark_lender_squares(phase* position, int sq);
void yo_mark_lender_squares(phase* position, int sq);

// Square classes of the board walks.
constexpr bool passable(std::uint8_t b) { return b == 0 || b == PC_PIT; }
constexpr bool hurdle(std::uint8_t b) { return (b & B_OWNER_MASK) != 0 || b == PC_PRMD; }

// Index of the first hurdle of a 0xff-ended ray from `i` on (empty squares and pits
// passed); -1 when a Rock or the end of the ray comes first.
inline int next_hurdle(const phase* p, const std::uint8_t* ray, int i) {
  for (; ray[i] != 0xff; ++i) {
    const std::uint8_t b = p->board[ray[i]];
    if (passable(b)) continue;
    return hurdle(b) ? i : -1;
  }
  return -1;
}

// Index of the first square from `i` on that is neither empty nor a pit; -1 at the end of
// the ray.
inline int next_occupied(const phase* p, const std::uint8_t* ray, int i) {
  while (ray[i] != 0xff && passable(p->board[ray[i]])) ++i;
  return ray[i] == 0xff ? -1 : i;
}

// The Equihopper's landings from its lists (landings, the landings on a line, the squares
// between for each of those) and its hurdle squares: visit(t, between) for every landing
// whose hurdle square holds a hurdle and, for the stopping Equihopper on a line, whose
// squares between are free; `between` is null off a line. True as soon as a visit does.
template <typename Visit>
bool equi_landings(const phase* p, std::uint8_t* const* lists, std::uint8_t* const* hurdles, bool path_checked,
                   Visit visit) {
  if (!lists || !lists[0] || !hurdles || !hurdles[0]) return false;
  const std::uint8_t* targets = lists[0];
  const std::uint8_t* line_targets = lists[1];
  int j = 0;  // the next line landing, in step with the landings
  for (int i = 0; targets[i] != 0xff; ++i) {
    const int t = targets[i];
    const std::uint8_t* between = nullptr;
    if (line_targets && line_targets[j] != 0xff && line_targets[j] == t) between = lists[2 + j++];
    if (!hurdle(p->board[hurdles[0][i]])) continue;
    if (path_checked && between) {
      bool open = true;
      for (const std::uint8_t* q = between; open && *q != 0xff; ++q) open = passable(p->board[*q]);
      if (!open) continue;
    }
    if (visit(t, between)) return true;
  }
  return false;
}
inline bool royal_code(int pc) { return (static_cast<std::uint32_t>(PIECE(pc).attr) & B_PA_ROYAL) != 0; }

// The defender's king square once its move `m` (a board move or a drop) made `after` from a
// position whose defender king stood on `before`: the destination when a royal man of the
// defender's moved there.
inline int yo_king_after(int before, const move& m, const phase* after) {
  if (m.from != NOP && m.to < BOARD_SQUARES && (after->board[m.to] & B_YO) &&
      royal_code(after->board[m.to] & B_PC_MASK)) {
    return m.to;
  }
  return before;
}

// True while every man in play has the plain movement handlers, the default scans are
// bound and each side has one legal royal man at most: a check then only ends when a royal
// man moves, a man is captured or a ranging check is blocked (set by set_rule_hooks).
extern bool plain_check_rules;

// Under those rules with no condition and plain make-moves, in a position without an
// attacker's royal man: the check test on the defender's king alone decides a move, the
// defender's mate test reads only the marks of that test, and the attacker's generation
// reads no analysis. The directmate search then leaves the rest of its children's analysis
// out, and that of the attacker's positions it enters.
extern bool lazy_child_analysis;

// Under those rules, a defender's board move that cannot answer the check the defender is
// in: no royal man moves, nothing is captured and no check line is blocked. The validation
// would refuse it; it is left out before it is made. Drops have their own tests.
inline bool move_leaves_check(const phase* p, int from, int to) {
  return plain_check_rules && (p->check_state & CS_YO_CHECKED) && from < BOARD_SQUARES && to < BOARD_SQUARES &&
         !(p->board[to] & B_HI) && !(p->effect[to] & EF_YO_CHECK_LINE) && !royal_code(p->board[from] & B_PC_MASK);
}

}  // namespace tovu
