// Piece codes and the owner bits of a board byte.
#pragma once

#include <cstdint>

namespace tovu {

// Piece codes.
inline constexpr int PC_FU = 1;
inline constexpr int PC_KY = 2;
inline constexpr int PC_KE = 3;
inline constexpr int PC_GI = 4;
inline constexpr int PC_KI = 5;
inline constexpr int PC_KA = 6;
inline constexpr int PC_HI = 7;
inline constexpr int PC_F1 = 8;
inline constexpr int PC_F9 = 16;
inline constexpr int PC_OU = 17;
inline constexpr int PC_C1 = 18;
inline constexpr int PC_C4 = 21;
inline constexpr int PC_PRMD = 29;
inline constexpr int PC_ROCK = 30;
inline constexpr int PC_PIT = 31;
// From here on a code is its unpromoted code plus PC_PROMOTE: 33 is PC_FU (1) + 32, and 48 is
// PC_F9 (16) + 32.
inline constexpr int PC_TO = 33;
inline constexpr int PC_NG = 36;
inline constexpr int PC_UM = 38;
inline constexpr int PC_RY = 39;
inline constexpr int PC_P1 = 40;
inline constexpr int PC_P9 = 48;
inline constexpr int PIECE_CODES = 49;
// One past PC_C4, the highest code below this bound.
inline constexpr int HAND_CODES = 22;
// One past the last square index, as the 81 squares are numbered 0 to 80.
inline constexpr int NOP = 81;
// A board byte is a piece code in the low six bits plus an owner bit: PC_FU | B_HI is 0x81, and
// masking with 0x3f gives 1 again.
inline constexpr std::uint8_t B_PC_MASK = 0x3f;
inline constexpr std::uint8_t B_HI = 0x80;
inline constexpr std::uint8_t B_YO = 0x40;
inline constexpr std::uint8_t B_OWNER_MASK = 0xc0;
inline constexpr std::uint8_t PC_PROMOTE = 0x20;

}  // namespace tovu
