// The program's notation: counts (and, as they land, moves, rules and problem lines).
#pragma once

#include <cstddef>

namespace tovu {

// Room for the largest count with its separators and terminator.
inline constexpr std::size_t COUNT_TEXT_SIZE = 32;

// A count held as millions and units below a million, in decimal with ',' every three
// digits from the right; `buffer` holds at least COUNT_TEXT_SIZE bytes.
char* format_count(long millions, long units, char* buffer);

}  // namespace tovu
