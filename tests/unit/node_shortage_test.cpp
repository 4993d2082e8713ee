// Whole solving runs under a node cap small enough to force node shortages print what the
// same runs print without it, apart from the status lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "moves/legality.h"
#include "run/arrange.h"
#include "run/tovu.h"
#include "search/extract.h"
#include "search/node_hash.h"
#include "search/pool.h"
#include "search/post.h"
#include "search/services.h"

namespace tovu {
namespace {

struct printed_run {
  std::string text;  // standard output without the status lines
  std::uint64_t shortages;
  bool beyond_budget;  // the pools ended past the budget (the printing's positions)
  std::uint64_t positions;
};

// The status lines, and the pool sizes of the memory summary, which the cap bounds.
std::string without_status_lines(const std::string& out) {
  std::istringstream lines(out);
  std::string kept, line;
  while (std::getline(lines, line)) {
    if (line.find("解析時間：") != std::string::npos || line.find("データ：") != std::string::npos) continue;
    kept += line;
    kept += '\n';
  }
  return kept;
}

// A run under a node cap, or (budget non-zero) within that many bytes of pools and tables,
// whatever memory the machine has; `prune` (when given) in place of the search's prune of
// a shortage.
printed_run solve_printed(const std::string& problem, std::uint64_t cap, std::uint64_t budget = 0,
                          bool (*prune)(node*) = nullptr) {
  reset_problem_state();
  test_node_cap = cap;
  FILE* in = fmemopen(const_cast<char*>(problem.data()), problem.size(), "r");
  EXPECT_NE(in, nullptr);
  EXPECT_EQ(arrange_problem(in), 0);
  std::fclose(in);
  if (prune) shortage_hooks.prune_tree = prune;
  if (budget != 0) {
    mem_budget = budget;
    EXPECT_TRUE(size_node_tables(node_table_heads(budget)));
  }
  init_note_table();
  testing::internal::CaptureStdout();
  solve_loop();
  printed_run run{without_status_lines(testing::internal::GetCapturedStdout()), shortage_count,
                  pool_bytes(node_blocks, phase_blocks) + node_table_bytes() > mem_budget,
                  std::uint64_t{nodes_hi} * 1000000 + nodes_lo};
  test_node_cap = 0;
  reset_problem_state();
  return run;
}

std::string read_data(const char* name) {
  std::ifstream f(std::string(TOVU_TEST_DATA) + "/unit/data/" + name, std::ios::binary);
  std::ostringstream text;
  text << f.rdbuf();
  return text.str();
}

struct capped_case {
  const char* what;
  const char* file;   // in the test data
  std::uint64_t cap;  // nodes
};

class CappedRun : public testing::TestWithParam<capped_case> {
 protected:
  void TearDown() override {
    test_node_cap = 0;
    reset_problem_state();
  }
};

TEST_P(CappedRun, PrintsWhatTheUncappedRunPrints) {
  const capped_case& c = GetParam();
  const std::string problem = read_data(c.file);
  ASSERT_FALSE(problem.empty()) << c.what;
  const printed_run free_run = solve_printed(problem, 0);
  const printed_run capped = solve_printed(problem, c.cap);
  EXPECT_EQ(free_run.shortages, 0u) << c.what;
  EXPECT_GT(capped.shortages, 0u) << c.what << ": the cap forced no shortage";
  EXPECT_NE(free_run.text.find("まで"), std::string::npos) << c.what << "\n" << free_run.text;
  EXPECT_EQ(capped.text, free_run.text) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Shortages, CappedRun,
    testing::Values(capped_case{"zukou 092, 13 plies", "zukou_092.txt", 35000},
                    capped_case{"zukou 002, 21 plies", "zukou_002.txt", 80000},
                    capped_case{"zukou 018, 23 plies", "zukou_018.txt", 50000}),
    [](const testing::TestParamInfo<capped_case>& info) {
      const std::string file = info.param.file;
      return file.substr(0, file.find('.'));
    });

// The search's prune of a shortage frees the never-searched children in its own walk: the
// search goes exactly as with the prune and a second walk after it, position for position.
TEST_P(CappedRun, OneWalkFreesWhatTwoWalksFree) {
  const capped_case& c = GetParam();
  const std::string problem = read_data(c.file);
  ASSERT_FALSE(problem.empty()) << c.what;
  const printed_run one = solve_printed(problem, c.cap);
  const printed_run two = solve_printed(problem, c.cap, 0, [](node* root) {
    prune_mate_tree(root);
    return false;
  });
  EXPECT_GT(one.shortages, 0u) << c.what;
  EXPECT_EQ(one.shortages, two.shortages) << c.what;
  EXPECT_EQ(one.positions, two.positions) << c.what;
  EXPECT_EQ(one.text, two.text) << c.what;
}

// 064's search fills a 95 MB budget with nodes, so that the position pool has no room left
// in it when the printing makes the records of the cook pass; with 97 MB it has.
TEST(PrintingShortage, RecordsGetTheirPositionsWhenTheNodesHoldTheBudget) {
  const std::string problem = read_data("zukou_064.txt");
  ASSERT_FALSE(problem.empty());
  const printed_run run = solve_printed(problem, 0, 95u << 20);
  EXPECT_TRUE(run.beyond_budget) << "the printing met no shortage";
  const std::size_t cook_pass = run.text.find("余詰の有無を確認します");
  EXPECT_NE(run.text.find("まで 77手"), std::string::npos) << run.text;
  ASSERT_NE(cook_pass, std::string::npos) << run.text;
  EXPECT_NE(run.text.find("最終手余詰〔19飛打〕", cook_pass), std::string::npos) << run.text;
  EXPECT_NE(run.text.find("【メモリ使用状況】", cook_pass), std::string::npos) << run.text;
}

}  // namespace
}  // namespace tovu
