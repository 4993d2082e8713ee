#include "run/tovu.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "editor/editor.h"
#include "moves/phase.h"
#include "platform/console.h"
#include "platform/encoding.h"
#include "platform/os.h"
#include "pieces/fp_catalog.h"
#include "pieces/move_table.h"
#include "run/arrange.h"
#include "run/batch.h"
#include "run/cmdline.h"
#include "run/env.h"
#include "run/option.h"
#include "search/resume.h"
#include "search/save.h"

namespace tovu {

char program_path[PROGRAM_PATH_SIZE];
char program_dir[PROGRAM_DIR_SIZE];
std::uint8_t run_state = RS_SOLVE;
std::int32_t replaced_std_pieces = 0;
std::uint8_t pause_at_exit = 0;
std::uint8_t pause_at_exit_saved = 0;
FILE* output_file = nullptr;
std::uint8_t out_problem_only = 0;
std::uint8_t out_problem_only_saved = 0;
long long search_start_time = 0;

namespace {

constexpr const char* version_text = TOVU_VERSION;
constexpr const char* notice_text = "フェアリー詰将棋解図プログラム";

void find_program_path() {
  program_path[0] = 0;
  program_dir[0] = 0;
  int r = module_file_name(program_path, sizeof program_path);
  if (r == -2) {
    std::fprintf(stderr, "%s: プログラムのパス名が長過ぎます（%zuバイトまで）...\n\n", program_name,
                 sizeof program_path - 1);
    exit_program(1);
  }
  if (r != 0) return;
  std::memcpy(program_dir, program_path, sizeof program_path);
  // '/' is never the second byte of a double-byte character, so a plain search serves.
  char* slash = std::strrchr(program_dir, '/');
  if (slash) {
    *slash = 0;
  } else {
    program_dir[0] = 0;
  }
}

void close_output_file(int code) {
  if (!output_file) return;
  if (out_problem_only != 2 && code != 1) std::fputs("以上\n\n", output_file);
  std::fclose(output_file);
  output_file = nullptr;
  if (out_problem_only == 2 && file_size(output_name) == 0) std::remove(output_name);
}

void wait_for_key() {
  std::fputs("何かキーを押してください...\n", stderr);
  drain_pending_keys();
  read_key();
}

}  // namespace

void init_builtin_tables() {
  init_root_template();
  init_fp_table();
  build_move_tables();
  init_fp_display();
}

int solve_loop() {
  std::fprintf(stderr, "%s: 解図はまだ組み込まれていません（/L0 で問題の読込みと検査のみ）...\n\n", program_name);
  return 1;
}

void (*exit_hook)(int code) = nullptr;

void exit_program(int code) {
  if (exit_hook) exit_hook(code);
  cursor_on_win32(console_out_handle);
  std::exit(code);
}

void internal_check_failed(const char* file, int line, const char* condition) {
  std::fflush(stdout);
  std::fprintf(stderr, "\n%s(%d): %s\n", file, line, condition);
  std::exit(255);
}

void fatal_memory_error(const char* area_name) {
  if (search_start_time > 0) std::fputs("\n\n", stderr);
  std::fprintf(stderr, "%s: %sメモリ割当てエラー...\n", program_name, area_name);
  on_interrupt(0);
  exit_program(9);  // the interrupt routine ends the process; this is not reached
}

void tovu_main(int argc, char** argv) {
  install_console_encoding();
  std::signal(SIGINT, SIG_IGN);
  init_console_win32();
  std::printf("%s %s - %s\n\n", program_name, version_text, notice_text);
  find_program_path();
  init_builtin_tables();

  int code = 0;
  FILE* problem = nullptr;
  if (read_env_file() != 0) {
    pause_at_exit = 0xff;
    code = 1;
  } else {
    replaced_std_pieces = 0;
    problem = parse_command_line(argc, argv);
    switch (run_state) {
      case RS_RESUME:
        std::atexit(reset_console_win32);
        if (resume_from_save_file() != 0) code = 1;
        break;
      case RS_EDITOR:
        editor_main();
      case RS_BATCH:
        batch_main(problem);
      default:
        std::atexit(reset_console_win32);
        if (arrange_problem(problem) != 0) code = 1;
        if (code == 0 && output_file) std::fflush(output_file);
        break;
    }
    if (problem) std::fclose(problem);
    if (code == 0 && sol_limit != 0) code = solve_loop();
  }
  close_output_file(code);
  if (pause_at_exit == 0xff) wait_for_key();
  exit_program(code);
}

}  // namespace tovu
