#include "run/notation.h"

#include <gtest/gtest.h>

#include <string>

namespace tovu {
namespace {

TEST(FormatCount, ThousandsSeparators) {
  struct row {
    long millions, units;
    const char* text;
  } rows[] = {
      {1, 234567, "1,234,567"}, {0, 999, "999"},       {12, 345, "12,000,345"}, {0, 1000, "1,000"},
      {0, 0, "0"},              {0, 100000, "100,000"}, {123, 456789, "123,456,789"}, {0, -1234, "-1,234"},
  };
  for (const auto& r : rows) {
    char buf[COUNT_TEXT_SIZE];
    EXPECT_EQ(std::string(format_count(r.millions, r.units, buf)), r.text) << r.millions << " " << r.units;
  }
}

}  // namespace
}  // namespace tovu
