#include "core/problem.h"
#include "run/arrange.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "pieces/fairy_slot.h"

namespace tovu {
namespace {

std::uint8_t sq(int file, int rank) { return static_cast<std::uint8_t>((file - 1) * 9 + (rank - 1)); }

int read_moves(const char* text) {
  std::strcpy(line_buf, text);
  std::string typed(text);
  upcase_outside_quotes(line_buf);
  return parse_upstream_moves(line_buf, typed.c_str());
}

TEST(UpstreamMoves, PatternsOfAPrescribedList) {
  reset_piece_state();
  read_moves("MOVES=13飛打,同金<22 -- 22金打 5*成 **-34○");
  ASSERT_EQ(upstream_count, 6);
  const move& m1 = upstream_moves[1];
  EXPECT_EQ(m1.to, sq(1, 3));
  EXPECT_EQ(m1.pc, PC_HI);
  EXPECT_EQ(m1.flags, 0x04);  // a drop
  EXPECT_EQ(m1.flags2, 0);
  const move& m2 = upstream_moves[2];
  EXPECT_EQ(m2.flags, 0x40);  // destination as before
  EXPECT_EQ(m2.pc, PC_KI);
  EXPECT_EQ(m2.from, sq(2, 2));
  EXPECT_EQ(upstream_moves[3].pc, 0xff);  // left open
  EXPECT_EQ(upstream_moves[3].to, NOP);
  EXPECT_EQ(upstream_moves[4].to, sq(2, 2));
  const move& m5 = upstream_moves[5];
  EXPECT_EQ(m5.to, 90 + 5);  // file 5, any rank
  EXPECT_EQ(m5.flags & 0x01, 0x01);  // no piece named
  EXPECT_EQ(m5.flags2, 0x80);         // promotes
  const move& m6 = upstream_moves[6];
  EXPECT_EQ(m6.sq2, NOP);
  EXPECT_EQ(m6.flags & 0x20, 0x20);  // a second square required, left open
  EXPECT_EQ(m6.to, sq(3, 4));
  // "MOVES+=" goes on after the last entry; "--N" leaves N plies open.
  read_moves("MOVES+=--2 11と");
  EXPECT_EQ(upstream_count, 9);
  EXPECT_EQ(upstream_moves[9].pc, PC_TO);
  // A new list starts again at ply 1, and grows beyond its first capacity.
  std::string many = "MOVES=--150 55歩";
  read_moves(many.c_str());
  EXPECT_EQ(upstream_count, 151);
  EXPECT_GE(upstream_cap, 152);
  EXPECT_EQ(upstream_moves[151].pc, PC_FU);
  EXPECT_EQ(upstream_moves[1].pc, 0xff);
  // At most 10000 open plies at a time: more refuses the list, the caret under the count.
  EXPECT_EQ(read_moves("MOVES=--10000 55歩"), 0);
  EXPECT_EQ(upstream_count, 10001);
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_moves("MOVES=--10001 55歩"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "？？？  MOVES=の空き手数が大き過ぎます（10000まで）...\nMOVES=--10001 55歩\n        *\n");
}

// The echo of an input line shows its control bytes (a tab excepted) as "^X", and the
// caret stays under the offending character, in a wrapped line too.
TEST(InputError, ControlBytesAreShownEscaped) {
  const std::string long_line = "\x1b" + std::string(79, 'a');
  struct row {
    std::string line;
    std::size_t at;
    std::string shown;
  } rows[] = {
      {"11\x1b\x07玉 x", 4, "？？？  E...\n11^[^G玉 x\n      *\n"},
      {"a\tb\x7f", 2, "？？？  E...\na\tb\x7f\n  *\n"},
      {long_line, 79, "？？？  E...\n^[" + std::string(72, 'a') + "\n" + std::string(7, 'a') + "\n      *\n"},
  };
  for (const auto& r : rows) {
    std::strcpy(line_buf, r.line.c_str());
    testing::internal::CaptureStderr();
    show_input_error("E", line_buf + r.at);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.shown) << r.at;
  }
}

TEST(ReaderText, TitlesAndBlanks) {
  struct row {
    const char* text;
    const char* title;
    const char* rest;
  } rows[] = {
      {"「詰将棋」 協力詰", "詰将棋", " 協力詰"},
      {"『例題』最善", "例題", "最善"},
      {"\"quoted\" x", "quoted", " x"},
      {"「  」 x", "", " x"},
      {"「unclosed x", "unclosed", " x"},
      {"no title", "", "no title"},
  };
  for (const auto& r : rows) {
    problem_title[0] = 0;
    std::strcpy(line_buf, r.text);
    char* rest = parse_title(line_buf);
    ASSERT_NE(rest, nullptr) << r.text;
    EXPECT_STREQ(problem_title, r.title) << r.text;
    EXPECT_STREQ(rest, r.rest) << r.text;
  }
  std::strcpy(line_buf, "ab\"cd\"ef\x83\x61");
  upcase_outside_quotes(line_buf);
  EXPECT_STREQ(line_buf, "AB\"cd\"EF\x83\x61");
  EXPECT_STREQ(skip_to_blank("漢字 x"), " x");
}

// A stream that repeats one pattern for far longer than any problem (64 MiB), counting
// what it hands out.
struct repeating_stream {
  std::string pattern;
  std::size_t served = 0;
};

ssize_t repeat_read(void* cookie, char* buf, size_t size) {
  auto* rs = static_cast<repeating_stream*>(cookie);
  constexpr std::size_t end = 64u << 20;
  std::size_t n = 0;
  while (n < size && rs->served < end) buf[n++] = rs->pattern[rs->served++ % rs->pattern.size()];
  return static_cast<ssize_t>(n);
}

// The reading of a problem ends at its text limit (4 MiB) however the text goes on.
TEST(ReaderText, EndlessInputEndsAtTheProblemTextLimit) {
  const struct {
    const char* what;
    std::string pattern;
    const char* message;
  } cases[] = {
      {"comment lines", ";\n", "入力データが大き過ぎます（4MBまで）"},
      {"NUL bytes", std::string(1, '\0'), "入力データが大き過ぎます（4MBまで）"},
      {"a line without end", "a", "入力行が長過ぎます（1023バイトまで）"},
  };
  for (const auto& c : cases) {
    reset_problem_state();
    repeating_stream rs{c.pattern};
    FILE* f = fopencookie(&rs, "r", cookie_io_functions_t{repeat_read, nullptr, nullptr, nullptr});
    ASSERT_NE(f, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(arrange_problem(f), -1) << c.what;
    const std::string err = testing::internal::GetCapturedStderr();
    std::fclose(f);
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    EXPECT_LT(rs.served, 5u << 20) << c.what;
  }
  reset_problem_state();
}

}  // namespace
}  // namespace tovu
