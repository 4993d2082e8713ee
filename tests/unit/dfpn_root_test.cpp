// Root drivers of proven roots: they hand the root to the post-processing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/run_state.h"
#include "moves/legality.h"
#include "run/arrange.h"
#include "search/dfpns_sub.h"
#include "search/node_hash.h"
#include "search/pool.h"

namespace tovu {
namespace {

TEST(DfpnRoot, ProvenRootGoesToThePostProcessing) {
  reset_problem_state();
  const char text[] = "「t」\n最善 14馬32と +飛金, 12玉22金42銀 #3\n";
  FILE* f = fmemopen(const_cast<char*>(text), std::strlen(text), "r");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(arrange_problem(f), 0);
  std::fclose(f);
  next_progress = 0xffffffff;
  EXPECT_EQ(hi_root_direct(ndp_root), 0);
  EXPECT_TRUE(node_proven(ndp_root));
  EXPECT_EQ(run_state, RS_SOLVE);
  reset_problem_state();
}

}  // namespace
}  // namespace tovu
