// The transformation conditions: the file neighbours a man borrows its movement from. The
// kind maps themselves are declared in moves/handlers.h (xform_kinds_annan, ...), the
// lender marks of a checker in moves/analyze.h.
#pragma once

#include <array>
#include <cstdint>

#include "core/piece_codes.h"
#include "core/position.h"

namespace tovu {

// The next square of the same file towards rank 1 (up) and towards rank 9 (down); NOP at
// the edge of the board and for NOP itself.
using square_table = std::array<std::uint8_t, BOARD_SQUARES + 1>;

inline constexpr square_table lend_tbl_up = [] {
  square_table t{};
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) t[sq] = static_cast<std::uint8_t>(sq % 9 > 0 ? sq - 1 : NOP);
  t[NOP] = NOP;
  return t;
}();

inline constexpr square_table lend_tbl_down = [] {
  square_table t{};
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) t[sq] = static_cast<std::uint8_t>(sq % 9 < 8 ? sq + 1 : NOP);
  t[NOP] = NOP;
  return t;
}();

}  // namespace tovu
