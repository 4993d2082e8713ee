// The echo of the problem: header, options in problem-file form, fairy pieces, the board
// (alone or beside a final position) and the hands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/position.h"

namespace tovu {

// The whole echo; resume_flag 0xff when a save file was opened.
void print_problem_header(FILE* stream, std::uint8_t resume_flag);
// The option lines; returns how many lines were written.
int print_options_line(FILE* stream);
void print_problem_heading(FILE* stream);
void print_fairy_piece_list(FILE* stream);
// The board of `position`; with `final_position` the two-board form beside it.
void print_board(const phase* position, const phase* final_position, FILE* stream);
// "持駒：..." of `hand`, beside `second_hand` when not null; last 0xff ends with a blank line.
void print_hands(FILE* stream, const std::int16_t* hand, const std::int16_t* second_hand, std::uint8_t last);
// The MOVES= list: mode 0 for display, 1 in problem-file form.
void print_specified_moves(FILE* stream, int mode);
void print_option_l(FILE* stream);
void print_option_m(FILE* stream);
void print_option_e(FILE* stream);
void print_option_h(FILE* stream);
void print_option_x(FILE* stream);
void print_option_bm(FILE* stream);
// Appends the fixed table sizes and ",HAS" / ",YAS" to the text (of `size` bytes).
void append_hash_size_text(char* text, std::size_t size);

}  // namespace tovu
