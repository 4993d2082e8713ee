// The program's notation: moves, retractions, counts, rule names and problem lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/position.h"

namespace tovu {

// Room for the largest count with its separators and terminator.
inline constexpr std::size_t COUNT_TEXT_SIZE = 32;

// A count held as millions and units below a million, in decimal with ',' every three
// digits from the right; `buffer` holds at least COUNT_TEXT_SIZE bytes.
char* format_count(long millions, long units, char* buffer);

// Room for any move or retraction text and its terminator.
inline constexpr std::size_t MOVE_TEXT_SIZE = 128;
// Room for a problem line, a position text or a rule name.
inline constexpr std::size_t PROBLEM_LINE_SIZE = 2048;
inline constexpr std::size_t RULE_NAME_SIZE = 512;

// The move that produced the position (`buffer`: MOVE_TEXT_SIZE bytes). Its length; 0 when
// the position has no move; -1 with "★手順データ異常発生..." when the move is corrupt.
int format_move(const phase* position, char* buffer);
// The same for a retraction of a retro search.
int format_retraction(const phase* position, char* buffer);

// The whole problem line, ended by a newline; the position part alone.
void format_problem_line(const phase* position, char* buffer, std::size_t size);
void format_position(const phase* position, char* buffer, std::size_t size);
// The long Japanese name of the rule and conditions; the short code.
void format_rule_name(char* buffer, std::size_t size);
void format_rule_abbrev(char* buffer, std::size_t size);
// For messages, the long name and the short code of the stipulation alone, and of the
// conditions in force among `conditions` (those the long name writes before the stipulation).
void format_stipulation(char* name, char* code, std::size_t size);
void format_conditions(std::uint64_t conditions, char* name, char* code, std::size_t size);

}  // namespace tovu
