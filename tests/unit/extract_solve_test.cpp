// Whole solving runs of small problems with their printed solutions and notes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/problem.h"
#include "run/arrange.h"
#include "run/tovu.h"
#include "search/extract.h"
#include "search/print.h"

namespace tovu {
namespace {

struct solve_case {
  const char* what;
  const char* problem;  // the problem file's text
  const char* expected_line;
  const char* expected_note;  // null: no note expected
  int solutions;
};

class SolvedProblem : public testing::TestWithParam<solve_case> {
 protected:
  void TearDown() override { reset_problem_state(); }
};

TEST_P(SolvedProblem, PrintsTheMainLineAndNotes) {
  const solve_case& c = GetParam();
  reset_problem_state();
  FILE* in = fmemopen(const_cast<char*>(c.problem), std::strlen(c.problem), "r");
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(arrange_problem(in), 0) << c.what;
  std::fclose(in);
  init_note_table();
  testing::internal::CaptureStdout();
  solve_loop();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(c.expected_line), std::string::npos) << c.what << "\n" << out;
  if (c.expected_note) {
    EXPECT_NE(out.find(c.expected_note), std::string::npos) << c.what << "\n" << out;
  } else {
    EXPECT_EQ(out.find("余詰："), std::string::npos) << c.what;
    EXPECT_EQ(out.find("非限定："), std::string::npos) << c.what;
  }
  EXPECT_EQ(solutions, c.solutions) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SolvedProblem,
    testing::Values(
        // 13飛打 and the forced 同金<22: the one main line, printed in full.
        solve_case{"three-move mate", "最善 14馬32と+飛金, 12玉22金42銀 #3\n", "13飛打 同金<22 22金打 まで 3手",
                   nullptr, 1}));

// A note table that overflows still counts the cooks and says that notes were left out.
TEST(NotePrinting, FullTableSaysNotesWereLeftOut) {
  init_note_table();
  notes_omitted = 3;
  cooks_omitted = 2;
  cook_count = 0;
  testing::internal::CaptureStdout();
  print_solution_notes();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("（注記の一部を省略しました）\n"), std::string::npos) << out;
  EXPECT_EQ(cook_count, 2);
  EXPECT_EQ(notes_omitted, 0);
}

}  // namespace
}  // namespace tovu
