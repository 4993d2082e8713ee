/*
 * Feeds short option texts to the parsers and checks three results: the global words they write,
 * the return code (0 accepted, -1 refused) and the text on stderr. Those words outlive a call, so
 * the fixture resets them before each test, and the table-driven loops reset them again before
 * every row. Some tests leave the reset out between calls on purpose, to see what a later option
 * does to an earlier one. Where a parser takes a second argument, 0xff also copies the result into
 * the matching `_saved` words, while 0 leaves them alone.
 */
#include "core/option_words.h"
#include "run/option.h"

#include <gtest/gtest.h>

#include <string>

namespace tovu {
namespace {

class OptionParsers : public ::testing::Test {
 protected:
  void SetUp() override { reset_options(); }
};

TEST_F(OptionParsers, SolutionLimit) {
  // Passing 0xff puts 3 into both words. The later calls pass 0, so `sol_limit_saved` must still
  // be 3 after `sol_limit` has moved on.
  parse_l_option("3", 0xff);
  EXPECT_EQ(sol_limit, 3);
  EXPECT_EQ(sol_limit_saved, 3);
  parse_l_option("5,0", 0);
  EXPECT_EQ(sol_limit, 0);  // the last one counts
  EXPECT_EQ(sol_limit_saved, 3);
  parse_l_option("-2", 0);
  EXPECT_EQ(sol_limit, -2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(parse_l_option("99999999999", 0), -1);  // too large for the word: refused, never wrapped
  testing::internal::GetCapturedStderr();
  // There is no reset before the refused call, so -2 left by the previous one shows that a refusal
  // keeps the old value.
  EXPECT_EQ(sol_limit, -2);
}

// Every number of an option value: no digits, a sign where none is allowed, or a value
// above what its word holds refuses the value and shows the item.
TEST_F(OptionParsers, MalformedNumbersAreRefusedWithTheirText) {
  using parser = int (*)(const char*);
  // These lambdas capture nothing, so they convert to the plain pointer type `parser`. They fix
  // the second argument at 0; the /M and /T parsers already take one argument and go into the
  // table directly.
  const parser e = [](const char* t) { return parse_e_option(t, 0); };
  const parser h = [](const char* t) { return parse_h_option(t, 0); };
  const parser l = [](const char* t) { return parse_l_option(t, 0); };
  const parser x = [](const char* t) { return parse_x_option(t, 0); };
  struct row {
    parser parse;
    const char* text;
    // How much text is echoed depends on the option: /E and /H show just the failing item (`PL
    // SM=ABC` gives `SM=ABC`), /L shows the whole value (`3,-5`), and /X shows the text from the
    // failing letter on.
    const char* message;  // empty: accepted
  } rows[] = {
      {e, "XXD=ABC", "tovu: /Eオプションの数値が誤っています... XXD=ABC\n"},
      {e, "XXD=-4", "tovu: /Eオプションの数値が誤っています... XXD=-4\n"},
      {e, "XXD=60001", "tovu: /Eオプションの数値が誤っています... XXD=60001\n"},
      {e, "PL SM=ABC", "tovu: /Eオプションの数値が誤っています... SM=ABC\n"},
      {e, "TD=65536,PL", "tovu: /Eオプションの数値が誤っています... TD=65536\n"},
      {e, "M9H=1073741825", "tovu: /Eオプションの数値が誤っています... M9H=1073741825\n"},
      {e, "SM=8589934592G", "tovu: /Eオプションの数値が誤っています... SM=8589934592G\n"},
      {e, "SM=1K", "tovu: /Eオプションの数値が誤っています... SM=1K\n"},
      {e, "XXD=60000 TD=65535 MHEH=1073741824 SM=0", ""},
      {e, "SM=2GB,PL", ""},  // as the header writes it
      {h, "HMPC=X", "tovu: /Hオプションの数値が誤っています... HMPC=X\n"},
      {h, "YHPC,HPC=3:X", "tovu: /Hオプションの数値が誤っています... HPC=3:X\n"},
      {h, "DSQC_TD=-2", "tovu: /Hオプションの数値が誤っています... DSQC_TD=-2\n"},
      {h, "HCPA:70000", "tovu: /Hオプションの数値が誤っています... HCPA:70000\n"},
      {h, "HPC=3X", "tovu: /Hオプションの数値が誤っています... HPC=3X\n"},
      {h, "HMPC HCPA HPC=65535:65535", ""},
      {l, "X", "tovu: /Lオプションの数値が誤っています... X\n"},
      {l, "3,-5", "tovu: /Lオプションの数値が誤っています... 3,-5\n"},
      {l, "1,,3", "tovu: /Lオプションの数値が誤っています... 1,,3\n"},
      {l, "2X", "tovu: /Lオプションの数値が誤っています... 2X\n"},
      {l, "-4,2147483647", ""},
      {parse_m_option, "HE=X", "tovu: /Mオプションの数値が誤っています... HE=X\n"},
      {parse_m_option, "HAS,YE=5KB", "tovu: /Mオプションの数値が誤っています... YE=5KB\n"},
      {parse_m_option, "14=-1", "tovu: /Mオプションの数値が誤っています... 14=-1\n"},
      {parse_m_option, "HE=9999999999", ""},  // clamped to the largest table
      {parse_t_option, "ABC", "tovu: /Tオプションの値が誤っています... ABC\n"},
      {parse_t_option, "70000", "tovu: /Tオプションの値が誤っています... 70000\n"},
      {x, "AP70000", "tovu: /Xオプションの数値が誤っています... P70000\n"},
  };
  for (const auto& r : rows) {
    reset_options();
    // Google Test allows one stderr capture at a time, so each row must collect its capture before
    // the next row starts one.
    testing::internal::CaptureStderr();
    const int rc = r.parse(r.text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.message) << r.text;
    EXPECT_EQ(rc, *r.message ? -1 : 0) << r.text;
  }
  // A refused value is never stored (it used to read as the largest one).
  reset_options();
  testing::internal::CaptureStderr();
  parse_e_option("XXD=ABC", 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(extra_cook_depth, 0);
}

// The limit is inclusive: 4 passes with a maximum of 4, 5 does not. Leading zeros do no harm, so
// 007 fits a maximum of 7.
TEST(ReadDecimal, StopsAtTheLargestValue) {
  struct row {
    const char* text;
    long long max;
    bool ok;
    long long value;
  } rows[] = {{"4", 4, true, 4},   {"5", 4, false, 0},  {"10", 9, false, 0}, {"65535", 65535, true, 65535},
              {"65536", 65535, false, 0}, {"x", 9, false, 0}, {"007", 7, true, 7}};
  for (const auto& r : rows) {
    const char* p = r.text;
    // Refused rows expect 0 here, so a partial number, such as the 1 of `10` under a maximum of 9,
    // must not be left behind.
    long long v = 0;
    EXPECT_EQ(read_decimal(p, r.max, &v), r.ok) << r.text;
    EXPECT_EQ(v, r.value) << r.text;
  }
}

TEST_F(OptionParsers, TraceDepth) {
  struct row {
    const char* text;
    // `A` without digits gives depth 2 and turns `all` on. A bad tail refuses the whole text: `3B`
    // leaves depth at 0, not 3.
    int rc, depth, all;
  } rows[] = {{"", 0, 2, 0}, {"A", 0, 2, 0xff}, {"-", 0, 0, 0},     {"5", 0, 5, 0},
              {"3A", 0, 3, 0xff}, {"Q", -1, 0, 0}, {"3B", -1, 0, 0}, {"70000", -1, 0, 0}};
  for (const auto& r : rows) {
    reset_options();
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse_t_option(r.text), r.rc) << r.text;
    EXPECT_EQ(testing::internal::GetCapturedStderr().empty(), r.rc == 0) << r.text;  // a refusal says so
    EXPECT_EQ(trace_depth, r.depth) << r.text;
    EXPECT_EQ(trace_all, r.all) << r.text;
  }
}

TEST_F(OptionParsers, XLetters) {
  EXPECT_EQ(parse_x_option("PV3", 0xff), 0);
  // P without a number gives 2; the V that follows is read as the next letter, with 3 as its own
  // number.
  EXPECT_EQ(opt_xp, 2);
  EXPECT_EQ(verbosity, 3);
  EXPECT_EQ(verbosity_saved, 3);
  reset_options();
  // Lower case works too, and the letters run together: p12, a, c, d, o, s, t, l1, x1f. The number
  // after x is hexadecimal, hence 0x1f below.
  EXPECT_EQ(parse_x_option("p12acdostl1x1f", 0), 0);
  EXPECT_EQ(opt_xp, 12);
  EXPECT_TRUE(options & OPT_XA);
  // The AND equals 0xff only if all five words have their low eight bits set, so one missed letter
  // fails it.
  EXPECT_EQ(opt_xc & opt_xd & opt_xo & symmetry_opt & opt_xt, 0xff);
  EXPECT_EQ(opt_xd_saved, 0);
  EXPECT_EQ(xl_value, 1);
  EXPECT_EQ(check_rep_limit, 1);
  EXPECT_EQ(xx_bits, 0x1f);
  reset_options();
  EXPECT_EQ(parse_x_option("L*", 0), 0);
  EXPECT_EQ(xl_value, INT32_MAX);
  testing::internal::CaptureStderr();
  EXPECT_EQ(parse_x_option("XZ", 0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tovu: /XXxxオプションの値が誤っています...\n");
}

TEST_F(OptionParsers, EscapeTables) {
  struct row {
    const char* text;
    // Expected table sizes in entries. 64MB is 67108864 bytes, and 67108864 / 24 rounded down is
    // 2796202. Plain numbers are entries already and are held between 1000000 and 2000000000, so
    // 10 becomes 1000000.
    std::int64_t mhe, mye;
    std::uint32_t bits;
  } rows[] = {
      {"HE=64MB", 2796202, 1000000, OPT_MHE | OPT_HE_GIVEN},
      {"HE=10", 1000000, 1000000, OPT_MHE | OPT_HE_GIVEN},
      {"9=5000000,YE", 5000000, 1000000, OPT_MHE | OPT_HE_GIVEN | OPT_MYE | OPT_YE_GIVEN},
      {"YE=99999999999", 1000000, 2000000000, OPT_MYE | OPT_YE_GIVEN},
      {"HAS,-2", 1000000, 1000000, OPT_HAS | OPT_YAS},
      {"HE,-", 1000000, 1000000, OPT_HE_GIVEN},
  };
  for (const auto& r : rows) {
    reset_options();
    parse_m_option(r.text);
    EXPECT_EQ(mhe_entries, r.mhe) << r.text;
    EXPECT_EQ(mye_entries, r.mye) << r.text;
    // Comparing the whole word also catches stray bits. In `HE,-` the minus takes away OPT_MHE but
    // leaves OPT_HE_GIVEN.
    EXPECT_EQ(options, r.bits) << r.text;
  }
}

TEST_F(OptionParsers, Hints) {
  parse_h_option("HMPC2=5:4 HMPC", 0xff);
  EXPECT_TRUE(hints & HINT_HMPC2);
  // The plain HMPC after HMPC2 must not set its own bit.
  EXPECT_FALSE(hints & HINT_HMPC);
  EXPECT_EQ(hmpc2, 5);
  // The number after the colon is stored one lower: 4 gives 3 here, and 6 gives 5 for HPC below.
  // DSQC_TD=7 likewise becomes 6, but HCPA:4 stays 4.
  EXPECT_EQ(hmpc2_m, 3);
  EXPECT_EQ(hints_saved, hints);
  reset_options();
  parse_h_option("HHPC,HPC=3:6,DSQC_TD=7,DSQC,HCPA:4,NSMT", 0);
  EXPECT_EQ(hints, HINT_HHPC | HINT_HPC | HINT_HCPA | HINT_NSMT);  // bare DSQC does nothing
  EXPECT_EQ(hpc, 3);
  EXPECT_EQ(hpc_m, 5);
  EXPECT_EQ(dsqc_td, 6);
  EXPECT_EQ(hcpa, 4);
  EXPECT_EQ(hints_saved, 0u);
  // Runs on the hints of the previous call, where HPC was set, so the trailing minus has something
  // to clear.
  parse_h_option("HPC-", 0);
  EXPECT_FALSE(hints & HINT_HPC);
}

TEST_F(OptionParsers, EKeywords) {
  EXPECT_EQ(parse_e_option("MHEH=1000 MYEH=1024 SM=2G XXD=3 TD=9 PL NSAM WFS", 0xff), 0);
  // 1000 becomes 1024, yet 1024 becomes 2048: the results match the next power of two strictly
  // above the number given.
  EXPECT_EQ(mhe_buckets, 1024);
  EXPECT_EQ(mye_buckets, 2048);
  // The size is held in bytes. Without LL, 2 << 30 would be 2^31, which a 32-bit int cannot hold.
  EXPECT_EQ(sm_size, 2LL << 30);
  EXPECT_EQ(sm_unit, 'G');
  // XXD is stored one lower than typed, whereas TD below is stored as typed.
  EXPECT_EQ(extra_cook_depth, 2);
  EXPECT_EQ(test_depth, 9);
  EXPECT_EQ(opt_pl & opt_nsam & opt_pl_saved, 0xff);
  EXPECT_TRUE(options & OPT_WFS);
  // No reset here: PL- and WFS- must undo what the first call switched on, and SM must replace the
  // earlier size.
  EXPECT_EQ(parse_e_option("SM=512M,PL-,WFS-", 0), 0);
  EXPECT_EQ(sm_size, 512LL << 20);
  EXPECT_EQ(opt_pl, 0);
  EXPECT_FALSE(options & OPT_WFS);
}

TEST_F(OptionParsers, ObstacleSquares) {
  EXPECT_EQ(parse_e_option("ROCK=55,56 PIT=(11 99)", 0), 0);
  // A square's index is (first digit - 1) * 9 + (second digit - 1), so 55 is 40, 11 is 0 and 99 is
  // 80. The calls in this test build on each other, so their order matters.
  EXPECT_EQ(special_squares[(5 - 1) * 9 + 4], SQ_ROCK);
  EXPECT_EQ(special_squares[(5 - 1) * 9 + 5], SQ_ROCK);
  EXPECT_EQ(special_squares[0], SQ_PIT);
  EXPECT_EQ(special_squares[80], SQ_PIT);
  EXPECT_EQ(special_square_count[1], 2);
  // `+=` keeps the rocks on 55 and 56 and adds a third; a plain `=` would first remove them.
  EXPECT_EQ(parse_e_option("ROCK+=57", 0), 0);
  EXPECT_EQ(special_square_count[1], 3);
  EXPECT_EQ(parse_e_option("ROCK=12", 0), 0);  // replaces the rocks
  EXPECT_EQ(special_square_count[1], 1);
  EXPECT_EQ(special_squares[(5 - 1) * 9 + 4], 0);
  EXPECT_EQ(parse_e_option("PIT-", 0), 0);
  EXPECT_EQ(special_square_count[2], 0);
  // Only squares 11 to 99: a digit outside 1..9 refuses the option.
  testing::internal::CaptureStderr();
  EXPECT_EQ(parse_e_option("PRMD=5A", 0), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("PRMD"), std::string::npos);
}

}  // namespace
}  // namespace tovu
