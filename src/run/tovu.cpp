/*
 * Runs the program from start-up to exit: it prepares the console and the built-in tables, reads
 * the environment file and the command line, then branches on run_state. A problem that was set up
 * or resumed goes to solve_loop, which picks a root driver for the current length and searches
 * from ndp_root, and for a range repeats this with longer lengths until a solution or the upper
 * bound. The steps share globals such as length, elapsed and the node counters, so a new length
 * has to reset what the last one left. The exit code passes through close_output_file, which can
 * turn it into 2.
 */
#include "core/line.h"
#include "core/option_words.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "run/arrange.h"
#include "run/cmdline.h"
#include "run/env.h"
#include "run/tovu.h"
#include "run/validate.h"
#include "search/pool.h"
#include "search/services.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "core/position.h"
#include "editor/editor.h"  // upward: without a problem file the start-up hands over to the editor
#include "moves/handlers.h"
#include "moves/legality.h"
#include "moves/notation.h"
#include "pieces/fp_catalog.h"
#include "pieces/move_table.h"
#include "platform/console.h"
#include "platform/encoding.h"
#include "platform/os.h"
#include "run/batch.h"
#include "search/dfpn_numbers.h"
#include "search/dfpns_sub.h"
#include "search/child_prune.h"
#include "search/echo.h"
#include "search/escape_table.h"
#include "search/help_search.h"
#include "search/node_hash.h"
#include "search/print.h"
#include "search/resume.h"
#include "search/save.h"

namespace tovu {


namespace {

constexpr const char* version_text = TOVU_VERSION;
constexpr const char* notice_text = "フェアリー詰将棋解図プログラム";

// Derives program_dir by cutting program_path at its last slash: "/opt/x/tovu" gives "/opt/x". An
// overlong path ends the program; after another failure program_dir stays empty and the run goes
// on.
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
  // Copies the whole buffer of program_path, so program_dir must be at least as large.
  std::memcpy(program_dir, program_path, sizeof program_path);
  // '/' is never the second byte of a double-byte character, so a plain search serves.
  char* slash = std::strrchr(program_dir, '/');
  if (slash) {
    *slash = 0;
  } else {
    program_dir[0] = 0;
  }
}

// The exit code after the close: 2 when a write to the file failed, now or before.
int close_output_file(int code) {
  if (!output_file) return code;
  // The closing line is left out after code 1 and when out_problem_only is 2. In that mode the
  // file may stay empty, and it is then removed below, once it is closed.
  if (out_problem_only != 2 && code != 1) std::fputs("以上\n\n", output_file);
  // The error flag of a stream is sticky, so ferror also catches a failure of an earlier write.
  // Flush and close are separate statements, so the file is closed even when the flush failed.
  const bool written = std::fflush(output_file) == 0 && !std::ferror(output_file);
  const bool closed = std::fclose(output_file) == 0;
  output_file = nullptr;
  if (out_problem_only == 2 && file_size(output_name) == 0) std::remove(output_name);
  if (written && closed) return code;
  report_output_write_error();
  return 2;
}

// Keys typed before the prompt are dropped first; otherwise one of them would end the wait at
// once.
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

namespace {

using root_search = int (*)(node* root);

// Root drivers of the kinds whose searches come later: they name the stipulation.
#define TOVU_ROOT_NOT_BUILT(n) \
  int n(node*) { handler_not_built(0); }
// The generated bodies have no return statement, so they depend on handler_not_built not coming
// back.
TOVU_ROOT_NOT_BUILT(hi_root_devil)
TOVU_ROOT_NOT_BUILT(yo_root_devil)
TOVU_ROOT_NOT_BUILT(hi_root_devil_self)
TOVU_ROOT_NOT_BUILT(yo_root_devil_self)
TOVU_ROOT_NOT_BUILT(hi_root_series_self)
TOVU_ROOT_NOT_BUILT(yo_root_series_help)
TOVU_ROOT_NOT_BUILT(hi_root_series)
TOVU_ROOT_NOT_BUILT(hi_root_retro)
TOVU_ROOT_NOT_BUILT(yo_root_retro)
#undef TOVU_ROOT_NOT_BUILT

// The root search of the current length.
root_search choose_root_search() {
  // The masks are tested from top to bottom and the first match wins, so the order matters where
  // masks overlap. Both halves fall back to the help search.
  const std::uint32_t t = rule_kind;
  const int n = length;
  // With the attacker to move in the diagram the defender makes the first retraction.
  if (t & RK_RETRO_KINDS) return attacker_moves_first(t, n) ? yo_root_retro : hi_root_retro;
  // Who moves first depends on the length as well as the kind, so the choice is made anew for each
  // length of a range.
  if (attacker_moves_first(t, n)) {
    if (t & RK_DIRECT) return hi_root_direct;
    if (t & RK_SELF) return hi_root_self;
    if (t & RK_DEVIL_MATE_KINDS) return hi_root_devil;
    if (t & RK_DEVIL_SELF_KINDS) return hi_root_devil_self;
    if (t & RK_HELP_SELF_ROOT_KINDS) return hi_root_help_self;
    if (t & RK_SER_SELF_KINDS) return hi_root_series_self;
    if (t & RK_SER_MATE_KINDS) return hi_root_series;
    return hi_root_help;
  }
  if (t & RK_DIRECT) return yo_root_direct;
  if (t & RK_SELF) return yo_root_self;
  if (t & RK_DEVIL_MATE_KINDS) return yo_root_devil;
  if (t & RK_DEVIL_SELF_KINDS) return yo_root_devil_self;
  if (t & RK_HELP_SELF_KINDS) return yo_root_help_self;
  if (t & RK_SER_HELP_KINDS) return yo_root_series_help;
  return yo_root_help;
}

void print_range_header() {
  if (output_file && !out_problem_only) std::fprintf(output_file, "%d手検索\n\n", length);
  clear_line_win32(console_out_handle);
  std::printf("%d手検索\n\n", length);
}

// The next length of a df-pn range starts from a fresh root: the tree and every table
// entry of the previous length (their disproofs depend on it) are dropped.
void reset_dfpn_root() {
  // Other kinds keep their root as it is. The subtree is freed before its link is cleared, and the
  // root leaves the hash while NF_HASHED is still set, before its flags are zeroed below.
  if (!(rule_kind & RK_DFPN_KINDS)) return;
  free_subtree(ndp_root->next);
  ndp_root->next = nullptr;
  sweep_free_hashed();
  sweep_free_backup();
  if (ndp_root->flags & NF_HASHED) node_hash_unlink(ndp_root);
  clear_node_tables();
  // Proof and disproof numbers of 1 are the df-pn start values of a node that has not been
  // expanded.
  ndp_root->PR_NO = 1;
  ndp_root->DP_NO = 1;
  ndp_root->steps = STEPS_UNKNOWN;
  ndp_root->flags = 0;
  ndp_root->rep = 0;
}

// Counts are held as millions in `hi` and the rest in `lo`. Adding 200000 to a `lo` of 900000
// gives 1100000, so `hi` grows by one and `lo` becomes 100000.
void add_counts(std::uint32_t& hi, std::uint32_t& lo, std::uint32_t add_hi, std::uint32_t add_lo) {
  lo += add_lo;
  hi += add_hi + lo / 1000000;
  lo %= 1000000;
}

void print_memory_use() {
  char count[COUNT_TEXT_SIZE];
  char mb[COUNT_TEXT_SIZE];
  // Rounds up to whole MiB, so a single byte already shows as 1 and only zero shows as 0.
  const auto mib = [](std::uint64_t bytes) { return static_cast<long>((bytes + (1u << 20) - 1) >> 20); };
  std::printf("【メモリ使用状況】\n");
  const std::uint64_t nodes = static_cast<std::uint64_t>(node_blocks) * NODE_BLOCK_NODES;
  const std::uint64_t phases = static_cast<std::uint64_t>(phase_blocks) * PHASE_BLOCK_PHASES;
  std::printf("ノードデータ：%s", format_count(static_cast<long>(nodes / 1000000), static_cast<long>(nodes % 1000000), count));
  std::printf("（%sMB）\n", format_count(0, mib(nodes * sizeof(node)), mb));
  std::printf("　局面データ：%s", format_count(static_cast<long>(phases / 1000000), static_cast<long>(phases % 1000000), count));
  std::printf("（%sMB）\n", format_count(0, mib(phases * sizeof(phase)), mb));
  // The two escape tables are reported only for searches that are neither df-pn nor run with
  // OPT_WFS. Entry or bucket counts below zero are shown as zero.
  if (!(rule_kind & RK_DFPN_KINDS) && !(options & OPT_WFS)) {
    const auto table = [&](const char* heading, std::int64_t entries, std::int32_t buckets) {
      const std::uint64_t n = entries > 0 ? static_cast<std::uint64_t>(entries) : 0;
      const std::uint64_t heads = buckets > 0 ? static_cast<std::uint64_t>(buckets) : 0;
      std::printf(heading, format_count(static_cast<long>(n / 1000000), static_cast<long>(n % 1000000), count));
      std::printf("（%sMB）", format_count(0, mib(n * sizeof(escape_entry)), mb));
      std::printf("／ヘッダ：0x%x", static_cast<unsigned>(heads));
      std::printf("（%sMB）\n", format_count(0, mib(heads * sizeof(escape_entry*)), mb));
    };
    table("攻方逃れ局面データ：%s", mhe_entries, mhe_buckets);
    table("受方逃れ局面データ：%s", mye_entries, mye_buckets);
  }
  std::printf("\n");
}

void print_hint_effects() {
  // One of these four hints, or verbosity 9 and up, opens the section. Inside it, each counter is
  // still printed only when its own hint is on.
  constexpr std::uint32_t shown = HINT_HMPC | HINT_HMPC2 | HINT_DSQC | HINT_HHPC;
  if (!(hints & shown) && verbosity < 9) return;
  char count[COUNT_TEXT_SIZE];
  std::printf("【ヒント効果】\n");
  if (hints & HINT_HMPC) std::printf("/HHMPC=%d\nHMPC不詰判定回数：%s\n", hmpc, format_count(0, hmpc_cuts, count));
  if (hints & HINT_HMPC2) std::printf("/HHMPC2=%d\nHMPC2不詰判定回数：%s\n", hmpc2, format_count(0, hmpc2_cuts, count));
  if (hints & HINT_HPC) std::printf("/HHPC=%d\nHPC不詰判定回数：%s\n", hpc, format_count(0, hpc_cuts, count));
  if (hints & HINT_DSQC) {
    std::printf("/HDSQC=%d,DSQC_TD=%d\nDSQC不詰判定回数：%s\n", dsqc, dsqc_td, format_count(0, dsqc_cuts, count));
  }
  if (hints & HINT_HHPC) std::printf("/HHHPC\nHHPC不詰判定回数：%s\n", format_count(0, hhpc_cuts, count));
  if (hints & HINT_YHPC) std::printf("/HYHPC\nYHPC打切り判定回数：%s\n", format_count(0, yhpc_cuts, count));
  std::printf("\n");
}

}  // namespace

void poll_interrupt_keys() {
  // An interrupt already flagged is handled before the keyboard is read. Keys 3 and 17 are the
  // control codes of ^C and ^Q and reach on_interrupt as 2 and 3.
  if (interrupt_requested) on_interrupt(2);
  while (key_pending()) {
    const int key = read_key();
    if (key == 3 || key == 17) {
      std::fputs(key == 3 ? "^C\n" : "^Q\n", stderr);
      drain_pending_keys();
      on_interrupt(key == 3 ? 2 : 3);
    }
    // A failed read ends the loop, which could otherwise spin while a key is still reported as
    // pending.
    if (key < 0) break;
  }
}

int solve_loop() {
  cursor_off_win32(console_out_handle);
  phase* root = path_phase[0];
  // Kept from before the first search so that the root can be put back to it for every further
  // length.
  const std::uint8_t root_flags = root->flags;
  const bool range = range_hi > 0 && trace_depth == 0;
  // A range starts at its first length; the problem was read with its last.
  if (range_hi > 0) length = decl_length;
  if (range) print_range_header();
  std::uint32_t total_hi = 0;
  std::uint32_t total_lo = 0;
  for (;;) {
    const long long now = monotonic_seconds();
    // Back-dating the start by the time already used makes `elapsed` run on across the lengths of
    // a range instead of starting again at zero.
    search_start_time = now - elapsed;
    if (!(trace_depth > 0 && !output_file)) print_running_status_line(stdout, -1);
    install_interrupt_handler();
    // A resumed search keeps the node count it came with.
    if (!resume_open) nodes_lo = 0;
    choose_root_search()(ndp_root);
    elapsed = monotonic_seconds() - search_start_time;
    ignore_interrupt();
    // A solution ends the range early; without a range, or in a trace, there is just one pass.
    if (solutions > 0 || range_hi == 0 || trace_depth > 0) break;

    print_status_line(stdout, -1);
    std::printf("\n\n");
    if (output_file && !out_problem_only) {
      print_status_line(output_file, -1);
      std::fprintf(output_file, "\n\n");
      check_output_file();
    }
    add_counts(total_hi, total_lo, nodes_hi, nodes_lo);
    // A step of 2 keeps the side that moves first. From 1 to a range_hi of 7 the lengths are 1, 3,
    // 5 and 7; after 7 the next would be 9, so the loop ends.
    const int step = (rule_kind & RK_SER_STEP1_KINDS) ? 1 : 2;
    if (length + step > range_hi) {
      // When the range is used up, the final report shows the sum over its lengths, not the count
      // of the last one.
      nodes_hi = total_hi;
      nodes_lo = total_lo;
      break;
    }
    poll_interrupt_keys();
    length = static_cast<std::uint16_t>(length + step);
    decl_length = length;
    // The display times move up to the current `elapsed`, which is not reset, while the counters
    // and the progress marks start over.
    last_display = last_status_time = elapsed;
    nodes_lo = nodes_hi = 0;
    progress_step = next_progress = 100000;
    path_move[1] = no_move_template;
    root->flags = root_flags;
    root->check_state = 0;
    reset_dfpn_root();
    if (range) print_range_header();
  }
  // Makes the reported count at least 1. The call below adds nothing; it only carries a `nodes_lo`
  // of a million or more into `nodes_hi`.
  if (nodes_lo == 0 && nodes_hi == 0) nodes_lo = 1;
  add_counts(nodes_hi, nodes_lo, 0, 0);

  if (trace_depth > 0) {
    if (!output_file) std::printf("\n");
    print_status_line(stdout, -1);
    std::printf("  トレース終了\n\n");
    if (output_file) {
      if (!out_problem_only) std::fprintf(output_file, "\n");
      print_status_line(output_file, -1);
      std::fprintf(output_file, "  トレース終了\n\n");
      check_output_file();
      clear_line_win32(console_out_handle);
    }
  } else {
    print_final_result();
  }
  print_memory_use();
  print_hint_effects();
  search_start_time = 0;
  return 0;
}

void tovu_main(int argc, char** argv) {
  install_console_encoding();
  // ^C is ignored during the set-up; solve_loop installs the real handler around each search and
  // ignores the signal again afterwards.
  std::signal(SIGINT, SIG_IGN);
  init_console_win32();
  std::printf("%s %s - %s\n\n", program_name, version_text, notice_text);
  find_program_path();
  init_builtin_tables();

  int code = 0;
  FILE* problem = nullptr;
  if (read_env_file() != 0) {
    // Forces the wait for a key at the end, so the message can be read before the console closes.
    pause_at_exit = 0xff;
    code = 1;
  } else {
    replaced_std_pieces = 0;
    convert_typed_arguments(argc, argv);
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
        if (code == 0 && output_file && !out_problem_only) print_problem_header(output_file, 0);
        if (code == 0) check_output_file();
        break;
    }
    if (problem) std::fclose(problem);
    // A solution limit of 0 sets the problem up without searching it.
    if (code == 0 && sol_limit != 0) code = solve_loop();
  }
  code = close_output_file(code);
  if (pause_at_exit == 0xff) wait_for_key();
  exit_program(code);
}

}  // namespace tovu
