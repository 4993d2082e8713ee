/*
 * Keeps the process-wide run state and the ways to end the program, from the orderly exit to the
 * failed internal check.
 */
#include "core/run_state.h"

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"

namespace tovu {

char program_path[PROGRAM_PATH_SIZE];
char program_dir[PROGRAM_DIR_SIZE];
std::uint8_t run_state = RS_SOLVE;
std::uint8_t resume_open = 0;
std::int32_t replaced_std_pieces = 0;
std::uint8_t pause_at_exit = 0;
std::uint8_t pause_at_exit_saved = 0;
FILE* output_file = nullptr;
std::uint8_t out_problem_only = 0;
std::uint8_t out_problem_only_saved = 0;
long long search_start_time = 0;

void (*exit_hook)(int code) = nullptr;

void exit_program(int code) {
  // Runs first, so a hook that throws skips both the cursor call and the exit.
  if (exit_hook) exit_hook(code);
  cursor_on_win32(console_out_handle);
  std::exit(code);
}

void report_output_write_error() {
  std::fflush(stdout);
  std::fprintf(stderr, "\n\n%s: 出力ファイル書込みエラー...\n\n", program_name);
}

void check_output_file() {
  // The flush catches a failure now; ferror catches an earlier one, as the stream's error flag
  // stays set.
  if (!output_file || (std::fflush(output_file) == 0 && !std::ferror(output_file))) return;
  report_output_write_error();
  exit_program(2);
}

void internal_check_failed(const char* file, int line, const char* condition) {
  std::fflush(stdout);
  std::fprintf(stderr, "\n%s(%d): %s\n", file, line, condition);
  // Goes past exit_program, so exit_hook is not called.
  std::exit(255);
}

}  // namespace tovu
