// Position and move records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/piece_codes.h"

namespace tovu {

inline constexpr int BOARD_SQUARES = 81;
inline constexpr int HAND_KINDS = HAND_CODES;


constexpr std::uint8_t make_square(int file, int rank) {
  return static_cast<std::uint8_t>((file - 1) * 9 + (rank - 1));
}
constexpr int square_file(int sq) { return sq / 9 + 1; }
constexpr int square_rank(int sq) { return sq % 9 + 1; }

// The promotion zone of a side (0 the attacker, 1 the defender): rank index 0..2 for the
// attacker, 6..8 for the defender. False for a square off the board (NOP among them).
constexpr bool in_promotion_zone(int side, int sq) {
  if (sq < 0 || sq >= BOARD_SQUARES) return false;
  return side == 0 ? sq % 9 <= 2 : sq % 9 >= 6;
}

// Move flags.
inline constexpr std::uint8_t MV_PROMOTE = 0x80;
inline constexpr std::uint8_t MV_RECAPTURE = 0x40;
inline constexpr std::uint8_t MV_OTHER_SIDE = 0x10;
inline constexpr std::uint8_t MV_REBIRTH = 0x08;
inline constexpr std::uint8_t MV_UPSTREAM = 0x04;
inline constexpr std::uint8_t MV_EXCHANGE = 0x02;
inline constexpr std::uint8_t MV_RECOLOUR = 0x01;
inline constexpr std::uint8_t MV2_GOAL = 0x80;
inline constexpr std::uint8_t MV2_SOLVED = 0x40;
inline constexpr std::uint8_t MV2_ALT = 0x20;

// The move that produced a position: twelve bytes.
struct move {
  std::uint8_t pc;       // code placed on the destination (unpromoted when the move promotes)
  std::uint8_t kind;     // code whose movement was used
  std::uint8_t from;     // NOP for a drop
  std::uint8_t to;
  std::uint8_t reborn;   // rebirth square of the capture, NOP when none
  std::uint8_t sq2;      // second captured square, NOP when none
  std::uint8_t reborn2;  // rebirth square of the second capture
  std::uint8_t cap;      // captured code, 0xff when none
  std::uint8_t cap2;     // second captured code, 0xff when none
  std::uint8_t flags;
  std::uint8_t flags2;
  std::uint8_t extra;
};
static_assert(sizeof(move) == 12);

inline constexpr move no_move_template{0xff, 0xff, NOP, NOP, NOP, NOP, NOP, 0xff, 0xff, 0, 0, 0};

// Position flags.
inline constexpr std::uint8_t PF_RETRO = 0x80;
inline constexpr std::uint8_t PF_HI_MOVED = 0x40;
inline constexpr std::uint8_t PF_HI_SIDE = 0x20;
inline constexpr std::uint8_t PF_SYMMETRIC = 0x10;
inline constexpr std::uint8_t PF_PATH_END = 0x08;
inline constexpr std::uint8_t PF_ISARDAM = 0x04;
// A child made without its analysis: its effect map and check state hold only the marks of
// the check test on the defender's king, hi_men is not made (the search makes the position
// again when it enters it).
inline constexpr std::uint8_t PF_UNANALYSED = 0x02;
inline constexpr std::uint8_t PF_NO_CAPTURE = 0x01;

// Check state.
inline constexpr std::uint8_t CS_YO_CHECKED = 0x80;
inline constexpr std::uint8_t CS_HI_CHECKED = 0x40;
inline constexpr std::uint8_t CS_CONTACT = 0x20;
inline constexpr std::uint8_t CS_BLOCKABLE = 0x10;

// One position of a line.
struct phase {
  phase* next;  // free-list link of the pool
  std::uint64_t board_key;
  std::uint32_t hand_key;
  std::uint16_t depth;
  std::int16_t hi_hand[HAND_KINDS];
  std::int16_t yo_hand[HAND_KINDS];
  std::uint8_t board[BOARD_SQUARES];
  // Everything above is copied from the parent by a make-move; the rest is written afresh.
  move mv;  // the move that produced this position
  std::uint8_t flags;
  std::uint8_t check_state;
  std::uint8_t hi_king;
  std::uint8_t yo_king;
  std::uint8_t imitator;
  std::int16_t nchild;
  std::uint8_t effect[BOARD_SQUARES];
  std::uint8_t eff_kind[BOARD_SQUARES];
  // The attacker's non-royal men counted by the analysis that accepted the position.
  std::uint8_t hi_men;
};
static_assert(sizeof(phase) == 376);
inline constexpr std::size_t PHASE_COPY_SIZE = offsetof(phase, mv);

// The empty problem: empty board, the defender holding the full set.
extern phase root_template;

// Empties root_template; the piece registrations then give the defender the full set.
void init_root_template();

}  // namespace tovu
