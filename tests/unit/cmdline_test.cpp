#include "core/option_words.h"
#include "core/run_state.h"
#include "core/text.h"
#include "run/cmdline.h"
#include "run/option.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>


namespace tovu {
namespace {

// Arguments as a writable argv (the scanner cuts and upper-cases in place).
struct args {
  std::vector<std::string> store;
  std::vector<char*> argv;
  explicit args(std::vector<std::string> a) : store(std::move(a)) {
    store.insert(store.begin(), "tovu");
    for (auto& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
  }
};

struct scan_case {
  std::vector<std::string> argv;
  std::string expected;  // each result as letter=value, '|' between results
};

std::string scan_all(std::vector<std::string> a) {
  reset_command_line();
  args ar(std::move(a));
  std::string out;
  for (int n = 0; n < 20; ++n) {
    int c = get_option(ar.argv.data(), option_spec);
    if (c == -1) break;
    if (!out.empty()) out += '|';
    out += static_cast<char>(c);
    if (opt_arg) out += "=" + std::string(opt_arg);
  }
  return out;
}

TEST(GetOption, LettersValuesAndRefusals) {
  const scan_case cases[] = {
      {{"/T3/XA"}, "T=3|X=A"},
      {{"/t3", "/l5,2"}, "T=3|L=5,2"},
      {{"/O"}, "O=TQ000.TQO"},
      {{"/T"}, "T=2"},
      {{"/X"}, "X= "},
      {{"/B"}, "B= "},
      {{"/B2/BM"}, "B=2|B=M"},
      {{"/P"}, "P"},
      {{"/PX"}, "?"},
      {{"/Q"}, "?"},
      {{"/L"}, "?"},
      {{"/"}, "?"},
      {{"/Q/T3", "/L1"}, "?|L=1"},
      {{"p.txt", "/L0"}, "*=p.txt|L=0"},
      // A file name is never cut or upper-cased.
      {{"dir/Prob.txt"}, "*=dir/Prob.txt"},
      // File-name options take the rest of their argument.
      {{"/T3/O/tmp/out.tqo"}, "T=3|O=/TMP/OUT.TQO"},
      {{"/Rsave/x.tqs"}, "R=SAVE/X.TQS"},
      {{"/EF1=KN/L2"}, "E=F1=KN|L=2"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.argv) shown += a + " ";
    EXPECT_EQ(scan_all(c.argv), c.expected) << shown;
  }
}

TEST(GetOption, AnExistingFileBeginningWithSlashIsAFileName) {
  char name[] = "/tmp/tovu_cmdline_testXXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(scan_all({name, "/L1"}), std::string("*=") + name + "|L=1");
  std::remove(name);
  // A missing file in an existing directory is still a file name, never options to be read
  // as "/T", "/O" and so on.
  EXPECT_EQ(scan_all({"/tmp/tovu-no-such-dir/p.txt"}), "*=/tmp/tovu-no-such-dir/p.txt");
}

TEST(GetOption, EndsForGoodAtTheLastArgument) {
  reset_command_line();
  args ar({"/L1"});
  EXPECT_EQ(get_option(ar.argv.data(), option_spec), 'L');
  EXPECT_EQ(get_option(ar.argv.data(), option_spec), -1);
  EXPECT_EQ(get_option(ar.argv.data(), option_spec), -1);
  EXPECT_EQ(get_option(nullptr, option_spec), -1);
}

TEST(CommandLine, KeepsTheLetterCaseOfEveryETextInItsArgument) {
  reset_command_line();
  reset_options();
  args ar({"/L5/Eab", "/Ecd/Eef", "/T2"});
  FILE* f = parse_command_line(static_cast<int>(ar.argv.size() - 1), ar.argv.data());
  EXPECT_EQ(f, nullptr);
  ASSERT_EQ(stored_e_text_count(), 3);
  EXPECT_STREQ(stored_e_text(0), "ab");
  EXPECT_STREQ(stored_e_text(1), "cd");
  EXPECT_STREQ(stored_e_text(2), "ef");
  // Each "/E" value was parsed with its own as-typed text.
  EXPECT_STREQ(e_option_text, "ef");
  EXPECT_EQ(sol_limit, 5);
  EXPECT_EQ(trace_depth, 2);
  run_state = RS_SOLVE;
  reset_options();
}

TEST(CommandLine, FileNamesKeepTheirCase) {
  reset_command_line();
  reset_options();
  args ar2({"/T1/Rsub/Save.TQS"});
  FILE* f = parse_command_line(static_cast<int>(ar2.argv.size() - 1), ar2.argv.data());
  EXPECT_EQ(f, nullptr);
  EXPECT_STREQ(save_name, "sub/Save.TQS");
  EXPECT_EQ(resume_open, 0);  // no such save file: not a resume run
  EXPECT_EQ(run_state, RS_EDITOR);  // no problem file
  run_state = RS_SOLVE;  // later tests define pieces as a solving run does
}

TEST(SjisByteClass, SingleLeadAndTrailBytes) {
  // 漢 = 8A BF, ｱ (half-width katakana) = B1, 表 = 95 5C (trail byte is a backslash).
  const char text[] = "a\x8a\xbf" "b\xb1\x95\x5c" "c";
  const int expected[] = {0, 1, 2, 0, 0, 1, 2, 0};
  for (std::size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
    EXPECT_EQ(sjis_byte_class(text, i), expected[i]) << "position " << i;
  }
  // A lead byte in the range E0..FC, and an ASCII letter used as a trail byte.
  EXPECT_EQ(sjis_byte_class("\xe0\x7b", 1), 2);
  EXPECT_EQ(sjis_byte_class("\x83\x41", 1), 2);
}

TEST(UpcaseSjis, LeavesSecondBytesAlone) {
  char text[] = "ab\x83\x61z";  // 0x83 0x61 is one character whose second byte is 'a'
  upcase_sjis(text);
  EXPECT_STREQ(text, "AB\x83\x61Z");
}

}  // namespace
}  // namespace tovu
