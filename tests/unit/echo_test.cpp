// The board diagram, the hands, the fairy piece list, the move list and the option echoes.
#include "search/echo.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/option_words.h"
#include "core/position.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"
#include "run/arrange.h"
#include "search/pool.h"
#include "stream_text.h"

namespace tovu {
namespace {

// Takes the slot number from the digit after the first letter, so "F2=..." defines slot 2 and
// "P1=..." the promoted form of slot 1. Output is captured to keep messages out of the test log;
// success is judged by the returned code, which is 0.
int define(const std::string& d) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int slot = d[1] - '0';
  int rc = d.rfind("CX=", 0) == 0 ? define_chameleons(d.c_str(), d.c_str())
           : d[0] == 'F'          ? define_fairy_piece(d.c_str(), d.c_str(), slot)
                                  : define_promoted_fairy_piece(d.c_str(), d.c_str(), slot);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return rc;
}

void read_moves(const char* text) {
  std::strcpy(line_buf, text);
  // This copy is made before line_buf is changed to upper case, because the parser wants both
  // spellings.
  std::string typed(text);
  upcase_outside_quotes(line_buf);
  parse_upstream_moves(line_buf, typed.c_str());
}

class Echo : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_problem_state();
    problem = root_template;
    // The template may come with men in hand; the diagrams are to show just what a test puts
    // there.
    std::memset(problem.hi_hand, 0, sizeof problem.hi_hand);
    std::memset(problem.yo_hand, 0, sizeof problem.yo_hand);
  }
  void TearDown() override { reset_problem_state(); }
  static void place(phase& p, int file, int rank, int pc, std::uint8_t side) {
    p.board[make_square(file, rank)] = static_cast<std::uint8_t>(pc | side);
  }
};

// --- the board ------------------------------------------------------------------------------

TEST_F(Echo, OneBoardDiagram) {
  place(problem, 5, 1, PC_OU, B_YO);
  place(problem, 5, 3, PC_KI, B_HI);
  place(problem, 1, 3, PC_FU, B_YO);
  place(problem, 9, 9, PC_NG, B_HI);
  place(problem, 2, 2, PC_RY, B_YO);
  problem.hi_hand[PC_HI] = 1;
  problem.hi_hand[PC_FU] = 3;
  // The defender's hand stands above the board and the attacker's below. Files run from 9 to 1, a
  // defender man is marked with v, and a count is written only above one: 飛 for one rook, 歩3 for
  // three pawns.
  const std::string expected =
      "持駒：なし\n"
      "  ９ ８ ７ ６ ５ ４ ３ ２ １\n"
      "+---------------------------+\n"
      "| ・ ・ ・ ・" + std::string(piece_cell[B_YO | PC_OU]) + " ・ ・ ・ ・|一\n"
      "| ・ ・ ・ ・ ・ ・ ・v龍 ・|二\n"
      "| ・ ・ ・ ・ 金 ・ ・ ・v歩|三\n"
      "| ・ ・ ・ ・ ・ ・ ・ ・ ・|四\n"
      "| ・ ・ ・ ・ ・ ・ ・ ・ ・|五\n"
      "| ・ ・ ・ ・ ・ ・ ・ ・ ・|六\n"
      "| ・ ・ ・ ・ ・ ・ ・ ・ ・|七\n"
      "| ・ ・ ・ ・ ・ ・ ・ ・ ・|八\n"
      "| 全 ・ ・ ・ ・ ・ ・ ・ ・|九\n"
      "+---------------------------+\n"
      "持駒：飛歩3\n"
      "\n";
  // A null second phase selects the form with a single board.
  EXPECT_EQ(capture([](FILE* f) { print_board(&problem, nullptr, f); }), expected);
}

TEST_F(Echo, TwoBoardDiagramWithImitator) {
  ASSERT_EQ(define("F1=IM"), 0);
  // 0xff would mean that no slot holds the Imitator, and the cell lookup below would then use a
  // code that is no piece.
  ASSERT_NE(role_pc.imitator_pc, 0xff);
  const std::string im = piece_cell[role_pc.imitator_pc];
  ASSERT_EQ(im.size(), 3u);
  phase start = problem, end = problem;
  place(start, 1, 1, PC_KY, B_YO);
  start.yo_hand[PC_KI] = 2;
  start.hi_hand[PC_KA] = 1;
  place(end, 9, 1, PC_UM, B_HI);
  end.imitator = make_square(5, 5);
  start.imitator = make_square(5, 5);
  place(start, 5, 5, PC_GI, B_HI);  // a man on the square hides the Imitator's mark
  end.hi_hand[PC_KA] = 0;
  const std::string empty_row = "| ・ ・ ・ ・ ・ ・ ・ ・ ・|";
  // The right board begins at byte 39 in each line: the border is 29 bytes plus 10 blanks, and a
  // rank line is 31 bytes, counting its two-byte numeral, plus 8.
  std::string expected =
      "持駒：金2                              持駒：なし\n"
      "  ９ ８ ７ ６ ５ ４ ３ ２ １             ９ ８ ７ ６ ５ ４ ３ ２ １\n"
      "+---------------------------+          +---------------------------+\n"
      "| ・ ・ ・ ・ ・ ・ ・ ・v香|一        | 馬 ・ ・ ・ ・ ・ ・ ・ ・|一\n";
  const char* numerals[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
  for (int rank = 2; rank <= 9; ++rank) {
    if (rank == 5) {
      expected += "| ・ ・ ・ ・ 銀 ・ ・ ・ ・|五        | ・ ・ ・ ・" + im + " ・ ・ ・ ・|五\n";
      continue;
    }
    expected += empty_row + numerals[rank - 1] + "        " + empty_row + numerals[rank - 1] + "\n";
  }
  expected +=
      "+---------------------------+          +---------------------------+\n"
      "持駒：角                               持駒：なし\n"
      "\n";
  EXPECT_EQ(capture([&](FILE* f) { print_board(&start, &end, f); }), expected);
}

// --- the hands --------------------------------------------------------------------------

TEST_F(Echo, HandsSplitOnlyInTheTwoHandForm) {
  ASSERT_EQ(define("F1=KN"), 0);
  ASSERT_EQ(define("F2=F*/CD:乙{*11}@H"), 0);
  ASSERT_EQ(define("F3=F*/EF:丙{*12}@H"), 0);
  ASSERT_EQ(define("F4=F*/GH:丁{*13}@H"), 0);
  ASSERT_EQ(define("F5=F*/IJ:戊{*14}@H"), 0);
  ASSERT_EQ(define("F6=F*/KL:己{*15}@@"), 0);  // not holdable: never shown
  std::int16_t full[HAND_KINDS] = {};
  // Pairs of hand kind and count. The printer goes through the kinds in this order, the ordinary
  // men before the fairy slots.
  const int counts[][2] = {{PC_HI, 2}, {PC_KA, 2}, {PC_KI, 4}, {PC_GI, 4}, {PC_KE, 4}, {PC_KY, 4}, {PC_FU, 18},
                           {PC_F1, 2}, {PC_F1 + 1, 3}, {PC_F1 + 2, 1}, {PC_F1 + 3, 5}, {PC_F1 + 4, 1}, {PC_F1 + 5, 1}};
  for (const auto& c : counts) full[c[0]] = static_cast<std::int16_t>(c[1]);
  std::int16_t none[HAND_KINDS] = {};
  std::int16_t small[HAND_KINDS] = {};
  small[PC_FU] = 1;
  small[PC_OU] = 1;  // the king is not a hand kind
  // 41 bytes: split before 丁, the first double-byte character at byte 35 or later.
  const std::string head = "持駒：飛2角2金4銀4桂4香4歩18騎2乙3丙";
  // 丙 begins at byte 34, just short of the limit, and 丁 at byte 36, so the first line ends here.
  // The size is asserted because the blanks in the rows below are worked out from it.
  ASSERT_EQ(head.size(), 36u);
  // The continuation is indented by the six bytes of 持駒： so that its men stand under those above.
  const std::string rest = "      丁5戊";
  // A null second hand gives the single form, which is not split however long it gets. last set to
  // 0xff adds a blank line at the end. In the double form the second hand starts at byte 39: 36
  // bytes and 3 blanks, or 11 bytes and 28 blanks on the continuation line.
  struct row {
    const char* what;
    const std::int16_t* first;
    const std::int16_t* second;
    std::uint8_t last;
    std::string expected;
  } rows[] = {
      {"one hand, not split", full, nullptr, 0, head + "丁5戊\n"},
      {"none, last", none, nullptr, 0xff, "持駒：なし\n\n"},
      {"king skipped", small, nullptr, 0, "持駒：歩\n"},
      {"first split", full, none, 0,
       head + "   持駒：なし\n" + rest + std::string(39 - rest.size(), ' ') + "\n"},
      {"second split", none, full, 0xff,
       "持駒：なし" + std::string(29, ' ') + head + "\n" + std::string(39, ' ') + rest + "\n\n"},
      {"both split", full, full, 0, head + "   " + head + "\n" + rest + std::string(28, ' ') + rest + "\n"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(capture([&](FILE* f) { print_hands(f, r.first, r.second, r.last); }), r.expected) << r.what;
  }
}

// --- the fairy piece list ---------------------------------------------------------------

TEST_F(Echo, FairyPieceLines) {
  // defs are applied in order, so a promoted form follows its base piece. The brackets show the
  // census as attacker+defender, [1+2], or as one total for a neutral piece, [3]. Slots other than
  // the first have no census set and print [0+0]. The editor state, used in the last row, puts the
  // slot name such as F1: in front.
  struct row {
    std::vector<std::string> defs;
    std::string expected;
    std::uint8_t state = RS_SOLVE;
  } rows[] = {
      // the royal mark takes the place of the blank before the movement text
      {{"F1=F*/AB:甲`甲駒`{*12}@R"}, "甲: 甲駒王 {*12} [1+2]\n"},
      // "=王" is implied by a name holding 王 or 玉; the royal name needs no mark
      {{"F1=F*/CD:乙`乙王`{=王}@R"}, "乙: 乙王 [1+2]\n"},
      {{"F1=F*/CD:乙`乙玉`{=王}"}, "乙: 乙玉 [1+2]\n"},
      {{"F1=F*/CD:乙`乙駒`{=王}"}, "乙: 乙駒 {=王} [1+2]\n"},
      // after "）" no blank; the mark goes before the brace
      {{"F1=F*/EF:丙`丙（x）`{=OU}@R"}, "丙: 丙（x）王{=OU} [1+2]\n"},
      // a name with "［" takes no movement text; the mark goes before "［"
      {{"F1=KN@R"}, "騎: Knight王［(1,2)-Leaper］[1+2]\n"},
      // 龍王 does not make a name royal
      {{"F1=F*/IJ:戊`龍王戊`{*11}@R"}, "戊: 龍王戊王 {*11} [1+2]\n"},
      {{"F1=F*/IJ:戊`戊KING`{*11}@R"}, "戊: 戊KING {*11} [1+2]\n"},
      // without a brace or bracket the mark goes at the end; the promoted form is only reserved
      {{"F1=GI/XG:戊`戊`@R"}, "戊: 戊王 >>（登録済成駒を予約）[1+2]\n"},
      {{"F1=KN@N"}, "n騎: 中立Knight［(1,2)-Leaper］[3]\n"},
      {{"F1=KN/XY:甲`Long name`@U"}, "甲: Long name [1+2], 不滅\n"},
      {{"F1=OU@@"}, "玉: 王将 [1+2], 取捨て\n"},
      {{"F1=GY@@R:玉"}, "玉: 王将 [1+2]\n"},
      {{"F1=IM"}, "■: Imitator、取捨て\n"},
      {{"F1=F*/GH:丁`丁 （y）`{*11}@RP", "P1=F*/KL:己`己駒`{*22}@@"},
       "丁: 丁 （y）王{*11} >> 己: 己駒 {*22} [1+2], 取捨て\n"},
      {{"F1=CX", "F2=CX1{=KN>GI}", "F3=CX2{=GI>KN}"},
       "面: カメレオン持駒/代表 [1+2]\n口: カメレオン盤駒１（>日）[0+0]\n日: カメレオン盤駒２（>口）[0+0]\n"},
      {{"F1=CX@R", "F2=CX1{=KN>GI}@R", "F3=CX2{=GI>KN}@R"},
       "面: カメレオン王 持駒/代表 [1+2]\n口: カメレオン王 盤駒１（>日）[0+0]\n日: カメレオン王 盤駒２（>口）[0+0]\n"},
      {{"F1=KN", "F3=F*/AB:甲{*12}@H"}, "F1: 騎: Knight［(1,2)-Leaper］[1+2]\nF3: 甲: フェアリー駒３ {*12} [0+0]\n", RS_EDITOR},
  };
  for (auto& r : rows) {
    // Drops the definitions of the previous row, which would otherwise still be listed.
    reset_problem_state();
    std::string name;
    for (const auto& d : r.defs) {
      name += d + " ";
      ASSERT_EQ(define(d), 0) << d;
    }
    // Three different values, so that a mix-up of the counters shows in the text.
    hi_census[PC_F1] = 1;
    yo_census[PC_F1] = 2;
    pc_census[PC_F1] = 3;
    run_state = r.state;
    EXPECT_EQ(capture([](FILE* f) { print_fairy_piece_list(f); }), r.expected) << name;
    run_state = RS_SOLVE;
  }
}

TEST_F(Echo, ObstacleLinesAfterTheSlots) {
  ASSERT_EQ(define("F2=KN"), 0);
  // The number behind an obstacle is how many squares hold it, two rocks and one pit here. They
  // are listed after the fairy slots.
  special_squares[make_square(1, 1)] = PC_ROCK;
  special_squares[make_square(2, 1)] = PC_ROCK;
  special_squares[make_square(3, 1)] = PC_PIT;
  // A cell is three bytes with a one-byte side mark in front, and the list shows the two-byte
  // character without it.
  const std::string rock = std::string(piece_cell[PC_ROCK]).substr(1);
  const std::string pit = std::string(piece_cell[PC_PIT]).substr(1);
  EXPECT_EQ(capture([](FILE* f) { print_fairy_piece_list(f); }),
            "騎: Knight［(1,2)-Leaper］[0+0]\n" + rock + ": " + PIECE(PC_ROCK).name + " [2]\n" + pit + ": " +
                PIECE(PC_PIT).name + " [1]\n");
  EXPECT_EQ(rock, "●");
}

// --- the prescribed move list -----------------------------------------------------------

TEST_F(Echo, SpecifiedMovesBothFormsAndReadBack) {
  // Covers wildcards, a pass, the defender mark v, recapture and the forms with an origin.
  // Printing normalises the input: commas turn into blanks, and the ○ after **-34 disappears while
  // the one in 11v○ stays.
  read_moves("MOVES=13飛打,同金<22 -- 22金打 5*成 **-34○ 11v○ 23歩生<** 45-55銀 *3と居<33 87-*4v角転");
  ASSERT_EQ(upstream_count, 11);
  // A line takes eight moves, so the eleven are split as 8+3. The file form repeats that split
  // with MOVES= for the first line and MOVES+= for the next.
  const std::string tokens1 = "13飛打 同金<22 -- 22金打 5*成 **-34 11v○ 23歩生<** ";
  const std::string tokens2 = "45-55銀 *3と居<33 87-*4v角転 ";
  EXPECT_EQ(capture([](FILE* f) { print_specified_moves(f, 0); }),
            "指定手順：\n" + tokens1 + "\n" + tokens2 + "\n\n");
  const std::string file_form = "/EMOVES=" + tokens1 + "\n/EMOVES+=" + tokens2 + "\n";
  EXPECT_EQ(capture([](FILE* f) { print_specified_moves(f, 1); }), file_form);
  // The written list reads back to the same patterns.
  std::vector<move> before(upstream_moves + 1, upstream_moves + 1 + upstream_count);
  read_moves(("MOVES=" + tokens1).c_str());
  // MOVES= started the list afresh and += appends to it, so the total is 11 again and not 22.
  read_moves(("MOVES+=" + tokens2).c_str());
  ASSERT_EQ(upstream_count, 11);
  for (int i = 1; i <= 11; ++i) EXPECT_EQ(std::memcmp(&before[i - 1], &upstream_moves[i], sizeof(move)), 0) << i;
  // Eight moves or fewer stay on the heading's line.
  read_moves("MOVES=55歩 --");
  EXPECT_EQ(capture([](FILE* f) { print_specified_moves(f, 0); }), "指定手順：55歩 -- \n\n");
}

// --- the option lines -------------------------------------------------------------------

void all_hints() {
  // Sets the bounds to 65535, the longest 16-bit number, so that the line comes out as long as it
  // can with these hints.
  hints = HINT_HPPA | HINT_HMPC | HINT_HMPC2 | HINT_HPC | HINT_YMSPA | HINT_YCPA | HINT_YWCPA | HINT_HRPA |
          HINT_YMPC2 | HINT_HCPA | HINT_DSQC | HINT_NSMT | HINT_HHPC | HINT_YHPC;
  hmpc = hmpc2 = hpc = dsqc = dsqc_td = ympc2 = hcpa = 65535;
  hmpc_m = hmpc2_m = hpc_m = ympc2_m = 65535;
}
// Goes with all_hints. Bounded hints print as value:second bound, and HCPA puts a colon where the
// others have an equals sign.
const std::string all_hint_items =
    "HPPA,HMPC=65535:65535,HMPC2=65535:65535,HPC=65535:65535,YMSPA,YCPA,YWCPA,DSQC=65535,DSQC_TD=65535,HRPA,"
    "YMPC2=65535:65535,HCPA:65535,NSMT,HHPC,YHPC";

TEST_F(Echo, OptionsLine) {
  // lines is the number of lines that print_options_line says it wrote; it must match the text,
  // since a caller can use it for layout.
  struct row {
    const char* what;
    std::function<void()> set;
    std::string expected;
    int lines;
  } rows[] = {
      {"nothing", [] {}, "", 0},
      {"limit", [] { sol_limit_written = 3; }, "/L3\n", 1},
      {"limit 0", [] { sol_limit_written = 0; }, "/L0\n", 1},
      {"tables in use",
       [] {
         options |= OPT_MHE | OPT_HAS;
         mhe_fixed = 0xff;
         // The size in brackets works out at 24 bytes an entry, rounded up to whole MiB:
         // 48,000,000 bytes are 45.8 and print as 46MB.
         mhe_entries = 2000000;
         mhe_buckets = 262144;
       },
       "/MHE=2,000,000(46MB)/262,144,HAS\n", 1},
      {"both tables and both flags",
       [] {
         options |= OPT_MHE | OPT_MYE | OPT_HAS | OPT_YAS;
         mhe_fixed = mye_fixed = 0xff;
         // The largest case: 2,000,000,000 entries still give the right size, 45,777MB, which
         // needs more than 32 bits to compute.
         mhe_entries = mye_entries = 2000000000;
         mhe_buckets = mye_buckets = 1 << 30;
       },
       "/MHE=2,000,000,000(45,777MB)/1,073,741,824,YE=2,000,000,000(45,777MB)/1,073,741,824,HAS,YAS\n", 1},
      {"only YAS", [] { options |= OPT_YAS; }, "/MYAS\n", 1},
      {"fixed sizes of tables not in use", [] { mhe_fixed = mye_fixed = 0xff; }, "/MHE-,YE-\n", 1},
      {"E items",
       [] {
         // The items share one /E line, and the letter is written once, before whichever item
         // comes first. Zero counts as a given test depth, as the row after this one shows.
         test_depth = 5;
         extra_cook_depth = 2;
         opt_pl = opt_nsam = 0xff;
         options |= OPT_WFS;
       },
       "/ETD=5,XXD=2,PL,NSAM,WFS\n", 1},
      {"test depth 0 is given", [] { test_depth = 0; }, "/ETD=0\n", 1},
      {"only WFS", [] { options |= OPT_WFS; }, "/EWFS\n", 1},
      {"reserve in GiB",
       [] {
         sm_unit = 'G';
         // One byte above 2 GiB prints as 3GB, and the budget likewise goes from 1536 to 1,537MB:
         // both are rounded up.
         sm_size = (2LL << 30) + 1;
         mem_budget = (1536ULL << 20) + 1;
       },
       "/ESM=3GB (1,537MB)\n", 1},
      {"reserve in MiB",
       [] {
         sm_unit = 'M';
         sm_size = 512LL << 20;
         mem_budget = 6000ULL << 20;
       },
       "/ESM=512MB (6,000MB)\n", 1},
      {"reserve without a unit is not echoed", [] { sm_size = 12345; }, "", 0},
      {"every hint", all_hints, "/H" + all_hint_items + "\n", 1},
      {"hints without bounds",
       [] {
         // With no second bound set, the colon and the number after it are left out. An hcpa of 0
         // prints the bare name, and a dsqc_td of 8 adds no item.
         hints = HINT_HMPC | HINT_HPC | HINT_DSQC | HINT_HCPA;
         hmpc = 3;
         hpc = 4;
         dsqc = 6;
         dsqc_td = 8;
         hcpa = 0;
       },
       "/HHMPC=3,HPC=4,DSQC=6,HCPA\n", 1},
      {"X letters",
       [] {
         options |= OPT_XA;
         // L prints the repetition limit. The letters keep a fixed order whatever the order of
         // these assignments.
         xl_value = check_rep_limit = 1;
         opt_xo = symmetry_opt = 0xff;
         opt_xp = 3;
         opt_xc = opt_xt = 0xff;  // not in this line
       },
       "/XA,L1,O,P3,S\n", 1},
      {"devil repetition without limit",
       [] {
         rule_kind = RK_DEVIL;
         // INT_MAX stands for no limit and prints as a star under the devil kinds.
         xl_value = rep_limit = INT_MAX;
       },
       "/XL*\n", 1},
      {"devil repetition limit",
       [] {
         rule_kind = RK_DEVIL;
         xl_value = 2;
         // The two limits differ on purpose: under a devil kind the line must show rep_limit, 2,
         // and not check_rep_limit, 0.
         rep_limit = 2;
         check_rep_limit = 0;
       },
       "/XL2\n", 1},
      {"every line",
       [] {
         // One option of each letter, to fix the order of the lines: L, M, E, the memory reserve,
         // H and X.
         sol_limit_written = 1;
         options |= OPT_HAS | OPT_WFS | OPT_XA;
         sm_unit = 'M';
         sm_size = 1LL << 20;
         mem_budget = 1;
         all_hints();
       },
       "/L1\n/MHAS\n/EWFS\n/ESM=1MB (1MB)\n/H" + all_hint_items + "\n/XA\n", 6},
  };
  for (const auto& r : rows) {
    reset_problem_state();
    r.set();
    // Starts at a count the printer can't return, so the comparison fails if the lambda did not
    // run.
    int lines = -1;
    EXPECT_EQ(capture([&](FILE* f) { lines = print_options_line(f); }), r.expected) << r.what;
    EXPECT_EQ(lines, r.lines) << r.what;
  }
  // The /H line is longer than 128 bytes and comes out whole.
  reset_problem_state();
  all_hints();
  EXPECT_GT(capture([](FILE* f) { print_options_line(f); }).size(), 128u);
}

// The text is appended to what the buffer holds, with a comma in front. The size argument covers
// the whole buffer including the terminator: in 12 bytes, "ab" is followed by nine more characters
// and the text is cut there.
TEST_F(Echo, HashSizeTextIsBounded) {
  options |= OPT_MHE | OPT_HAS;
  mhe_fixed = 0xff;
  mhe_entries = 1000000;
  mhe_buckets = 131072;
  char text[64] = "x";
  append_hash_size_text(text, sizeof text);
  EXPECT_STREQ(text, "x,HE=1,000,000(23MB)/131,072,HAS");
  char small[12] = "ab";
  append_hash_size_text(small, sizeof small);
  EXPECT_STREQ(small, "ab,HE=1,000");
}

TEST_F(Echo, ProblemFileOptionEchoes) {
  // These printers write the form that goes into a problem file, so numbers have neither thousands
  // separators nor a size in MB. print is a plain function pointer because the printers need
  // nothing but the stream.
  struct row {
    const char* what;
    std::function<void()> set;
    void (*print)(FILE*);
    std::string expected;
  } rows[] = {
      {"L none", [] {}, print_option_l, ""},
      {"L", [] { sol_limit_written = 25; }, print_option_l, "/L25\n"},
      {"M none", [] {}, print_option_m, ""},
      {"M all",
       [] {
         mhe_fixed = mye_fixed = 0xff;
         mhe_entries = 5000000000LL;  // beyond 32 bits
         mye_entries = 1500000;
         options |= OPT_HAS | OPT_YAS;
       },
       print_option_m, "/MHE=5000000000,YE=1500000,HAS,YAS\n"},
      {"M YE first",
       [] {
         mye_fixed = 0xff;
         mye_entries = 1500000;
       },
       print_option_m, "/MYE=1500000\n"},
      {"M HAS first", [] { options |= OPT_HAS; }, print_option_m, "/MHAS\n"},
      {"E default buckets",
       [] {
         // The bucket count was given but equals the default for 2,000,000 entries, so it is not
         // worth a line.
         options |= OPT_HE_GIVEN | OPT_MHE;
         mhe_fixed = 0xff;
         mhe_entries = 2000000;
         mhe_buckets = 262144;
       },
       print_option_e, ""},
      {"E given buckets",
       [] {
         // Both counts were given, but 131072 is what 1,000,000 entries get anyway, so just the
         // attacker-side item is written.
         options |= OPT_HE_GIVEN | OPT_YE_GIVEN;
         mhe_fixed = mye_fixed = 0xff;
         mhe_entries = 2000000;
         mhe_buckets = 1024;
         mye_entries = 1000000;
         mye_buckets = 131072;  // the default for 1,000,000 entries
       },
       print_option_e, "/EMHEH=1024\n"},
      {"E everything",
       [] {
         options |= OPT_HE_GIVEN | OPT_YE_GIVEN | OPT_WFS;
         mhe_fixed = mye_fixed = 0xff;
         mhe_buckets = 1024;
         mye_buckets = 2048;
         test_depth = 7;
         extra_cook_depth = 4;
         opt_pl = opt_nsam = 0xff;
       },
       print_option_e, "/EMHEH=1024,MYEH=2048,TD=7,XXD=4,PL,NSAM,WFS\n"},
      {"E MYEH first",
       [] {
         options |= OPT_YE_GIVEN;
         mye_fixed = 0xff;
         mye_buckets = 64;
       },
       print_option_e, "/EMYEH=64\n"},
      {"E NSAM first", [] { opt_nsam = 0xff; }, print_option_e, "/ENSAM\n"},
      {"H none", [] {}, print_option_h, ""},
      {"H every hint", all_hints, print_option_h, "/H" + all_hint_items + "\n"},
      {"H first item carries the letter",
       [] {
         // The second bound is optional for each hint by itself: hmpc2_m is set and gives 5:3,
         // while YMPC2 has none and prints 4 alone.
         hints = HINT_HMPC2 | HINT_YMPC2;
         hmpc2 = 5;
         hmpc2_m = 3;
         ympc2 = 4;
       },
       print_option_h, "/HHMPC2=5:3,YMPC2=4\n"},
      {"X none", [] {}, print_option_x, ""},
      {"X every letter",
       [] {
         // This form also has C, D, T, V and the raw bits, which the options line leaves out.
         // xx_bits is written as two hexadecimal digits, so 0x0f keeps its leading zero.
         options |= OPT_XA;
         opt_xc = opt_xd = opt_xo = symmetry_opt = opt_xt = 0xff;
         xl_value = check_rep_limit = 2;
         opt_xp = 12;
         verbosity = 3;
         xx_bits = 0x0f;
       },
       print_option_x, "/XA,C,D,L2,O,P12,S,T,V3,X0f\n"},
      {"X verbosity 1 is the default", [] { verbosity = 1; }, print_option_x, ""},
      {"X devil without limit",
       [] {
         rule_kind = RK_DEVIL_SELF;
         // rep_limit is not set in this row, so the star has to come from xl_value.
         xl_value = INT_MAX;
       },
       print_option_x, "/XL*\n"},
      {"X devil limit",
       [] {
         rule_kind = RK_OLD_DEVIL;
         xl_value = 1;
         check_rep_limit = 0;
       },
       print_option_x, "/XL1\n"},
      {"X check repetition limit outside the devil kinds",
       [] {
         // A limit of 0 is a given value and is printed as L0, not treated as missing.
         xl_value = 0;
         check_rep_limit = 0;
         xx_bits = 0xa0;
       },
       print_option_x, "/XL0,Xa0\n"},
      {"BM none", [] {}, print_option_bm, ""},
      {"BM", [] { no_board = 0xff; }, print_option_bm, "/BM\n"},
  };
  for (const auto& r : rows) {
    reset_problem_state();
    // no_board is cleared by hand before each row and once more after the loop, so the test does
    // not depend on the problem reset to do it.
    no_board = 0;
    r.set();
    EXPECT_EQ(capture(r.print), r.expected) << r.what;
  }
  no_board = 0;
}

}  // namespace
}  // namespace tovu
