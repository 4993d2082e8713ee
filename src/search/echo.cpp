#include "search/echo.h"

#include "moves/handlers.h"

namespace tovu {

void print_problem_header(FILE*, std::uint8_t) { handler_not_built("print_problem_header"); }
int print_options_line(FILE*) { handler_not_built("print_options_line"); }
void print_problem_heading(FILE*) { handler_not_built("print_problem_heading"); }
void print_fairy_piece_list(FILE*) { handler_not_built("print_fairy_piece_list"); }
void print_board(const phase*, const phase*, FILE*) { handler_not_built("print_board"); }
void print_hands(FILE*, const std::int16_t*, const std::int16_t*, std::uint8_t) { handler_not_built("print_hands"); }
void print_specified_moves(FILE*, int) { handler_not_built("print_specified_moves"); }
void print_option_l(FILE*) { handler_not_built("print_option_l"); }
void print_option_m(FILE*) { handler_not_built("print_option_m"); }
void print_option_e(FILE*) { handler_not_built("print_option_e"); }
void print_option_h(FILE*) { handler_not_built("print_option_h"); }
void print_option_x(FILE*) { handler_not_built("print_option_x"); }
void print_option_bm(FILE*) { handler_not_built("print_option_bm"); }
void append_hash_size_text(char*, std::size_t) { handler_not_built("append_hash_size_text"); }

}  // namespace tovu
