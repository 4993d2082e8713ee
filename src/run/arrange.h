// Reading and setting up one problem; the small text routines shared by the readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/position.h"
#include "pieces/piece.h"

namespace tovu {

inline constexpr std::size_t LINE_BUF_SIZE = 1024;

// The current input line.
extern char line_buf[LINE_BUF_SIZE];

// Reads the problem from `in`, validates and sets it up; 0, or -1 after its message.
int arrange_problem(FILE* in);

// Plies added to every per-ply work area beyond the longest search.
inline constexpr int PLY_SLACK = 30;

// The search root of the problem that was read and validated: work areas, memory budget,
// the root position with its keys, the rule hooks, the analysis and the start checks.
// 0, or -1 after its message.
int setup_problem();

// Everything a problem reads or changes back to the start-up state: pieces, rules,
// options, the reader's and the validation's values (tests and fuzzing).
void reset_problem_state();

// Upper-cases the single-byte letters of a line in place, except between double quotes.
void upcase_outside_quotes(char* line);

// A title between two BEL bytes, double quotes, 「」 or 『』 at the start of the text goes to
// `problem_title`; returns the rest, or null after refusing a title that does not fit.
char* parse_title(char* text);

// Advances over characters up to white space or the full-width space.
const char* skip_to_blank(const char* text);

// Writes the obstacle squares onto a position's board; empties every square holding `byte`.
void copy_special_squares(phase* position);
void clear_board_value(phase* position, std::uint8_t byte);

// One "MOVES=" or "MOVES+=" option: the upper-cased line and the same line as typed. 0, or -1
// after the message for more open plies than one "--N" may leave.
int parse_upstream_moves(char* line, const char* typed);

// Shows a problem-input error on stderr; with `pos` inside `line_buf`, also the line and a
// '*' under the offending column.
void show_input_error(const char* message, const char* pos);

// Two digits 1 to 9, file then rank, as a square index; the cursor passes them. NOP (and
// the cursor unmoved) when the text there is not two such digits.
std::uint8_t parse_square(const char*& cursor);
inline std::uint8_t parse_square(char*& cursor) {
  const char* p = cursor;
  std::uint8_t sq = parse_square(p);
  cursor += p - cursor;
  return sq;
}

// Skips ASCII white space and the full-width space.
const char* skip_blanks(const char* text);
inline char* skip_blanks(char* text) { return text + (skip_blanks(static_cast<const char*>(text)) - text); }

}  // namespace tovu
