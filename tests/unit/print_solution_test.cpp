// Solution texts with real move notation and board diagrams.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/line.h"
#include "core/option_words.h"
#include "core/position.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/notation.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"
#include "run/option.h"
#include "search/extract.h"
#include "search/post.h"
#include "search/print.h"
#include "stream_text.h"

namespace tovu {
namespace {

// Slots 0 to 39, enough for the 30 plies of the longest line that make_line lays here; slot 0
// holds the start position.
constexpr int PLIES = 40;

// Clears the global solver state around a test and builds a line of play by hand: positions[k] is
// ply k, line[k] points to it, and path_phase leads the printers to the whole line. Expected texts
// are put together with the notation functions, so the tests pin layout and wording and not the
// notation of a move.
class PrintSolution : public testing::Test {
 protected:
  void SetUp() override {
    reset_piece_state();
    reset_rule_state();
    reset_options();
    // The stream found here is put back by TearDown, which first closes a stream that a test has
    // left in output_file.
    saved_output = output_file;
    output_file = nullptr;
    out_problem_only = 0;
    // Without diagrams the output is just headings, moves and ending, which can be compared whole;
    // tests that want the diagram set this back to 0.
    no_board = 1;
    cook_count = 0;
    solutions = 0;
    forward_probe = 0;
    trace_width = 50;
    for (int k = 0; k < PLIES; ++k) {
      positions[k] = phase{};
      positions[k].depth = static_cast<std::uint16_t>(k);
      positions[k].mv = no_move_template;
      positions[k].hi_king = positions[k].yo_king = NOP;
      line[k] = &positions[k];
    }
    path_phase = line;
    path_size = PLIES;
  }
  void TearDown() override {
    if (output_file) std::fclose(output_file);
    output_file = saved_output;
    path_phase = nullptr;
    path_size = 0;
    out_problem_only = 0;
    no_board = 0;
    reset_options();
    reset_rule_state();
    reset_piece_state();
  }
  // Ply k drops a gold on a square of its own (a retraction under `retro`).
  void make_line(int n, int retractions = 0) {
    for (int k = 1; k <= n; ++k) {
      move& m = positions[k].mv;
      m.pc = m.kind = PC_KI;
      // Files run from 1 to 9 and ranks from 4 to 6: k = 1 gives (2, 4), k = 9 gives (1, 5), and k
      // = 28 comes back to (2, 4). Neighbouring plies therefore differ in their square.
      m.to = static_cast<std::uint8_t>(make_square(1 + k % 9, 4 + k / 9 % 3));
      m.from = NOP;
      positions[k].flags = k <= retractions ? PF_RETRO : 0;
      if (k <= retractions) m.from = static_cast<std::uint8_t>(make_square(1 + k % 9, 7));
    }
  }
  std::string text_of(int k) {
    char buffer[MOVE_TEXT_SIZE];
    if (positions[k].flags & PF_RETRO) {
      format_retraction(&positions[k], buffer);
    } else {
      format_move(&positions[k], buffer);
    }
    return buffer;
  }
  std::string solution_on_console(int n) {
    testing::internal::CaptureStdout();
    format_solution(&positions[n], stdout);
    return testing::internal::GetCapturedStdout();
  }

  phase positions[PLIES];
  phase* line[PLIES];
  FILE* saved_output = nullptr;
};

TEST_F(PrintSolution, SeventeenPliesOnThreeLines) {
  rule_kind = RK_DIRECT;
  length = 17;
  make_line(17);
  std::string expected;
  // Breaks fall after moves 8 and 16; move 17 is followed by a space, so the ending shares the
  // third line.
  for (int k = 1; k <= 17; ++k) expected += text_of(k) + (k == 8 || k == 16 ? "\n" : " ");
  expected += "まで 17手\n\n";
  EXPECT_EQ(solution_on_console(17), expected);
}

TEST_F(PrintSolution, SeriesAndRetroEndings) {
  rule_kind = RK_SER_HELP;
  length = 5;
  make_line(5);
  std::string series;
  for (int k = 1; k <= 5; ++k) series += text_of(k) + " ";
  EXPECT_EQ(solution_on_console(5), series + "まで 4+1手\n\n");

  rule_kind = RK_RETRO | RK_HELP;
  // Plies 1 and 2 are retractions: their run is closed by ／, and the five plies count as -2+3.
  make_line(5, 2);
  const std::string retro = text_of(1) + " " + text_of(2) + " ／ " + text_of(3) + " " + text_of(4) + " " + text_of(5);
  EXPECT_EQ(solution_on_console(5), retro + " まで -2+3手\n\n");
}

TEST_F(PrintSolution, HeadingsKingSquareAndLeftover) {
  make_line(3);
  const std::string moves = text_of(1) + " " + text_of(2) + " " + text_of(3);
  // The rows share a mate at ply 3. In the first, length 5 makes that mate two plies early; the
  // two direct cook rows differ in extra_cook_depth alone, and the two help cook rows in OPT_WFS
  // alone.
  const struct {
    const char* name;
    std::uint32_t kind;
    int len;
    std::int32_t cooks;
    std::uint16_t xxd;
    std::uint32_t opts;
    const char* heading;
  } cases[] = {
      {"early mate", RK_DIRECT, 5, 0, 0, 0, "早詰\n"},
      {"cook", RK_DIRECT, 3, 1, 0, 0, "余詰\n"},
      {"long cook", RK_DIRECT, 3, 1, 2, 0, "長手数余詰\n"},
      {"breadth-first branch", RK_HELP, 3, 1, 0, OPT_WFS, "途中分岐手順\n"},
      {"depth-first cook", RK_HELP, 3, 1, 0, 0, ""},
      {"plain", RK_HELP, 3, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    rule_kind = c.kind;
    length = c.len;
    decl_length = 1;
    cook_count = c.cooks;
    extra_cook_depth = c.xxd;
    options = c.opts;
    EXPECT_EQ(solution_on_console(3), std::string(c.heading) + moves + " まで 3手\n\n") << c.name;
  }
  rule_kind = RK_HELP;
  length = 3;
  cook_count = 0;
  extra_cook_depth = 0;
  options = 0;
  // Length equals the mating ply here, so the early-mate heading can come just from forward_probe.
  forward_probe = 0xff;
  EXPECT_EQ(solution_on_console(3), "早詰\n" + moves + " まで 3手\n\n");
  forward_probe = 0;

  cond_bits = COND_RP;
  positions[3].yo_king = make_square(5, 1);
  positions[3].hi_hand[PC_HI] = 1;
  EXPECT_EQ(solution_on_console(3), moves + " (+51玉) まで 3手 駒余り 飛\n\n");
  rule_kind = RK_HELP_REP;
  cond_bits = 0;
  EXPECT_EQ(solution_on_console(3), moves + " まで 3手\n\n");  // no leftover for a repetition
}

TEST_F(PrintSolution, DiagramAndLastMatePosition) {
  rule_kind = RK_HELP;
  length = 2;
  make_line(2);
  // The pawn serves as a marker: it shows up in last_mate_phase just when the position has been
  // copied there.
  positions[2].hi_hand[PC_FU] = 1;
  last_mate_phase = phase{};
  FILE* bare = std::tmpfile();
  format_solution(&positions[2], bare);
  std::fclose(bare);
  EXPECT_EQ(last_mate_phase.hi_hand[PC_FU], 0);  // /BM: no diagram, no update
  no_board = 0;
  FILE* f = std::tmpfile();
  format_solution(&positions[2], f);
  EXPECT_EQ(last_mate_phase.hi_hand[PC_FU], 1);
  EXPECT_NE(stream_text(f).find(text_of(1)), std::string::npos);
  std::fclose(f);
}

TEST_F(PrintSolution, ProblemOnlyFile) {
  rule_kind = RK_DIRECT;
  length = 1;
  make_line(1);
  output_file = std::tmpfile();
  out_problem_only = 1;
  no_board = 0;
  char problem_text[PROBLEM_LINE_SIZE];
  format_problem_line(&positions[0], problem_text, sizeof problem_text);
  testing::internal::CaptureStdout();
  print_solution_both(&positions[1]);
  // The console text is dropped; the check concerns the file alone, where no blank line follows
  // the ending.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(stream_text(output_file), std::string(problem_text) + text_of(1) + " まで 1手\n");
}

TEST_F(PrintSolution, LastSearchedSequence) {
  rule_kind = RK_HELP;
  length = 30;
  make_line(30);
  // The end mark on ply 4 stops the printout after ply 3 although length is 30; the count (3) in
  // the last row follows from it.
  positions[4].flags = PF_PATH_END;
  const std::string moves = text_of(1) + " " + text_of(2) + " " + text_of(3);
  const struct {
    int type;
    std::string text;
  } cases[] = {
      {1, moves + "\n"},
      {2, "最終検索手順：\n" + moves + "\n"},
      {3, "最終検索手順： " + moves + "\n"},
      {0, "最終検索手順 (3)：\n\n" + moves + "\n"},
  };
  for (const auto& c : cases) {
    FILE* f = std::tmpfile();
    print_last_searched_sequence(c.type, f);
    EXPECT_EQ(stream_text(f), c.text) << c.type;
    std::fclose(f);
  }

  // A retraction run ends with " ／"; the next move loses its 同 mark.
  rule_kind = RK_RETRO | RK_HELP;
  // make_line rewrites the flags of plies 1 to 3 alone, so the end mark on ply 4 still holds.
  make_line(3, 2);
  positions[3].mv.to = positions[2].mv.to;
  positions[3].mv.flags = MV_RECAPTURE;
  // The expected text comes from a copy without MV_RECAPTURE, since text_of(3) would format the
  // flagged move.
  phase plain = positions[3];
  plain.mv.flags = 0;
  char plain_text[MOVE_TEXT_SIZE];
  format_move(&plain, plain_text);
  FILE* f = std::tmpfile();
  print_last_searched_sequence(1, f);
  EXPECT_EQ(stream_text(f), text_of(1) + " " + text_of(2) + " ／ " + plain_text + "\n");
  std::fclose(f);

  // On the console a long line stops after 20 lines with " ...".
  rule_kind = RK_HELP;
  length = 400;
  std::vector<phase> many(402);
  std::vector<phase*> many_line(402);
  for (int k = 0; k < 402; ++k) {
    many[k] = positions[1];
    many[k].depth = static_cast<std::uint16_t>(k);
    // positions[1] is still a retraction from the line laid above; clearing the flags turns the
    // copies into ordinary moves.
    many[k].flags = 0;
    many_line[k] = &many[k];
  }
  path_phase = many_line.data();
  path_size = 402;
  testing::internal::CaptureStdout();
  print_last_searched_sequence(1, stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  int lines = 0;
  for (char ch : out) lines += ch == '\n';
  EXPECT_EQ(lines, 20);
  EXPECT_EQ(out.substr(out.size() - 5), " ...\n");
}

TEST_F(PrintSolution, RepublicanTraceMoveLine) {
  rule_kind = RK_HELP;
  cond_bits = COND_RP;
  trace_depth = 60;
  make_line(1);
  positions[1].yo_king = make_square(5, 1);
  const std::string move = text_of(1) + " (+51玉)";
  const struct {
    int ply;
    std::string lines;
  } cases[] = {
      // the move line of ply p is indented like the other move lines: 2 x ((p - 1) mod w)
      {1, " 1: " + move + "\n" + std::string(2, ' ') + " 2: *** 詰 ***\n"},
      {50, std::string(98, ' ') + "50: " + move + "\n51: *** 詰 ***\n"},
      {51, "51: " + move + "\n" + std::string(2, ' ') + "52: *** 詰 ***\n"},
  };
  for (const auto& c : cases) {
    positions[1].depth = static_cast<std::uint16_t>(c.ply);
    testing::internal::CaptureStdout();
    record_found_mate(&positions[1]);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.lines) << c.ply;
  }
}

}  // namespace
}  // namespace tovu
