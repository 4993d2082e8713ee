// What the solver prints about its results: messages, the status line, solutions, the
// trace marks of found mates, the last searched line and the verdict.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "moves/phase.h"
#include "search/node.h"

namespace tovu {

inline constexpr std::size_t WORK_TEXT_SIZE = 4096;

// The message work buffer; a message printed with a status line is never this buffer.
extern char work[WORK_TEXT_SIZE];
// The text of the current solution and its size (set up per problem).
extern char* mate_text;
extern std::size_t mate_text_size;
// The final position of the last printed solution, and of the solution being printed.
extern phase last_mate_phase;
extern phase final_phase;
extern std::int32_t solutions;
// Devil verdict: 0 unset, 0xffff repetition escape, else a depth.
extern std::uint16_t loop_depth;

// The one routine for progress and result messages (erase: erase the console first;
// timeq 1 or 9: a status line and a blank line before the text; to_file: also the file).
void print_message(const char* text, int erase, int timeq, int to_file);
// The status line without its newline; with min_interval >= 0 nothing is printed when
// fewer seconds than that passed since the previous call.
void print_status_line(FILE* stream, int min_interval);

// The solution ending in `final_position` (the line in path_phase[1..]) on the stream.
void format_solution(const phase* final_position, FILE* stream);
// A solution found by a full-width search; a post-processed df-pn line.
void print_found_solution(const phase* final_position);
void print_solution_both(const phase* final_position);
// A goal reached by the depth-first full-width search.
void record_found_mate(phase* position);
// The "*** 詰 ***" trace line of a proven node.
void print_mate_trace(const phase* position);
// The current line path_phase[1..] with the head of `type`.
void print_last_searched_sequence(int type, FILE* stream);
// The verdict, status line and end label after the last length.
void print_final_result();
// Devil kinds: the depth of the refutation (0xffff a repetition escape).
std::uint16_t find_loop_depth(node* ndp);

}  // namespace tovu
