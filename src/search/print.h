// What the solver prints about its results: messages, the status line, solutions, the
// trace marks of found mates, the last searched line and the verdict.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/line.h"
#include "core/node.h"
#include "core/position.h"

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
// The elapsed value of the last status line (or of the last call that printed none).
extern long long last_status_time;
// Set by the full-width searches: 0xff while a shortened forward probe runs; the current
// level of the breadth-first search.
extern std::uint8_t forward_probe;
extern std::uint16_t wfs_level;

// The one routine for progress and result messages (erase: erase the console first;
// timeq 1 or 9: a status line and a blank line before the text; to_file: also the file).
void print_message(const char* text, int erase, int timeq, int to_file);
// The status line without its newline; with min_interval >= 0 nothing is printed when
// fewer seconds than that passed since the previous call.
void print_status_line(FILE* stream, int min_interval);
// The status line of a search under way, which the next one replaces: on a terminal kept
// to one row, elsewhere ended with a newline.
void print_running_status_line(FILE* stream, int min_interval);
// The clock of the status line for `seconds` ("1:01:01  ", "1分  1秒  ", "59秒  ").
void format_status_clock(long long seconds, char* buffer, std::size_t size);
// Carries the millions of nodes_lo into nodes_hi.
void normalise_node_count();

// The solution ending in `final_position` (the line in path_phase[1..]) on the stream.
void format_solution(const phase* final_position, FILE* stream);
// A solution found by a full-width search; a post-processed df-pn line.
void print_found_solution(const phase* final_position);
void print_solution_both(const phase* final_position);
// A goal reached by the depth-first full-width search.
void record_found_mate(phase* position);
// Called by record_found_mate with the goal position (its line in path_phase[1..]) before
// it is printed; null in the program, set by tests that collect the recorded lines.
using goal_observer_fn = void (*)(const phase* goal);
extern goal_observer_fn goal_observer;
// The "*** 詰 ***" trace line of a proven node.
void print_mate_trace(const phase* position);
// The current line path_phase[1..] with the head of `type`.
void print_last_searched_sequence(int type, FILE* stream);
// The verdict, status line and end label after the last length.
void print_final_result();
// Devil kinds: the depth of the refutation (0xffff a repetition escape).
std::uint16_t find_loop_depth(node* ndp);

// Layout of a solution text: one blank between items; a new line before an item that
// would end beyond column 72, or before a ninth move of a line. The text also goes into
// `keep` (of `keep_size` bytes) while it fits, ending with " ..." when it did not.
inline constexpr int SOLUTION_COLUMNS = 72;
inline constexpr int SOLUTION_LINE_MOVES = 8;
struct solution_layout {
  FILE* stream;
  int column;  // bytes on the current line
  int moves;   // moves on the current line
  char* keep;
  std::size_t keep_size;
  std::size_t kept;
  bool keep_full;
};
void layout_begin(solution_layout& lay, FILE* stream, char* keep, std::size_t keep_size);
// A move, or the king square after the last one: counts towards the moves of a line.
void layout_move(solution_layout& lay, const char* text);
// The ending or the leftover material: breaks at the column limit only.
void layout_tail(solution_layout& lay, const char* text);
// The final newline.
void layout_end(solution_layout& lay);

// "まで ...手" of a line of n plies whose first `retractions` plies are retractions.
void format_solution_ending(int n, int retractions, char* buffer, std::size_t size);
// "(+55玉)" / "(+55王)" after the last move under Republican; empty when the king has no
// square.
void format_king_square(const phase* final_position, char* buffer, std::size_t size);
// "駒余り ..." of the attacker's hand in the final position; empty when nothing is held.
void format_leftover(const phase* final_position, char* buffer, std::size_t size);
// The end label of the verdict, with its newline.
const char* final_result_label();

}  // namespace tovu
