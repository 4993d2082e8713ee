#include "core/run_state.h"

#include <gtest/gtest.h>

namespace tovu {
namespace {

TEST(Exits, FailedInternalCheckReportsWhereAndExits255) {
  int depth = 3;
  EXPECT_EXIT(TOVU_CHECK(depth < 2), testing::ExitedWithCode(255),
              "\ntests/unit/exit_test.cpp\\([0-9]+\\): depth < 2\n");
}

TEST(Exits, ExhaustedMemoryEndsTheRunWith9) {
  EXPECT_EXIT(fatal_memory_error("ab"), testing::ExitedWithCode(9), "^tovu: ab");
  search_start_time = 100;  // during a search the message stands apart from the status line
  EXPECT_EXIT(fatal_memory_error("ab"), testing::ExitedWithCode(9), "^\n\ntovu: ab");
  search_start_time = 0;
}

}  // namespace
}  // namespace tovu
