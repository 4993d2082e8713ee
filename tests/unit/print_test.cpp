/*
 * Checks what a solving run writes to the console and the output file: clock and status line,
 * message routing, the breaking of solution lines, endings, the final verdict with its label, and
 * trace lines. The printers read much of their input from globals, so the fixture resets these and
 * a test sets the ones it needs, then captures stdout or writes to a temporary file and compares
 * the text. Where a status line is part of the expected text it comes from status_text, which must
 * run after the globals are set. Two free helpers drive the line layout directly, without a
 * position.
 */
#include "core/line.h"
#include "search/print.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/option_words.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/legality.h"
#include "moves/make_move.h"
#include "moves/notation.h"
#include "moves/scan.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"
#include "platform/os.h"
#include "run/option.h"
#include "search/extract.h"
#include "search/pool.h"
#include "search/post.h"
#include "search/services.h"
#include "stream_text.h"

namespace tovu {
namespace {

constexpr int PLIES = 8;

// Puts the globals read by the printers into one known state before a test and detaches the
// pointers to its own arrays afterwards. Eight plies with null nodes are enough, since no search
// runs.
class Print : public testing::Test {
 protected:
  void SetUp() override {
    reset_piece_state();
    reset_rule_state();
    reset_options();
    saved_output = output_file;
    output_file = nullptr;
    out_problem_only = 0;
    no_board = 0;
    run_state = RS_SOLVE;
    elapsed = 0;
    search_start_time = 0;
    last_status_time = 0;
    nodes_lo = nodes_hi = 0;
    next_progress = 100000;
    solutions = 0;
    cook_count = 0;
    post_unrecovered = 0;
    forward_probe = 0;
    wfs_level = 0;
    trace_width = 50;
    search_makes = test_makes = 0;
    analysis_scan_count = check_scan_count = 0;
    for (int k = 0; k < PLIES; ++k) {
      positions[k] = phase{};
      positions[k].depth = static_cast<std::uint16_t>(k);
      line[k] = &positions[k];
      nodes[k] = nullptr;
    }
    path_phase = line;
    path_node = nodes;
    path_size = PLIES;
  }
  void TearDown() override {
    if (output_file) std::fclose(output_file);
    output_file = saved_output;
    path_phase = nullptr;
    path_node = nullptr;
    path_size = 0;
    // DevilVerdicts points this at a tree on its own stack, which is gone by now.
    ndp_root = nullptr;
    out_problem_only = 0;
    search_start_time = 0;
    reset_options();
    reset_rule_state();
    reset_piece_state();
  }
  void open_output() {
    output_file = std::tmpfile();
    ASSERT_NE(output_file, nullptr);
  }
  // The status line as print_status_line writes it into a file.
  static std::string status_text() {
    FILE* f = std::tmpfile();
    // A minimum interval of -1 prints unconditionally and leaves elapsed as the test set it.
    print_status_line(f, -1);
    std::string s = stream_text(f);
    std::fclose(f);
    return s;
  }

  phase positions[PLIES];
  phase* line[PLIES];
  node* nodes[PLIES];
  FILE* saved_output = nullptr;
};

TEST_F(Print, StatusClock) {
  // From a minute on, seconds are padded to two places with a blank; from an hour on the form is
  // h:mm:ss with zeros, and the hours may grow past two digits: 360000 s is 100:00:00. A negative
  // time shows as 0. The two closing blanks separate the clock from the next item.
  const struct {
    long long seconds;
    const char* text;
  } cases[] = {
      {0, "0秒  "},           {59, "59秒  "},          {60, "1分  0秒  "},
      {61, "1分  1秒  "},     {3599, "59分 59秒  "},   {3600, "1:00:00  "},
      {3661, "1:01:01  "},    {360000, "100:00:00  "}, {-5, "0秒  "},
  };
  char buffer[48];
  for (const auto& c : cases) {
    format_status_clock(c.seconds, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.text) << c.seconds;
  }
  elapsed = 3661;
  EXPECT_EQ(status_text(), "解析時間：1:01:01  解析局面数：0  検出解数：0");
}

TEST_F(Print, NodeCountCarriesMillions) {
  // nodes_hi counts whole millions: 1 x 1,000,000 + 2,345,678 = 3,345,678. Printing carries two
  // millions out of nodes_lo and takes the same 2,000,000 off next_progress, so the tick remains
  // 54,322 nodes away.
  nodes_hi = 1;
  nodes_lo = 2345678;
  next_progress = 2400000;
  EXPECT_EQ(status_text(), "解析時間：0秒  解析局面数：3,345,678  検出解数：0");
  EXPECT_EQ(nodes_hi, 3u);
  EXPECT_EQ(nodes_lo, 345678u);
  EXPECT_EQ(next_progress, 400000u);  // the tick stays due at the same count

  nodes_lo = 999999;  // below a million: nothing moves
  normalise_node_count();
  EXPECT_EQ(nodes_hi, 3u);
  EXPECT_EQ(nodes_lo, 999999u);

  // The df-pn searches tick by their call counter, which the carry does not touch; a
  // mark below the carried amount never wraps.
  rule_kind = RK_DIRECT;
  nodes_lo = 1000001;
  next_progress = 300000;
  normalise_node_count();
  EXPECT_EQ(nodes_hi, 4u);
  EXPECT_EQ(nodes_lo, 1u);
  EXPECT_EQ(next_progress, 300000u);
  rule_kind = RK_HELP;
  nodes_lo = 5000000;
  // With 5,000,000 carried, the mark of 200 is held at 0; a plain unsigned subtraction would put
  // it far ahead and hold the next tick back.
  next_progress = 200;
  normalise_node_count();
  EXPECT_EQ(next_progress, 0u);
}

TEST_F(Print, StatusLineForms) {
  const std::uint32_t saved_nodes = node_blocks, saved_phases = phase_blocks;
  node_blocks = 1;   // 6,400,000 bytes
  phase_blocks = 1;  // 3,760,000 bytes
  solutions = 3;
  wfs_level = 7;
  // The memory figure counts units of 1,048,576 bytes, rounded up: one block of each kind is
  // 10,160,000 bytes, about 9.7, shown as 10MB; with the tables it is 192,377,728 bytes, about
  // 183.5, shown as 184MB. The breadth-first level replaces the solution count while searching,
  // and the count returns once run_state is RS_PRINT.
  const struct {
    const char* name;
    std::uint32_t kind;
    std::uint32_t opts;
    std::uint8_t state;
    std::uint8_t fixed;
    const char* text;
  } cases[] = {
      {"no search", RK_HELP, 0, RS_SOLVE, 0, "解析局面数：12  検出解数：3"},
      {"editor", RK_HELP, 0, RS_EDITOR, 0, "解析局面数：12  検出解数：3"},
      {"df-pn", RK_DIRECT, 0, RS_SEARCH, 0, "展開局面数：12  検出解数：3  10MB"},
      {"breadth-first level", RK_HELP, OPT_WFS, RS_SEARCH, 0, "解析局面数：12  解析深度：7  10MB"},
      {"breadth-first printing", RK_HELP, OPT_WFS, RS_PRINT, 0, "解析局面数：12  検出解数：3  10MB"},
      // 10,160,000 + 2 x 0x800000 x 8 + 2,000,000 x 24 bytes
      {"escape tables", RK_HELP, 0, RS_SEARCH, 0, "解析局面数：12  検出解数：3  184MB"},
      {"fixed escape table", RK_HELP, 0, RS_SEARCH, 0xff, "解析局面数：12  検出解数：3"},
  };
  for (const auto& c : cases) {
    rule_kind = c.kind;
    options = c.opts;
    run_state = c.state;
    mye_fixed = c.fixed;
    nodes_lo = 12;
    EXPECT_EQ(status_text(), std::string("解析時間：0秒  ") + c.text) << c.name;
  }
  node_blocks = saved_nodes;
  phase_blocks = saved_phases;
}

TEST_F(Print, StatusLineMinimumInterval) {
  const long long now = monotonic_seconds();
  elapsed = 100;
  testing::internal::CaptureStdout();
  print_status_line(stdout, -1);  // the clock is not read
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "解析時間：1分 40秒  解析局面数：0  検出解数：0");
  EXPECT_EQ(elapsed, 100);
  EXPECT_EQ(last_status_time, 100);

  // Setting the start back from the present fakes elapsed time: 101 s is about one second after
  // the last status at 100 s, under the minimum of 5, so nothing is printed though elapsed is
  // still brought up to date.
  search_start_time = now - 101;
  testing::internal::CaptureStdout();
  print_status_line(stdout, 5);  // 100 or 101 s: too soon
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_GE(elapsed, 101);

  search_start_time = now - 200;
  testing::internal::CaptureStdout();
  print_status_line(stdout, 5);
  const std::string out = testing::internal::GetCapturedStdout();
  // 200 s is 3分 20秒; the prefix stops before the last digit, so the check still holds if the clock
  // moves on by a few seconds.
  EXPECT_EQ(out.rfind("解析時間：3分 2", 0), 0u) << out;
  EXPECT_EQ(last_status_time, elapsed);
}

// The status line of a running search is replaced by the next one: off a terminal it ends
// its line, on a terminal it keeps to one row, cut before a character that would not fit.
TEST_F(Print, RunningStatusLineOffATerminalEndsItsLine) {
  elapsed = 100;
  testing::internal::CaptureStdout();
  print_running_status_line(stdout, -1);
  print_running_status_line(stdout, -1);
  const std::string line = "解析時間：1分 40秒  解析局面数：0  検出解数：0\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), line + line);
}

TEST_F(Print, RunningStatusLineKeepsToOneRowOfATerminal) {
  elapsed = 100;
  // The last column is left free. At width 30 the time label takes 10 columns, the clock with its
  // blanks 10 and 解析局面 8, which makes the 28; a width of 0 means no cutting.
  const struct {
    unsigned short columns;
    const char* text;
  } cases[] = {
      {80, "解析時間：1分 40秒  解析局面数：0  検出解数：0"},
      {30, "解析時間：1分 40秒  解析局面"},  // 28 of 29 columns: 数 would pass them
      {22, "解析時間：1分 40秒  "},          // 20 of 21
      {0, "解析時間：1分 40秒  解析局面数：0  検出解数：0"},  // a terminal that tells no width
  };
  for (const auto& c : cases) {
    // A pseudo-terminal takes the place of the console: the printer writes to the slave, and the
    // test reads from the master what a terminal would receive. grantpt and unlockpt have to come
    // before the slave is opened, and O_NOCTTY keeps it from becoming the controlling terminal of
    // the test process.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    winsize ws{};
    ws.ws_col = c.columns;
    ws.ws_row = 24;
    ioctl(slave, TIOCSWINSZ, &ws);
    // Buffered text must leave for the old stdout before descriptor 1 is switched, and the status
    // text must be flushed before it is switched back, or either would land in the wrong place.
    std::fflush(stdout);
    const int saved = dup(1);
    dup2(slave, 1);
    print_running_status_line(stdout, -1);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string shown;
    char buf[512];
    pollfd p{master, POLLIN, 0};
    // The slave is still open, so a plain read would block once the text is drained; the 100 ms
    // timeout ends the loop instead.
    while (poll(&p, 1, 100) == 1 && (p.revents & POLLIN)) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      shown.append(buf, static_cast<std::size_t>(n));
    }
    close(slave);
    close(master);
    EXPECT_EQ(shown, std::string("\r\x1b[J") + c.text) << c.columns << " columns";
  }
}

TEST_F(Print, MessageRouting) {
  const std::string status = status_text();
  // A timeq of 1 puts the status line before the message in both places, 9 on the console alone, 0
  // and 2 in neither. The erase argument leaves no trace when stdout is not a terminal.
  const struct {
    int erase, timeq, to_file;
    bool file_open;
    std::uint8_t problem_only;
    std::string console, file;
  } cases[] = {
      {0, 0, 0, true, 0, "msg", ""},
      {1, 0, 1, true, 0, "msg", "msg"},
      {0, 1, 1, true, 0, status + "\n\nmsg", status + "\n\nmsg"},
      {1, 1, 1, true, 0, status + "\n\nmsg", status + "\n\nmsg"},
      {0, 9, 1, true, 0, status + "\n\nmsg", "msg"},  // no status line in the file
      {0, 2, 1, true, 0, "msg", "msg"},
      {0, 1, 1, true, 1, status + "\n\nmsg", ""},  // /B2 keeps messages out of the file
      {0, 0, 1, false, 0, "msg", ""},
  };
  for (const auto& c : cases) {
    output_file = c.file_open ? std::tmpfile() : nullptr;
    out_problem_only = c.problem_only;
    testing::internal::CaptureStdout();
    print_message("msg", c.erase, c.timeq, c.to_file);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console) << c.erase << c.timeq << c.to_file;
    if (output_file) {
      EXPECT_EQ(stream_text(output_file), c.file) << c.erase << c.timeq << c.to_file;
      std::fclose(output_file);
      output_file = nullptr;
    }
  }
  std::strcpy(work, "x");
  testing::internal::CaptureStdout();
  print_message(work, 1, 0, 0);  // the work buffer without a status line is fine
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "x");
  // Text held in work may not be combined with a status line. The death test runs the call in a
  // child process, so its exit leaves this test running; the bars are escaped because the pattern
  // is a regular expression.
  EXPECT_EXIT(print_message(work, 0, 1, 0), testing::ExitedWithCode(255), "timeq == 0 \\|\\| text != work");
}

// Lays out `moves` (and the tail items) into a file and returns what was written.
std::string laid_out(const std::vector<std::string>& moves, const std::vector<std::string>& tails,
                     const char* king = nullptr, char* keep = nullptr, std::size_t keep_size = 0) {
  FILE* f = std::tmpfile();
  // The calls must run in this order: begin, moves, tails, end. The king square goes in through
  // layout_move so that it breaks like a move; keep, when given, receives a bounded copy of the
  // text.
  solution_layout lay;
  layout_begin(lay, f, keep, keep_size);
  for (const auto& m : moves) layout_move(lay, m.c_str());
  if (king) layout_move(lay, king);
  for (const auto& t : tails) layout_tail(lay, t.c_str());
  layout_end(lay);
  std::string out = stream_text(f);
  std::fclose(f);
  return out;
}

std::string joined(const std::vector<std::string>& items, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to; ++i) s += (i > from ? " " : "") + items[i];
  return s;
}

TEST_F(Print, SolutionLineBreaking) {
  // Eight moves a line: 17 short moves give 8 + 8 + 1, the ending on the third line.
  std::vector<std::string> shorts;
  // Eight of these short texts stay well below column 72, so just the count of moves forces the
  // break.
  for (int i = 0; i < 17; ++i) shorts.push_back(std::to_string(11 + i % 9 * 10) + "歩");
  EXPECT_EQ(laid_out(shorts, {"まで 17手"}),
            joined(shorts, 0, 8) + "\n" + joined(shorts, 8, 16) + "\n" + shorts[16] + " まで 17手\n");

  // Column 72: six texts of 11 bytes take 71 columns, a seventh goes to the next line.
  std::vector<std::string> longs(7, "55金打<5678");
  // The column sums rest on two bytes for a kanji: 2 + 2 + 2 + 1 + 4 = 11. Byte count and display
  // width are then the same.
  ASSERT_EQ(longs[0].size(), 11u);
  EXPECT_EQ(laid_out(longs, {}), joined(longs, 0, 6) + "\n" + longs[6] + "\n");
  // A text ending exactly at column 72 stays (5 x 11 + 4 + 1 + 12), one byte more breaks.
  std::vector<std::string> exact(5, "55金打<5678");
  exact.push_back("123456789012");
  EXPECT_EQ(laid_out(exact, {}), joined(exact, 0, 6) + "\n");
  exact.back() += "3";
  EXPECT_EQ(laid_out(exact, {}), joined(exact, 0, 5) + "\n" + exact[5] + "\n");

  // The ending goes to the next line when it would pass column 72 (65 + 1 + 9 = 75),
  // and so does the leftover material.
  std::vector<std::string> six = {"55金打<567890", "55金打<56", "55金打<56", "55金打<56", "55金打<56", "55金打<5678"};
  ASSERT_EQ(joined(six, 0, 6).size(), 65u);
  EXPECT_EQ(laid_out(six, {"まで 16手"}), joined(six, 0, 6) + "\nまで 16手\n");
  EXPECT_EQ(laid_out({"55金打"}, {"まで 1手", "駒余り 飛角金2銀2桂4香4歩18"}),
            "55金打 まで 1手 駒余り 飛角金2銀2桂4香4歩18\n");
  // 60 + 1 + 8 = 69 columns keep the ending on the line; the leftover would need 69 + 1 + 9 = 79
  // and moves down.
  const std::string wide(60, 'x');
  EXPECT_EQ(laid_out({wide}, {"まで 1手", "駒余り 歩"}), wide + " まで 1手\n駒余り 歩\n");

  // The king square after the last move breaks like a ninth move; the ending does not.
  std::vector<std::string> eight(8, "55金打");
  // Moves and king square together would take 55 + 1 + 7 = 63 columns, so this break comes from
  // the count of eight and not from the width.
  EXPECT_EQ(laid_out(eight, {"まで 8手"}, "(+51玉)"), joined(eight, 0, 8) + "\n(+51玉) まで 8手\n");
  EXPECT_EQ(laid_out({"55金打"}, {"まで 1手"}, "(+51玉)"), "55金打 (+51玉) まで 1手\n");
}

TEST_F(Print, SolutionTextKeptWithinItsBuffer) {
  // A long line of long moves: the output is complete, the kept copy bounded.
  const std::string move_text(MOVE_TEXT_SIZE - 1, 'm');
  const std::vector<std::string> moves(300, move_text);
  // Room for 308 x 32 = 9,856 bytes, far below what 300 moves need: a 127-byte text cannot share a
  // line, so it takes 128 bytes with its newline.
  const std::size_t size = (300 + 8) * 32;
  // The 16 extra bytes keep their # unless the copy runs past the size it was given.
  std::vector<char> keep(size + 16, '#');
  const std::string out = laid_out(moves, {"まで 300手"}, nullptr, keep.data(), size);
  EXPECT_EQ(out.size(), 300 * 128 + std::strlen("まで 300手") + 1);
  const std::size_t kept = std::strlen(keep.data());
  EXPECT_LT(kept, size);
  EXPECT_EQ(keep[size], '#');  // nothing written beyond the buffer
  EXPECT_EQ(std::string(keep.data()).substr(kept - 5), " ...\n");
  EXPECT_EQ(out.compare(0, kept - 5, keep.data(), kept - 5), 0);

  // A short line is kept whole.
  char small[256];
  EXPECT_EQ(laid_out({"55金打", "同玉<51"}, {"まで 2手"}, nullptr, small, sizeof small), "55金打 同玉<51 まで 2手\n");
  EXPECT_STREQ(small, "55金打 同玉<51 まで 2手\n");
}

TEST_F(Print, EndingKingSquareAndLeftover) {
  char text[256];
  // n counts all plies including retractions, so 5 with 2 retractions reads -2+3, and a retro
  // problem without any still shows -0. The series help and self kinds set the last move apart: 5
  // is 4+1.
  const struct {
    std::uint32_t kind;
    int n, retractions;
    const char* ending;
  } endings[] = {
      {RK_DIRECT, 17, 0, "まで 17手"},
      {RK_HELP, 1234, 0, "まで 1,234手"},
      {RK_SER_HELP, 5, 0, "まで 4+1手"},
      {RK_SER_SELF, 5, 0, "まで 4+1手"},
      {RK_SER, 5, 0, "まで 5手"},  // no "+1" for the direct series
      {RK_RETRO | RK_HELP, 5, 2, "まで -2+3手"},
      {RK_RETRO | RK_HELP, 3, 0, "まで -0+3手"},
  };
  for (const auto& e : endings) {
    rule_kind = e.kind;
    format_solution_ending(e.n, e.retractions, text, sizeof text);
    EXPECT_STREQ(text, e.ending) << e.kind;
  }

  phase final{};
  final.hi_king = make_square(5, 9);
  // Which king is shown depends on the rule kind: yo_king for help, hi_king for direct. A NOP
  // square yields an empty text.
  final.yo_king = make_square(5, 1);
  rule_kind = RK_HELP;
  format_king_square(&final, text, sizeof text);
  EXPECT_STREQ(text, "(+51玉)");
  rule_kind = RK_DIRECT;
  format_king_square(&final, text, sizeof text);
  EXPECT_STREQ(text, "(+59王)");
  final.hi_king = NOP;
  format_king_square(&final, text, sizeof text);
  EXPECT_STREQ(text, "");

  format_leftover(&final, text, sizeof text);
  EXPECT_STREQ(text, "");  // empty hand
  // The hand is filled from pawn to rook while the text runs from rook to pawn, and a count of 1
  // is left out.
  final.hi_hand[PC_FU] = 3;
  final.hi_hand[PC_KI] = 2;
  final.hi_hand[PC_HI] = 1;
  format_leftover(&final, text, sizeof text);
  EXPECT_STREQ(text, "駒余り 飛金2歩3");  // hand display order
  // The whole text needs 15 bytes and a terminator, so 12 forces a cut, which must still leave a
  // terminated string.
  char tiny[12];
  format_leftover(&final, tiny, sizeof tiny);
  EXPECT_LT(std::strlen(tiny), sizeof tiny);
}

TEST_F(Print, EmptySolution) {
  char keep[32];
  // mate_text points at a local buffer here and is cleared before the test ends. The kept copy has
  // no blank line after the text, unlike the console.
  mate_text = keep;
  mate_text_size = sizeof keep;
  testing::internal::CaptureStdout();
  format_solution(&positions[0], stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "0手\n\n");
  EXPECT_STREQ(keep, "0手\n");
  for (std::uint8_t only : {0, 1}) {
    out_problem_only = only;
    FILE* f = std::tmpfile();
    format_solution(&positions[0], f);
    EXPECT_EQ(stream_text(f), only ? "0手\n" : "0手\n\n");
    std::fclose(f);
  }
  mate_text = nullptr;
  mate_text_size = 0;
}

TEST_F(Print, WriteErrorEndsTheRun) {
  // Writing to a stream opened for reading fails, which provokes the error; exit code and message
  // prefix are checked in a child process.
  FILE* read_only = std::fopen("/dev/null", "r");
  ASSERT_NE(read_only, nullptr);
  EXPECT_EXIT(format_solution(&positions[0], read_only), testing::ExitedWithCode(2), "^\n\ntovu: ");
  std::fclose(read_only);
}

TEST_F(Print, FinalResultLabels) {
  length = 5;
  // A limit of 1 with a mate found gives the cut-off label for the direct and self kinds, yet
  // RK_DEVIL counts as complete. RK_HELP compares solutions with a positive limit: 10 of 10 is cut
  // off, 2 of 10 complete. Negative limits pick a label of their own. With post_unrecovered set no
  // verdict is printed, although solutions is 0.
  const struct {
    const char* name;
    std::uint32_t kind;
    std::int32_t found, cooks, limit;
    std::uint8_t unrecovered, nsam;
    const char* verdict;
    const char* label;
  } cases[] = {
      {"df-pn no mate", RK_DIRECT, 0, 0, 10, 0, 0, "不詰\n\n", "検討完了\n"},
      {"df-pn clean mate", RK_DIRECT, 1, 0, 10, 0, 0, nullptr, "検討完了\n"},
      {"df-pn cooks below the limit", RK_DIRECT, 3, 2, 10, 0, 0, nullptr, "検討完了\n"},
      {"df-pn cooks at the limit", RK_DIRECT, 3, 2, 3, 0, 0, nullptr, "余詰打切\n"},
      // /L1: the cook search never ran
      {"/L1 directmate", RK_DIRECT, 1, 0, 1, 0, 0, nullptr, "余詰検討打切\n"},
      {"/L1 self-mate", RK_SELF, 1, 0, 1, 0, 0, nullptr, "余詰検討打切\n"},
      {"/ENSAM", RK_DIRECT, 1, 0, 10, 0, 0xff, nullptr, "余詰検討打切\n"},
      {"/L1 no mate", RK_DIRECT, 0, 0, 1, 0, 0, "不詰\n\n", "検討完了\n"},
      {"devil has no cook search", RK_DEVIL, 1, 0, 1, 0, 0, nullptr, "検討完了\n"},
      // proven, but the post-processing gave up
      {"unrecovered", RK_DIRECT, 0, 0, 10, 0xff, 0, nullptr, "復旧不能打切\n"},
      {"unrecovered /L1", RK_SELF, 0, 0, 1, 0xff, 0, nullptr, "復旧不能打切\n"},
      {"full-width complete", RK_HELP, 2, 0, 10, 0, 0, nullptr, "全検完了\n"},
      {"full-width none", RK_HELP, 0, 0, 10, 0, 0, "不詰\n\n", "全検完了\n"},
      {"full-width at the limit", RK_HELP, 10, 0, 10, 0, 0, nullptr, "余詰打切\n"},
      {"stop -1", RK_HELP, 1, 0, -1, 0, 0, nullptr, "駒余打切\n"},
      {"stop -2", RK_HELP, 1, 0, -2, 0, 0, nullptr, "早詰打切\n"},
      {"stop -3", RK_SER, 1, 0, -3, 0, 0, nullptr, "別詰打切\n"},
      {"stop -4", RK_HELP_SELF, 0, 0, -4, 0, 0, "不詰\n\n", "制限時間打切\n"},
  };
  for (const auto& c : cases) {
    rule_kind = c.kind;
    solutions = c.found;
    cook_count = c.cooks;
    sol_limit = c.limit;
    post_unrecovered = c.unrecovered;
    opt_nsam = c.nsam;
    const std::string expected = std::string(c.verdict ? c.verdict : "") + status_text() + "  " + c.label + "\n";
    open_output();
    testing::internal::CaptureStdout();
    print_final_result();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << c.name;
    EXPECT_EQ(stream_text(output_file), expected) << c.name;
    std::fclose(output_file);
    output_file = nullptr;
  }

  // /B2: nothing in the file; length 0: the verdict alone.
  rule_kind = RK_HELP;
  solutions = 0;
  sol_limit = 10;
  post_unrecovered = 0;
  opt_nsam = 0;
  open_output();
  out_problem_only = 1;
  length = 0;
  testing::internal::CaptureStdout();
  print_final_result();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "不詰\n\n");
  EXPECT_EQ(stream_text(output_file), "");
}

TEST_F(Print, FinalCountLines) {
  length = 3;
  rule_kind = RK_HELP;
  solutions = 1;
  verbosity = 9;
  const std::string head = status_text() + "  全検完了\n";
  testing::internal::CaptureStdout();
  print_final_result();  // every count 0: no division by zero
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            head + "\n  生成手数 節＋葉：0+0=0( 0.0%)\n生成局面数 節＋葉：0+0=0( 0.0%)\n\n");

  // The percentages relate the node count to each total: 250 of 1,000 is 25.0%, while 250 of
  // 2,500,000 is 0.01% and prints as 0.0%.
  nodes_lo = 250;
  search_makes = 300;
  test_makes = 700;
  analysis_scan_count = 1500000;
  check_scan_count = 1000000;
  const std::string head2 = status_text() + "  全検完了\n";
  testing::internal::CaptureStdout();
  print_final_result();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            head2 + "\n  生成手数 節＋葉：300+700=1,000(25.0%)\n生成局面数 節＋葉：1,500,000+1,000,000=2,500,000( 0.0%)\n\n");
}

// A devil line root -> a -> b where b refutes; `same` gives b the root's keys.
struct devil_tree {
  // The links set below point into the same object, so a devil_tree must not be copied: the copy's
  // links would still lead to the original.
  node root{}, a{}, b{}, other{};
  explicit devil_tree(bool same) {
    root.depth = 0;
    root.board_key = 11;
    root.hand_key = 1;
    root.next = &a;
    a.depth = 1;
    a.board_key = 22;
    a.next = &b;
    b.depth = 2;
    b.board_key = same ? 11 : 33;
    b.hand_key = 1;
    b.flags = NF_DISPROVEN | NF_SETTLED | NF_LOOP;
  }
};

TEST_F(Print, DevilVerdicts) {
  rule_kind = RK_DEVIL;
  length = 2;
  // With rep_limit at INT32_MAX the keys decide: b equal to the root gives 0xffff, otherwise b's
  // depth 2, which equals length and reads as too short. With a limit of 2 the keys no longer
  // matter: a loop node without a sibling gives 0xffff, one with a sibling gives its depth.
  const struct {
    const char* name;
    bool same_keys;
    std::int32_t limit;
    bool sibling;
    std::uint16_t depth;
    const char* verdict;
  } cases[] = {
      {"repetition on the line", true, INT32_MAX, false, 0xffff, "不詰（千日手逃れ）\n\n"},
      {"too short", false, INT32_MAX, false, 2, "不詰（手数不足）\n\n"},
      {"limit: loop without sibling", false, 2, false, 0xffff, "不詰（千日手逃れ）\n\n"},
      {"limit: loop with a sibling", true, 2, true, 2, "不詰（手数不足）\n\n"},
  };
  for (const auto& c : cases) {
    devil_tree t(c.same_keys);
    if (c.sibling) t.b.sibling = &t.other;
    rep_limit = c.limit;
    ndp_root = &t.root;
    EXPECT_EQ(find_loop_depth(&t.root), c.depth) << c.name;
    testing::internal::CaptureStdout();
    print_final_result();
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind(c.verdict, 0), 0u) << c.name;
  }
  // A refutation at another depth is a plain 不詰; nothing decided leaves 0.
  devil_tree t(false);
  rep_limit = INT32_MAX;
  length = 4;
  ndp_root = &t.root;
  testing::internal::CaptureStdout();
  print_final_result();
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("不詰\n\n", 0), 0u);
  t.b.flags = NF_DISPROVEN;
  EXPECT_EQ(find_loop_depth(&t.root), 0);
}

TEST_F(Print, MateTraceLines) {
  // A mate after ply p is labelled p + 1 and indented by 2 x (p mod width): p = 52 gives 2 x 2 = 4
  // blanks.
  const struct {
    int ply;
    int width;
    std::string text;
  } cases[] = {
      {0, 50, " 1: *** 詰 ***\n"},
      {3, 50, std::string(6, ' ') + " 4: *** 詰 ***\n"},
      {50, 50, "51: *** 詰 ***\n"},
      {52, 50, std::string(4, ' ') + "53: *** 詰 ***\n"},
      {5, 0, " 6: *** 詰 ***\n"},  // a zero width never divides
  };
  for (const auto& c : cases) {
    trace_width = c.width;
    positions[1].depth = static_cast<std::uint16_t>(c.ply);
    testing::internal::CaptureStdout();
    print_mate_trace(&positions[1]);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text) << c.ply;
  }
  trace_width = 50;
  positions[1].depth = 5;
  open_output();  // into the file when one is open
  testing::internal::CaptureStdout();
  print_mate_trace(&positions[1]);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(stream_text(output_file), std::string(10, ' ') + " 6: *** 詰 ***\n");
}

TEST_F(Print, RecordedGoalInTraceMode) {
  trace_depth = 3;
  opt_xd = 0xff;
  const struct {
    std::uint32_t kind;
    const char* goal;
  } cases[] = {
      {RK_HELP, "詰"},
      {RK_HELP_STALE, "ステイルメイト"},
      {RK_SER_STALE, "ステイルメイト"},
      {RK_HELP_REP, "千日手"},
      {RK_HELP_REP_YO, "千日手"},
  };
  for (const auto& c : cases) {
    rule_kind = c.kind;
    solutions = 0;
    // Cleared so that MV2_GOAL can come from this call alone. The position is at depth 2, hence
    // the label 3 and four blanks.
    positions[2].mv.flags2 = 0;
    testing::internal::CaptureStdout();
    record_found_mate(&positions[2]);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(4, ' ') + " 3: *** " + c.goal + " ***\n");
    EXPECT_EQ(solutions, 1);
    EXPECT_EQ(positions[2].mv.flags2, MV2_GOAL);
  }
  EXPECT_EQ(opt_xd, 0);  // the periodic display is off

  // With an escape table the line up to its end mark is marked solved.
  rule_kind = RK_HELP;
  options = OPT_HE_GIVEN;
  length = 6;
  // The mate is recorded at ply 3 and the end mark sits at ply 4, so slots 0 to 3 get MV2_SOLVED
  // and the rest stay unmarked, even though length is 6.
  positions[4].flags = PF_PATH_END;
  testing::internal::CaptureStdout();
  record_found_mate(&positions[3]);
  testing::internal::GetCapturedStdout();
  for (int k = 0; k < PLIES; ++k) EXPECT_EQ((positions[k].mv.flags2 & MV2_SOLVED) != 0, k < 4) << k;
}

}  // namespace
}  // namespace tovu
