// Whole directmate runs through the root driver and the post-processing: the verdicts that
// the post-processing leaves (solutions, cook_count, early mate) and what the output file
// shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/option_words.h"
#include "core/problem.h"
#include "core/run_state.h"
#include "run/arrange.h"
#include "search/dfpns_sub.h"
#include "search/extract.h"
#include "search/pool.h"
#include "search/post.h"
#include "search/print.h"

namespace tovu {
namespace {

struct run_result {
  std::int32_t solutions;
  std::int32_t cooks;
  std::uint8_t early;
  std::uint8_t unrecovered;
  std::string output;
};

// Reads the problem, searches its root and returns what the post-processing left.
run_result solve_text(const char* text, bool show_before_cleanup = false) {
  reset_problem_state();
  reset_post_state();
  solutions = 0;
  cook_count = 0;
  output_file = std::tmpfile();
  EXPECT_NE(output_file, nullptr);
  std::string copy(text);
  copy += "\n";
  FILE* in = fmemopen(copy.data(), copy.size(), "r");
  EXPECT_NE(in, nullptr);
  EXPECT_EQ(arrange_problem(in), 0) << text;
  std::fclose(in);
  if (show_before_cleanup) opt_xt = 0xff;
  EXPECT_EQ(hi_root_direct(ndp_root), 0);
  run_result r{solutions, cook_count, early_mate_found, post_unrecovered, {}};
  std::fflush(output_file);
  std::rewind(output_file);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, output_file)) > 0) r.output.append(buf, n);
  std::fclose(output_file);
  output_file = nullptr;
  reset_problem_state();
  return r;
}

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

struct directmate_case {
  const char* what;
  const char* problem;
  std::int32_t solutions;
  std::int32_t cooks;
  bool early;
  const char* shown;      // a text the output file must hold, or null
  const char* not_shown;  // a text it must not hold, or null
};

const directmate_case directmate_cases[] = {
    // 1. 13飛打 同金 22金打: the one line, no cook.
    {"unique", "最善 14馬32と+飛金, 12玉22金42銀 #3", 1, 0, false, nullptr, "余詰："},
    // The 馬 on 34 guards 12: 12金打 mates at once although three moves are stated.
    {"early mate", "最善 34馬+金銀, 11玉 #3", 1, 0, true, "1手の早詰を検出しました...", nullptr},
    // Two keys: 22銀打 同玉 13飛打, and 21飛打 同玉 22飛成; the 角 on 12 is taken both times.
    {"cook", "最善 34桂12角+銀飛, 11玉43歩 #3", 2, 1, false, "余詰：1手目〔", nullptr},
    // 21飛打 12玉 and then 22馬 or 22飛成 both mate.
    {"last-move dual", "最善 32馬+飛, 11玉 #3", 1, 0, false, "最終手余詰〔", nullptr},
    // 13飛成 and any of the seven pieces interposed on 12, then 22角打: one line, and the
    // choice one ply before the last is noted as such.
    {"interposition before the last move", "最善 31と43飛+角, 11玉34桂 #3", 1, 0, false,
     "最終手前変化〔12[飛角金銀桂香]打〕", nullptr},
    // 54角成 同玉 and 54角生 同玉 reach one position: a choice of promotion. After 54角生 the
    // cook check proves 42玉 by a mate to the end, but 43角成 mates it six plies sooner: no
    // cook by way of 42玉.
    {"cook line's defence proven by a longer mate",
     "最善 77銀56桂58銀46歩63角35角37香26龍18龍, 73桂54金43玉32桂33桂 #15", 1, 0, false,
     "非限定：1手目〔54角<63〕成生", "余詰："},
};

TEST(PostDirectmate, VerdictsAndNotes) {
  for (const directmate_case& c : directmate_cases) {
    SCOPED_TRACE(c.what);
    const run_result r = solve_text(c.problem);
    EXPECT_EQ(r.solutions, c.solutions);
    EXPECT_EQ(r.cooks, c.cooks);
    EXPECT_EQ(r.early == 0xff, c.early);
    EXPECT_EQ(r.unrecovered, 0);
    EXPECT_EQ(has(r.output, "手の早詰を検出しました"), c.early) << r.output;
    if (c.shown) {
      EXPECT_TRUE(has(r.output, c.shown)) << r.output;
    }
    if (c.not_shown) {
      EXPECT_FALSE(has(r.output, c.not_shown)) << r.output;
    }
  }
}

// The notes of one problem's lines are not taken for those of the next: solved twice in one
// process, a cooked problem notes its cook both times.
TEST(PostDirectmate, NextProblemNotesItsOwnCook) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const run_result r = solve_text("最善 34桂12角+銀飛, 11玉43歩 #3");
    EXPECT_EQ(r.cooks, 1);
    EXPECT_TRUE(has(r.output, "余詰：1手目〔21飛打〕以下")) << r.output;
  }
}

// /XT shows the lines before the early-mate clean-up; its notes describe that tree and
// must not be printed with the final lines.
TEST(PostDirectmate, EarlyMateDisplayLeavesNoNotesBehind) {
  const run_result r = solve_text("最善 14馬32と+飛金, 12玉22金42銀 #5", true);
  EXPECT_EQ(r.early, 0xff);
  EXPECT_TRUE(has(r.output, "早詰確認、変化手順除去前の詰手順を表示します")) << r.output;
  EXPECT_FALSE(has(r.output, "〔〕")) << r.output;
}

}  // namespace
}  // namespace tovu
