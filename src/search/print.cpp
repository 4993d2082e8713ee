/*
 * Turns the state of a search into text for the console and the optional output file: status line,
 * solutions, trace lines, the last searched sequence and the closing verdict. A solution is read
 * ply by ply from path_phase, so that line must be in place up to the depth of the final position
 * before it is printed. Move texts pass through a solution_layout, which breaks the rows and sends
 * the same characters to the stream and to an optional memory copy. A found mate is counted first
 * and then shown either as a trace line or as a full solution block. Printing a status line is not
 * free of side effects: it carries the node counter over and moves the time of the last status.
 */
#include "core/line.h"
#include "search/print.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/option_words.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "core/text.h"
#include "moves/legality.h"
#include "moves/make_move.h"
#include "moves/notation.h"
#include "moves/scan.h"
#include "pieces/piece.h"
#include "platform/console.h"
#include "platform/os.h"
#include "search/echo.h"
#include "search/extract.h"
#include "search/pool.h"
#include "search/post.h"
#include "search/services.h"

namespace tovu {

char work[WORK_TEXT_SIZE];
// While this is null, solutions go to the streams alone. Otherwise each printed solution
// overwrites the text of the one before.
char* mate_text = nullptr;
std::size_t mate_text_size = 0;
phase last_mate_phase;
phase final_phase;
std::int32_t solutions = 0;
std::uint16_t loop_depth = 0;
// On the scale of elapsed, that is, seconds since the search start, not a clock time.
long long last_status_time = 0;
std::uint8_t forward_probe = 0;
std::uint16_t wfs_level = 0;

namespace {

constexpr std::uint32_t MILLION = 1000000;
constexpr std::uint32_t ESCAPE_TABLE_OPTIONS = 0x40000000;

char problem_line_text[PROBLEM_LINE_SIZE];

// A 64-bit count with thousands separators.
char* format_count64(std::uint64_t value, char* buffer) {
  // format_count takes the millions and the remainder apart: 12345678 goes in as 12 and 345678.
  return format_count(static_cast<long>(value / MILLION), static_cast<long>(value % MILLION), buffer);
}

// The node count is kept in two words, nodes_hi counting millions. The sum is right whether or not
// nodes_lo has been carried over yet.
std::uint64_t searched_positions() {
  return static_cast<std::uint64_t>(nodes_hi) * MILLION + nodes_lo;
}

// The searched positions as a percentage of `sum` (0 for an empty sum).
double share_of(std::uint64_t sum) {
  return sum == 0 ? 0.0 : 100.0 * static_cast<double>(searched_positions()) / static_cast<double>(sum);
}

// Means the standard output stream even when it is redirected; whether a terminal is behind it is
// asked separately with console_is_terminal.
bool is_console(FILE* stream) { return stream == stdout; }

void check_stream(FILE* stream) {
  // The flush comes first because a buffered write can fail only when it reaches the device;
  // without it ferror could miss the error. A failure ends the program with exit code 2.
  std::fflush(stream);
  if (std::ferror(stream)) {
    report_output_write_error();
    exit_program(2);
  }
}

// The position at ply k of the current line, or null beyond it.
const phase* line_position(int k) {
  // Callers may ask one ply past the line, so out-of-range indexes give null, as does a line array
  // that is not allocated.
  if (path_phase == nullptr || k < 0 || k >= path_size) return nullptr;
  return path_phase[k];
}

// The plies of the current line: up to the first missing position or the end mark.
int current_line_plies(int limit) {
  // Counts from ply 1, since ply 0 is the starting position and has no move. If ply 4 is the first
  // one missing or marked PF_PATH_END, k stops at 4 and the result is 3.
  int k = 1;
  while (k <= limit) {
    const phase* php = line_position(k);
    if (php == nullptr || (php->flags & PF_PATH_END)) break;
    ++k;
  }
  return k - 1;
}

// Leading retractions of the line path_phase[1..n].
int leading_retractions(int n) {
  // The run must start at ply 1; a PF_RETRO position after a forward move is not counted. Rules
  // outside RK_RETRO_KINDS give 0 without a look at the line.
  if (!(rule_kind & RK_RETRO_KINDS)) return 0;
  int r = 0;
  while (r < n) {
    const phase* php = line_position(r + 1);
    if (php == nullptr || !(php->flags & PF_RETRO)) break;
    ++r;
  }
  return r;
}

// Text of the move that produced `position`, without its 同 mark when asked.
int move_text(const phase* position, char* buffer, bool retraction, bool drop_same_square) {
  int len;
  if (drop_same_square && (position->mv.flags & MV_RECAPTURE)) {
    // The mark is cleared in a copy, because the position belongs to the current line and must
    // keep its flag.
    phase copy = *position;
    copy.mv.flags &= static_cast<std::uint8_t>(~MV_RECAPTURE);
    len = retraction ? format_retraction(&copy, buffer) : format_move(&copy, buffer);
  } else {
    len = retraction ? format_retraction(position, buffer) : format_move(position, buffer);
  }
  // The buffer must hold at least MOVE_TEXT_SIZE bytes, also when the caller passes an address
  // inside a larger one.
  buffer[MOVE_TEXT_SIZE - 1] = 0;
  return len;
}

void write_trace_line(const char* text) {
  // An open output file takes the trace instead of the console, not in addition to it.
  if (output_file) {
    std::fputs(text, output_file);
    check_stream(output_file);
  } else {
    clear_line_win32(console_out_handle);
    std::fputs(text, stdout);
  }
}

// A trace line "NN: text" of ply `ply` at indent 2 x `level` blanks.
void format_trace_line(int level, int ply, const char* text, char* buffer, std::size_t size) {
  // Level 0 needs its own format: "%*c" with width 0 would still print one blank.
  if (level == 0) {
    std::snprintf(buffer, size, "%2d: %s\n", ply, text);
  } else {
    std::snprintf(buffer, size, "%*c%2d: %s\n", 2 * level, ' ', ply, text);
  }
}

// The result is used as a divisor for the indent level, so it must never be 0.
int trace_columns() { return trace_width > 0 ? trace_width : 1; }

// Appends to the memory copy under the invariant that, after an ordinary append, 6 bytes are still
// spare: " ...", the newline and the null. Text that would eat into them is replaced by the mark,
// and keep_full then drops everything later, so the copy ends at a whole piece of text.
void keep_text(solution_layout& lay, const char* text, std::size_t len) {
  if (lay.keep == nullptr || lay.keep_full) return;
  constexpr std::size_t RESERVE = sizeof " ...\n";
  if (lay.kept + len + RESERVE > lay.keep_size) {
    std::memcpy(lay.keep + lay.kept, " ...", 4);
    lay.kept += 4;
    lay.keep[lay.kept] = 0;
    lay.keep_full = true;
    return;
  }
  std::memcpy(lay.keep + lay.kept, text, len);
  lay.kept += len;
  lay.keep[lay.kept] = 0;
}

// Puts one piece of text on the current row, or on a new one when it does not fit. The blank
// before it counts: at column 70 a text of 5 needs 76 columns. Tail texts (breaks_as_move false)
// ignore the limit on moves per row, so an ending can stay beside the last move. An empty text
// leaves no gap.
void layout_put(solution_layout& lay, const char* text, bool breaks_as_move) {
  const int len = static_cast<int>(std::strlen(text));
  if (len == 0) return;
  if (lay.column > 0) {
    const bool full = lay.column + 1 + len > SOLUTION_COLUMNS || (breaks_as_move && lay.moves >= SOLUTION_LINE_MOVES);
    const char* gap = full ? "\n" : " ";
    std::fputs(gap, lay.stream);
    keep_text(lay, gap, 1);
    if (full) {
      lay.column = 0;
      lay.moves = 0;
    } else {
      lay.column += 1;
    }
  }
  std::fputs(text, lay.stream);
  keep_text(lay, text, static_cast<std::size_t>(len));
  lay.column += len;
  if (breaks_as_move) ++lay.moves;
}

// The devil verdict walk: path_node[depth] holds the line down to the node.
void loop_depth_visit(node* ndp) {
  const int d = ndp->depth;
  if (path_node == nullptr || d >= path_size) return;
  // Entries above the node were stored on the way down, so from a root at depth 0 path_node[0..d]
  // is the path to this node.
  path_node[d] = ndp;
  // Both bits are required; a node with only one of them is passed through to its children.
  constexpr std::uint16_t decided = NF_DISPROVEN | NF_SETTLED;
  if ((ndp->flags & decided) == decided) {
    // With a repetition limit set, the loop is read from the node itself: NF_LOOP counts only on a
    // node without a further sibling. Without a limit, the loop is looked for on the path by
    // comparing keys.
    if (rep_limit != INT32_MAX) {
      loop_depth = (ndp->flags & NF_LOOP) && ndp->sibling == nullptr ? 0xffff : static_cast<std::uint16_t>(d);
    } else {
      loop_depth = static_cast<std::uint16_t>(d);
      // Steps of two plies keep the same side to move, and both board and hand keys must match.
      // For d = 6 the plies compared are 4, 2 and 0.
      for (int k = d - 2; k >= 0; k -= 2) {
        const node* earlier = path_node[k];
        if (earlier && earlier->board_key == ndp->board_key && earlier->hand_key == ndp->hand_key) {
          loop_depth = 0xffff;
          break;
        }
      }
    }
  }
  // A nonzero loop_depth ends the whole walk, so the first decided node in child order that gives
  // one settles the verdict.
  for (node* child = ndp->next; child && loop_depth == 0; child = child->sibling) loop_depth_visit(child);
}

// The verdict line when nothing was found, or null.
const char* no_solution_verdict() {
  // After a failed recovery the absence of solutions proves nothing, so no verdict is given; the
  // label reports the failure instead.
  if (solutions != 0 || post_unrecovered == 0xff) return nullptr;
  if (!(rule_kind & RK_DEVIL_KINDS) || ndp_root == nullptr) return "不詰\n\n";
  const std::uint16_t depth = find_loop_depth(ndp_root);
  // The order matters: 0xffff marks a loop and is not a ply, so it is tested before the depth is
  // compared with length. A depth equal to length means the line was followed to the last ply
  // allowed.
  if (depth == 0xffff) return "不詰（千日手逃れ）\n\n";
  if (depth == length) return "不詰（手数不足）\n\n";
  return "不詰\n\n";
}

void print_result_block(FILE* stream, const char* verdict, const char* label) {
  if (verdict) std::fputs(verdict, stream);
  // A problem of length 0 gets at most the verdict, with no status line or label.
  if (length == 0) return;
  print_status_line(stream, -1);
  std::fputs("  ", stream);
  std::fputs(label, stream);
  if (verbosity > 8) {
    char a[COUNT_TEXT_SIZE], b[COUNT_TEXT_SIZE], c[COUNT_TEXT_SIZE];
    const std::uint64_t makes = search_makes + test_makes;
    std::fprintf(stream, "\n  生成手数 節＋葉：%s+%s=%s(%4.1f%%)\n", format_count64(search_makes, a),
                 format_count64(test_makes, b), format_count64(makes, c), share_of(makes));
    // The scan counters can be negative here; they are taken as 0, since the conversion to
    // unsigned would make them huge.
    const std::uint64_t nodes_scans = analysis_scan_count > 0 ? static_cast<std::uint64_t>(analysis_scan_count) : 0;
    const std::uint64_t leaf_scans = check_scan_count > 0 ? static_cast<std::uint64_t>(check_scan_count) : 0;
    const std::uint64_t scans = nodes_scans + leaf_scans;
    std::fprintf(stream, "生成局面数 節＋葉：%s+%s=%s(%4.1f%%)\n", format_count64(nodes_scans, a),
                 format_count64(leaf_scans, b), format_count64(scans, c), share_of(scans));
  }
  std::fputs("\n", stream);
}

}  // namespace

void print_message(const char* text, int erase, int timeq, int to_file) {
  TOVU_CHECK(timeq == 0 || text != work);
  if (erase == 1 && timeq == 0) {
    erase_eos_win32(console_out_handle);
    // The time modes differ between the two outputs: 1 puts a status line before the text on both,
    // 9 on the console only.
    std::fputs(text, stdout);
  } else if (timeq == 1 || timeq == 9) {
    print_status_line(stdout, -1);
    std::fputs("\n\n", stdout);
    std::fputs(text, stdout);
  } else {
    std::fputs(text, stdout);
  }
  if (to_file == 1 && output_file && out_problem_only == 0) {
    if (timeq == 1) {
      print_status_line(output_file, -1);
      std::fputs("\n\n", output_file);
    }
    std::fputs(text, output_file);
  }
}

void format_status_clock(long long seconds, char* buffer, std::size_t size) {
  if (seconds < 0) seconds = 0;
  const long long h = seconds / 3600;
  // The minutes are what remains after the full hours: 3725 seconds give h = 1, m = 62 - 60 = 2, s
  // = 5, shown as "1:02:05".
  const int m = static_cast<int>(seconds / 60 - 60 * h);
  const int s = static_cast<int>(seconds % 60);
  if (h > 0) {
    std::snprintf(buffer, size, "%lld:%02d:%02d  ", h, m, s);
  } else if (m > 0) {
    std::snprintf(buffer, size, "%d分 %2d秒  ", m, s);
  } else {
    std::snprintf(buffer, size, "%d秒  ", s);
  }
}

void normalise_node_count() {
  if (nodes_lo <= MILLION - 1) return;
  // Only whole millions are moved: nodes_lo = 2500000 gives carried = 2000000, adds 2 to nodes_hi
  // and leaves 500000. The quotient must be taken before nodes_lo is reduced.
  const std::uint32_t carried = nodes_lo / MILLION * MILLION;
  nodes_hi += nodes_lo / MILLION;
  nodes_lo -= carried;
  // The df-pn searches tick by their own call counter.
  if (!(rule_kind & RK_DFPN_KINDS)) next_progress = next_progress >= carried ? next_progress - carried : 0;
}

namespace {

constexpr std::size_t STATUS_TEXT_SIZE = 192;

// The text of the status line; false when min_interval asks for none yet.
bool format_status_line(int min_interval, char* text, std::size_t size) {
  // A negative interval skips both the clock update and the wait, so the line shows elapsed as it
  // was last set.
  if (min_interval >= 0) {
    if (search_start_time != 0) elapsed = monotonic_seconds() - search_start_time;
    if (elapsed - last_status_time < min_interval) {
      last_status_time = elapsed;
      return false;
    }
  }
  char clock[48];
  format_status_clock(elapsed, clock, sizeof clock);
  normalise_node_count();
  char count[COUNT_TEXT_SIZE];
  format_count(static_cast<long>(nodes_hi), static_cast<long>(nodes_lo), count);
  const bool dfpn = (rule_kind & RK_DFPN_KINDS) != 0;
  const bool wfs = (options & OPT_WFS) != 0;
  int n;
  if (run_state == RS_SEARCH && wfs) {
    n = std::snprintf(text, size, "解析時間：%s解析局面数：%s  解析深度：%d", clock, count, static_cast<int>(wfs_level));
  } else if (dfpn) {
    n = std::snprintf(text, size, "解析時間：%s展開局面数：%s  検出解数：%d", clock, count, static_cast<int>(solutions));
  } else {
    n = std::snprintf(text, size, "解析時間：%s解析局面数：%s  検出解数：%d", clock, count, static_cast<int>(solutions));
  }
  // snprintf returns the length it wanted, so n below size proves that the first part was not cut
  // and that text + n lies inside the buffer.
  if (run_state != RS_SOLVE && run_state != RS_EDITOR && n >= 0 && static_cast<std::size_t>(n) < size) {
    const bool pools_only = dfpn || wfs;
    if (pools_only || (mhe_fixed == 0 && mye_fixed == 0)) {
      std::uint64_t bytes = pool_bytes(node_blocks, phase_blocks);
      if (!pools_only) {
        // Negative table sizes count as 0. Buckets are charged 8 bytes and entries 24.
        const auto nonneg = [](long long v) { return v > 0 ? static_cast<std::uint64_t>(v) : 0; };
        bytes += (nonneg(mhe_buckets) + nonneg(mye_buckets)) * 8 + (nonneg(mhe_entries) + nonneg(mye_entries)) * 24;
      }
      char mib[COUNT_TEXT_SIZE];
      // Rounded up to whole units of 2^20 bytes: 1048576 bytes show as 1, 1048577 as 2.
      std::snprintf(text + n, size - static_cast<std::size_t>(n), "  %sMB", format_count64((bytes + 0xfffff) >> 20, mib));
    }
  }
  last_status_time = elapsed;
  return true;
}

}  // namespace

void print_status_line(FILE* stream, int min_interval) {
  char text[STATUS_TEXT_SIZE];
  if (!format_status_line(min_interval, text, sizeof text)) return;
  if (is_console(stream)) erase_eos_win32(console_out_handle);
  std::fputs(text, stream);
}

void print_running_status_line(FILE* stream, int min_interval) {
  char text[STATUS_TEXT_SIZE];
  if (!format_status_line(min_interval, text, sizeof text)) return;
  if (!is_console(stream)) {
    std::fputs(text, stream);
    return;
  }
  erase_eos_win32(console_out_handle);
  if (!console_is_terminal(console_out_handle)) {
    std::fputs(text, stream);
    std::fputs("\n", stream);
    return;
  }
  // Kept to one row: the next one is written over it from the start of the row.
  const int columns = console_columns(console_out_handle);
  // One column is left free so that the cursor does not wrap to the next row. A reported width of
  // 0 or 1 is no usable limit, and the text is written whole.
  const std::size_t n = columns > 1 ? sjis_fitting_length(text, columns - 1) : std::strlen(text);
  std::fwrite(text, 1, n, stream);
}

void layout_begin(solution_layout& lay, FILE* stream, char* keep, std::size_t keep_size) {
  lay.stream = stream;
  lay.column = 0;
  lay.moves = 0;
  // Too small a buffer is treated as none: keep_text relies on room for the cut mark, the newline
  // and the null, 6 bytes together.
  lay.keep = keep_size >= 8 ? keep : nullptr;
  lay.keep_size = keep_size;
  lay.kept = 0;
  lay.keep_full = false;
  if (lay.keep) lay.keep[0] = 0;
}

void layout_move(solution_layout& lay, const char* text) { layout_put(lay, text, true); }
void layout_tail(solution_layout& lay, const char* text) { layout_put(lay, text, false); }

void layout_end(solution_layout& lay) {
  std::fputs("\n", lay.stream);
  if (lay.keep) {
    // Two bytes, the newline and its null; keep_text left room for them even when the copy was
    // cut.
    std::memcpy(lay.keep + lay.kept, "\n", 2);
    lay.kept += 1;
  }
}

// The total n includes the retractions. With n = 7 and 2 retractions the text is "まで -2+5手"; with
// a plus-one rule and n = 8 it is "まで 7+1手".
void format_solution_ending(int n, int retractions, char* buffer, std::size_t size) {
  char a[COUNT_TEXT_SIZE], b[COUNT_TEXT_SIZE];
  if (rule_kind & RK_RETRO_KINDS) {
    std::snprintf(buffer, size, "まで -%s+%s手", format_count(0, retractions, a), format_count(0, n - retractions, b));
  } else if (rule_kind & RK_SER_PLUS_ONE_KINDS) {
    std::snprintf(buffer, size, "まで %s+1手", format_count(0, n - 1, a));
  } else {
    std::snprintf(buffer, size, "まで %s手", format_count(0, n, a));
  }
}

void format_king_square(const phase* final_position, char* buffer, std::size_t size) {
  const bool defender = (rule_kind & RK_HELP_MATE_KINDS) != 0;
  // The mated king depends on the rule: yo_king for the help-mate kinds, hi_king otherwise. A
  // square off the board gives an empty text, which the layout skips.
  const int sq = defender ? final_position->yo_king : final_position->hi_king;
  if (sq < 0 || sq >= BOARD_SQUARES) {
    buffer[0] = 0;
    return;
  }
  // File and rank are shown as two digits: file 5, rank 1 gives 51.
  std::snprintf(buffer, size, defender ? "(+%d玉)" : "(+%d王)", square_file(sq) * 10 + square_rank(sq));
}

void format_leftover(const phase* final_position, char* buffer, std::size_t size) {
  buffer[0] = 0;
  std::size_t used = 0;
  bool any = false;
  for (int i = 0; hand_order[i] != 0xff; ++i) {
    const int pc = hand_order[i];
    if (pc >= HAND_KINDS || piece_records[pc] == nullptr || piece_cell[pc] == nullptr) continue;
    const std::uint32_t attr = static_cast<std::uint32_t>(PIECE(pc).attr);
    if (!(attr & B_PA_DEFINED) || !(attr & B_PA_HAND)) continue;
    const int count = final_position->hi_hand[pc];
    if (count <= 0) continue;
    // The heading waits for the first piece in hand, so an empty hand leaves the buffer empty.
    if (!any) {
      used = static_cast<std::size_t>(std::snprintf(buffer, size, "駒余り "));
      any = true;
    }
    // used grows by the length snprintf wanted and may pass size when the text is cut; going on
    // would make size - used wrap around.
    if (used >= size) break;
    const int w = count > 1 ? std::snprintf(buffer + used, size - used, "%s%d", piece_cell[pc], count)
                            : std::snprintf(buffer + used, size - used, "%s", piece_cell[pc]);
    if (w < 0) break;
    used += static_cast<std::size_t>(w);
  }
  if (used >= size) buffer[size - 1] = 0;
}

void format_solution(const phase* final_position, FILE* stream) {
  const bool console = is_console(stream);
  const bool blank_after = console || out_problem_only == 0;
  const int n = final_position->depth;
  // A mate without moves has no line to lay out. The text is copied to mate_text only if it fits
  // whole.
  if (n == 0) {
    std::fputs("0手\n", stream);
    if (mate_text && mate_text_size >= sizeof "0手\n") std::memcpy(mate_text, "0手\n", sizeof "0手\n");
    if (blank_after) std::fputs("\n", stream);
    check_stream(stream);
    return;
  }
  TOVU_CHECK(path_phase != nullptr && n < path_size);
  const int retractions = leading_retractions(n);

  if (no_board == 0 && (console || out_problem_only == 0)) {
    // The board shown is the one after the leading retractions, where forward play begins; without
    // retractions this is ply 0.
    const phase* start = line_position(retractions);
    print_board(start, final_position, stream);
    // Updated only together with a printed board, so it stays as it was under no_board or for a
    // problem-only file.
    last_mate_phase = *final_position;
  }

  const bool dfpn = (rule_kind & RK_DFPN_KINDS) != 0;
  // A line shorter than length counts as an early mate only while no cooks are counted; after
  // that, short lines are labelled as cooks. forward_probe overrides both.
  if ((n < length && cook_count == 0) || forward_probe == 0xff) {
    std::fputs("早詰\n", stream);
  } else if (cook_count > 0) {
    if (dfpn) {
      std::fputs(extra_cook_depth != 0 && n > decl_length ? "長手数余詰\n" : "余詰\n", stream);
    } else if (options & OPT_WFS) {
      std::fputs("途中分岐手順\n", stream);
    }
  }

  solution_layout lay;
  layout_begin(lay, stream, mate_text, mate_text_size);
  const bool retro = (rule_kind & RK_RETRO_KINDS) != 0;
  char text[MOVE_TEXT_SIZE + 8];
  for (int k = 1; k <= n; ++k) {
    const phase* php = line_position(k);
    TOVU_CHECK(php != nullptr);
    const bool retraction = (php->flags & PF_RETRO) != 0;
    std::size_t at = 0;
    // The separator stands before the first forward move: after 2 retractions that is ply 3, and
    // with none it is ply 1.
    if (retro && !retraction && (k == 1 || (line_position(k - 1)->flags & PF_RETRO))) {
      std::memcpy(text, "／ ", sizeof "／ ");
      // Without the null, so that the move text starts on it and the two join; the 8 extra bytes
      // of text make room for the prefix.
      at = sizeof "／ " - 1;
    }
    const int len = move_text(php, text + at, retraction, false);
    layout_move(lay, text);
    // A negative length ends the line after its text has been put out; the ending still follows
    // with the full n.
    if (len < 0) break;
  }
  char tail[PROBLEM_LINE_SIZE];
  if (!retro && !(rule_kind & RK_SER_PLUS_ONE_KINDS) && (cond_bits & COND_RP)) {
    format_king_square(final_position, tail, sizeof tail);
    layout_move(lay, tail);
  }
  format_solution_ending(n, retractions, tail, sizeof tail);
  layout_tail(lay, tail);
  if (!(rule_kind & RK_HELP_REP_KINDS)) {
    format_leftover(final_position, tail, sizeof tail);
    layout_tail(lay, tail);
  }
  layout_end(lay);
  if (blank_after) std::fputs("\n", stream);
  check_stream(stream);
}

void print_solution_both(const phase* final_position) {
  // Printing works from a copy in final_phase, which also stays available after the caller's
  // position changes.
  final_phase = *final_position;
  if (output_file) {
    if (out_problem_only) {
      format_problem_line(line_position(0), problem_line_text, sizeof problem_line_text);
      std::fputs(problem_line_text, output_file);
    }
    format_solution(&final_phase, output_file);
    std::fflush(output_file);
  }
  format_solution(&final_phase, stdout);
}

void print_found_solution(const phase* final_position) {
  if (search_start_time != 0) elapsed = monotonic_seconds() - search_start_time;
  final_phase = *final_position;
  // Interval 0 refreshes elapsed. The file line below uses -1, so both outputs carry the same
  // time.
  print_status_line(stdout, 0);
  std::fputs("\n\n", stdout);
  format_solution(&final_phase, stdout);
  if (output_file) {
    if (out_problem_only) {
      format_problem_line(line_position(0), problem_line_text, sizeof problem_line_text);
      std::fputs(problem_line_text, output_file);
    } else {
      print_status_line(output_file, -1);
      std::fputs("\n\n", output_file);
    }
    format_solution(&final_phase, output_file);
    std::fflush(output_file);
  }
  // Expects the solution to be counted already: with a limit of 10, the tenth one brings the
  // notice instead of a new running status line.
  if (solutions < sol_limit) {
    print_running_status_line(stdout, -1);
  } else {
    std::fputs("解数が指定された上限に達しました...\n\n", stderr);
  }
}

goal_observer_fn goal_observer = nullptr;

void record_found_mate(phase* position) {
  // Counted before anything is printed, because the status line shows the number and
  // print_found_solution compares it with the limit.
  ++solutions;
  if (goal_observer) goal_observer(position);
  position->mv.flags2 |= MV2_GOAL;
  if (trace_depth > 0) {
    const int w = trace_columns();
    const int p = position->depth;
    char line[MOVE_TEXT_SIZE + PROBLEM_LINE_SIZE];
    if (cond_bits & COND_RP) {
      char mv[MOVE_TEXT_SIZE];
      char king[32];
      char both[MOVE_TEXT_SIZE + 40];
      move_text(position, mv, (position->flags & PF_RETRO) != 0, false);
      format_king_square(position, king, sizeof king);
      // The second format avoids a trailing blank when there is no king square to show.
      std::snprintf(both, sizeof both, king[0] ? "%s %s" : "%s%s", mv, king);
      // The indent wraps at trace_columns(): with w = 8, ply 9 is at level 0 and the goal mark at
      // level 1 as ply 10. Adding w keeps the level from going negative at ply 0.
      format_trace_line((p - 1 + w) % w, p, both, line, sizeof line);
      write_trace_line(line);
    }
    const char* goal = (rule_kind & RK_STALEMATE_KINDS) ? "ステイルメイト" : (rule_kind & RK_HELP_REP_KINDS) ? "千日手" : "詰";
    char mark[64];
    std::snprintf(mark, sizeof mark, "*** %s ***", goal);
    format_trace_line(p % w, p + 1, mark, line, sizeof line);
    write_trace_line(line);
  } else {
    print_found_solution(position);
  }
  opt_xd = 0;
  if (options >= ESCAPE_TABLE_OPTIONS) {
    // Marks the line from the starting position on, as far as it is filled.
    for (int k = 0; k <= length; ++k) {
      phase* php = k < path_size && path_phase ? path_phase[k] : nullptr;
      if (php == nullptr || (php->flags & PF_PATH_END)) break;
      php->mv.flags2 |= MV2_SOLVED;
    }
  }
}

void print_mate_trace(const phase* position) {
  const int w = trace_columns();
  const int p = position->depth;
  char line[64];
  format_trace_line(p % w, p + 1, "*** 詰 ***", line, sizeof line);
  write_trace_line(line);
}

void print_last_searched_sequence(int type, FILE* stream) {
  const int plies = current_line_plies(length);
  const bool console = is_console(stream);
  int column = 0;
  if (type == 2) {
    std::fputs("最終検索手順：\n", stream);
  } else if (type == 3) {
    std::fputs("最終検索手順：", stream);
    // Here the heading shares the row with the moves, so its bytes count against the row limit.
    column = static_cast<int>(sizeof "最終検索手順：" - 1);
  } else if (type != 1) {
    std::fprintf(stream, "最終検索手順 (%d)：\n\n", plies);
  }
  // Retraction wording is used only when the line starts with a retraction.
  const bool retro_line = plies >= 1 && (line_position(1)->flags & PF_RETRO);
  bool after_run = false;  // the retraction run has just ended
  int moves = 0;
  int lines = 1;
  char text[MOVE_TEXT_SIZE + 8];
  for (int k = 1; k <= plies; ++k) {
    const phase* php = line_position(k);
    const bool retraction = retro_line && (php->flags & PF_RETRO);
    // The first move after the retraction run loses its 同 mark, as the separator now stands
    // between it and the move before.
    int len = move_text(php, text, retraction, after_run);
    after_run = false;
    if (len >= 0 && retraction) {
      const phase* next = line_position(k + 1);
      // The separator goes behind the last retraction, also when the line ends there.
      if (k == plies || next == nullptr || !(next->flags & PF_RETRO)) {
        std::strcat(text, " ／");
        after_run = true;
      }
    }
    const int m = static_cast<int>(std::strlen(text));
    bool stop = false;
    bool new_line = false;
    if (type == 3) {
      // Type 3 is a single row and is cut with " ..." instead of being broken.
      stop = column + m >= 75;
    } else if (column > 0) {
      // On the console, types 0 and 1 stop at the end of row 20; files and type 2 wrap without a
      // limit on rows.
      const bool limited = console && (type == 0 || type == 1) && lines >= 20;
      if (limited) {
        stop = column + m >= 75 || moves >= 8;
      } else {
        new_line = column + m >= 72 || moves >= 8;
      }
    }
    if (stop) {
      std::fputs(" ...", stream);
      break;
    }
    if (new_line) {
      std::fputs("\n", stream);
      column = 0;
      moves = 0;
      ++lines;
    } else if (column > 0) {
      std::fputs(" ", stream);
      ++column;
    }
    std::fputs(text, stream);
    column += m;
    ++moves;
    if (len < 0) break;
  }
  std::fputs("\n", stream);
}

// The cases are tested from the most serious down: a failed recovery hides the rest, and a cut
// cook search must be reported before the search can be called complete.
const char* final_result_label() {
  if (post_unrecovered == 0xff) return "復旧不能打切\n";
  if (rule_kind & RK_DFPN_KINDS) {
    if (cook_walk_cut == 0xff || (cook_count > 0 && solutions >= sol_limit)) return "余詰打切\n";
    // The cook search of # and S# is skipped at the solution limit and under /ENSAM.
    if ((rule_kind & (RK_DIRECT | RK_SELF)) && solutions > 0 && (solutions >= sol_limit || opt_nsam == 0xff)) {
      return "余詰検討打切\n";
    }
    return "検討完了\n";
  }
  // In these searches a negative sol_limit is the reason for an early stop and not a count; other
  // values are compared with the solutions found.
  switch (sol_limit) {
    case -1: return "駒余打切\n";
    case -2: return "早詰打切\n";
    case -3: return "別詰打切\n";
    case -4: return "制限時間打切\n";
    default: return solutions < sol_limit ? "全検完了\n" : "余詰打切\n";
  }
}

void print_final_result() {
  erase_eos_win32(console_out_handle);
  // Worked out once for both outputs, since the verdict may need a walk through the tree.
  const char* verdict = no_solution_verdict();
  const char* label = final_result_label();
  print_result_block(stdout, verdict, label);
  if (output_file && out_problem_only == 0) {
    print_result_block(output_file, verdict, label);
    check_stream(output_file);
  }
}

std::uint16_t find_loop_depth(node* ndp) {
  // Must be cleared first, as the walk goes down only while it is 0. The walk also overwrites
  // path_node, so a caller cannot count on its earlier contents. A null node gives 0.
  loop_depth = 0;
  if (ndp) loop_depth_visit(ndp);
  return loop_depth;
}

}  // namespace tovu
