#include "search/print.h"

#include "moves/handlers.h"

namespace tovu {

char work[WORK_TEXT_SIZE];
char* mate_text = nullptr;
std::size_t mate_text_size = 0;
phase last_mate_phase;
phase final_phase;
std::int32_t solutions = 0;
std::uint16_t loop_depth = 0;

void print_message(const char*, int, int, int) { handler_not_built("print_message"); }
void print_status_line(FILE*, int) { handler_not_built("print_status_line"); }
void format_solution(const phase*, FILE*) { handler_not_built("format_solution"); }
void print_found_solution(const phase*) { handler_not_built("print_found_solution"); }
void print_solution_both(const phase*) { handler_not_built("print_solution_both"); }
void record_found_mate(phase*) { handler_not_built("record_found_mate"); }
void print_mate_trace(const phase*) { handler_not_built("print_mate_trace"); }
void print_last_searched_sequence(int, FILE*) { handler_not_built("print_last_searched_sequence"); }
void print_final_result() { handler_not_built("print_final_result"); }
std::uint16_t find_loop_depth(node*) { handler_not_built("find_loop_depth"); }

}  // namespace tovu
