// The problem heading and the whole problem header; both write the long rule name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "core/line.h"
#include "core/option_words.h"
#include "core/position.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/notation.h"
#include "pieces/fairy_slot.h"
#include "run/arrange.h"
#include "run/cmdline.h"
#include "search/echo.h"
#include "stream_text.h"

namespace tovu {
namespace {

// Reads the current rule words, so it has to be called after they are set. Using it keeps the
// spelling of rule names out of the expected texts.
std::string rule_name() {
  char name[RULE_NAME_SIZE];
  format_rule_name(name, sizeof name);
  return name;
}

class EchoHeading : public ::testing::Test {
 protected:
  void SetUp() override { reset_problem_state(); }
  void TearDown() override {
    // These three are cleared here by hand in addition to the problem reset.
    out_problem_only = 0;
    resume_open = 0;
    save_name[0] = 0;
    reset_problem_state();
  }
};

TEST_F(EchoHeading, LengthFormsAndSequentialRange) {
  // lo and hi are the bounds of a sequential search. With lo at 0 the printed start follows the
  // parity of hi: 9 gives 1-9 and 10 gives 2-10. The expected text is a function of the rule name
  // because the name depends on the kind set for that row.
  struct row {
    const char* what;
    std::uint32_t kind;
    int len, retro, lo, hi;
    std::uint8_t spelled;
    std::function<std::string(const std::string&)> expected;
  } rows[] = {
      {"help", RK_HELP, 3, 0, 0, 0, 0, [](const std::string& n) { return n + " 3手"; }},
      {"separators", RK_DIRECT, 1235, 0, 0, 0, 0, [](const std::string& n) { return n + " 1,235手"; }},
      {"series", RK_SER, 5, 0, 0, 0, 0, [](const std::string& n) { return n + " 4+1手"; }},
      {"retro spelt in one part", RK_RETRO, 5, 2, 0, 0, 0xff, [](const std::string& n) { return n + " -2+3手"; }},
      {"retro in two parts", RK_RETRO, 5, 2, 0, 0, 0,
       [](const std::string& n) {
         // The name has two parts around ／ and each gets its own length: with length 5 and retro
         // length 2, the first is followed by 2手 and the second by 5-2=3手. If the separator is
         // missing, the text returned can't match, and it says so in the failure.
         std::size_t at = n.find("／");
         return at == std::string::npos ? std::string("no ／ in ") + n
                                        : n.substr(0, at) + " 2手" + n.substr(at) + " 3手";
       }},
      {"range from 1", RK_HELP, 9, 0, 0, 9, 0, [](const std::string& n) { return n + " 9手（順次検索：1-9）"; }},
      {"range from 2", RK_HELP, 10, 0, 0, 10, 0, [](const std::string& n) { return n + " 10手（順次検索：2-10）"; }},
      {"range from its start", RK_HELP, 9, 0, 5, 9, 0,
       [](const std::string& n) { return n + " 9手（順次検索：5-9）"; }},
  };
  for (const auto& r : rows) {
    reset_problem_state();
    rule_kind = r.kind;
    length = static_cast<std::uint16_t>(r.len);
    retro_length = static_cast<std::uint16_t>(r.retro);
    range_lo = static_cast<std::uint16_t>(r.lo);
    range_hi = static_cast<std::uint16_t>(r.hi);
    retro_spelled = r.spelled;
    // The piece list is taken from its own printer, so this test covers just its place between the
    // name line and the closing blank line.
    const std::string pieces = capture([](FILE* f) { print_fairy_piece_list(f); });
    EXPECT_EQ(capture([](FILE* f) { print_problem_heading(f); }), r.expected(rule_name()) + "\n" + pieces + "\n")
        << r.what;
  }
}

TEST_F(EchoHeading, HeaderOnTheOutputFile) {
  rule_kind = RK_HELP;
  length = 3;
  // Static because path_phase still points at it when TearDown resets the problem, by which time
  // the locals of the test body are gone.
  static phase root;
  root = root_template;
  root.board[make_square(5, 1)] = B_YO | PC_OU;
  path_phase = static_cast<phase**>(std::calloc(1, sizeof(phase*)));
  ASSERT_NE(path_phase, nullptr);
  path_phase[0] = &root;
  std::strcpy(problem_title, "題");
  sol_limit_written = 3;
  std::strcpy(save_name, "x.sav");
  std::strcpy(line_buf, "MOVES=55歩");
  // Changes line_buf in place, which is why the parser also gets the text as it was typed.
  upcase_outside_quotes(line_buf);
  parse_upstream_moves(line_buf, "MOVES=55歩");
  // The parts are captured one by one from the same state, and the header must then be their
  // concatenation in the right order.
  const std::string heading = capture([](FILE* f) { print_problem_heading(f); });
  const std::string board = capture([](FILE* f) { print_board(path_phase[0], nullptr, f); });
  const std::string moves = capture([](FILE* f) { print_specified_moves(f, 0); });

  std::string text = capture([](FILE* f) { print_problem_header(f, 0xff); });
  const std::string head = std::string(program_name) + " " + TOVU_VERSION + " - ";
  ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
  const std::size_t stamp = head.size() + 24;  // the 24-character time, its newline and a blank line
  // Guards the substr calls, which throw when the start lies beyond the end of the text.
  ASSERT_GE(text.size(), stamp + 2);
  EXPECT_EQ(text.substr(stamp, 2), "\n\n");
  EXPECT_EQ(text.substr(stamp + 2), "再開（x.sav）\n\n/L3\n\n題\n\n" + heading + board + moves);

  // Under out_problem_only the file gets neither the time line nor the blank after the options.
  out_problem_only = 0xff;
  // With no prescribed moves left the header ends after the board, although the heading and board
  // captured earlier still apply.
  upstream_count = 0;
  text = capture([](FILE* f) { print_problem_header(f, 0); });
  EXPECT_EQ(text, "/L3\n題\n\n" + heading + board);
}

}  // namespace
}  // namespace tovu
