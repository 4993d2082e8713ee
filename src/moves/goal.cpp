/*
 * Judges whether a mated or stalemated position counts as a goal, from the global rule words and
 * the last move kept in the position. One test looks only at mate by a restricted drop; the fuller
 * one applies the square, depth, hand and man-count conditions first, then its own drop rule. The
 * latter may flag the last move even as it refuses.
 */
#include "moves/goal.h"

#include "core/rule_words.h"
#include "pieces/piece.h"

namespace tovu {

int pawn_drop_rule_ok(phase* position) {
  const move& m = position->mv;
  const bool drop = m.from == NOP;
  const bool no_drop_mate =
      drop && piece_records[m.pc & B_PC_MASK] &&
      (static_cast<std::uint32_t>(PIECE(m.pc & B_PC_MASK).attr) & B_PA_NO_DROP_MATE);
  // COND_F demands such a drop; COND_SF and COND_AF merely permit it here, and with none of the
  // three it is refused.
  if ((cond_bits & COND_F) && !no_drop_mate) return 0;
  if (cond_bits & (COND_SF | COND_AF | COND_F)) return 1;
  return no_drop_mate ? 0 : 1;
}

int count_owned_pieces(const phase* php, std::uint8_t mask) {
  int count = 0;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    // A man with both owner bits still counts once.
    if (php->board[sq] & mask & B_OWNER_MASK) ++count;
  }
  if (mask & B_HI) {
    for (int i = 0; i < HAND_CODES && hand_pcs[i] != 0xff; ++i) {
      if (hand_pcs[i] < HAND_KINDS) count += php->hi_hand[hand_pcs[i]];
    }
  }
  return count;
}

namespace {

bool drop_of_no_drop_mate_man(const move& m) {
  if (m.from != NOP) return false;
  const int pc = m.pc & B_PC_MASK;
  return piece_records[pc] && (static_cast<std::uint32_t>(PIECE(pc).attr) & B_PA_NO_DROP_MATE);
}

// The square holds a royal man of the side `owner`.
bool royal_of(const phase* position, int sq, std::uint8_t owner) {
  const std::uint8_t b = position->board[sq];
  const int pc = b & B_PC_MASK;
  return (b & owner) && piece_records[pc] && (static_cast<std::uint32_t>(PIECE(pc).attr) & B_PA_ROYAL);
}

}  // namespace

int goal_conditions_ok(phase* position) {
  if (cond_bits & COND_POS) {
    const bool yo_mated = (position->flags & PF_HI_MOVED) != 0;
    const std::uint8_t king = yo_mated ? position->yo_king : position->hi_king;
    const std::uint8_t owner = yo_mated ? B_YO : B_HI;
    for (int i = 0; i < 2; ++i) {
      const std::uint8_t sq = pos_kings[i];
      if (sq == NOP) continue;
      // Another royal man of the mated side on the square serves as well as the recorded king.
      if (sq >= BOARD_SQUARES || (king != sq && !royal_of(position, sq, owner))) return 0;
    }
  }
  if ((cond_bits & COND_JD) && position->depth != length) return 0;
  if (cond_bits & COND_NPL) {
    for (int k = 0; k < HAND_KINDS; ++k) {
      if (position->hi_hand[k] != root_template.hi_hand[k]) return 0;
    }
  }
  // Both owner bits include the attacker's hand: two board men and two in hand make 4 and fail.
  if ((cond_bits & COND_2P) && count_owned_pieces(position, B_OWNER_MASK) > 3) return 0;
  if (cond_bits & COND_AF) return 1;
  const bool drop_rules = (cond_bits & (COND_F | COND_SF)) != 0;
  if ((rule_kind & RK_STALEMATE_KINDS) && !drop_rules) return 1;
  if (position->depth == 0) return 0;
  const bool no_drop_mate_drop = drop_of_no_drop_mate_man(position->mv);
  // Under COND_F or COND_SF the last move must be such a drop; otherwise it must not be.
  if (drop_rules == no_drop_mate_drop) return 1;
  position->mv.flags2 |= MV2_SOLVED;
  return 0;
}

}  // namespace tovu
