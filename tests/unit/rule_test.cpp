/*
 * Checks the parser that turns the first token of an input line into rule settings, together with
 * two predicates over the piece tables, the input error printer and two small text readers. The
 * rule tests copy a line into the shared line_buf, run parse_rule_spec() and then read the globals
 * it leaves behind, such as rule_kind, cond_bits and the lengths. Those globals outlive a call, so
 * parse() resets them first while parse_more() lets tokens build on each other. The piece tests
 * swap in their own records and put the real ones back afterwards. Byte offsets and several cases
 * count a Japanese character as two bytes, as in Shift-JIS, so the literals depend on that
 * encoding.
 */
#include "core/option_words.h"
#include "core/rule_words.h"
#include "pieces/piece_census.h"
#include "run/arrange.h"
#include "run/option.h"
#include "run/rule.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "pieces/piece.h"

namespace tovu {
namespace {

// The separator here is one full-width space, the form used when no position is given. Messages
// that point into the line have two ASCII spaces instead, so this helper does not fit them.
std::string error_line(const std::string& message) { return "？？？　" + message + "...\n"; }

// A refused token leaves rest empty, and so does an accepted token with nothing after it, so
// refused has to be checked to tell the two apart.
struct parsed {
  bool refused = false;
  std::string rest;  // what the matcher returned, "<line>" for the line itself
  std::string err;
};

// Parses `line` from `line_buf`, keeping the rule state of earlier calls.
parsed parse_more(const std::string& line) {
  // The line has to sit in line_buf itself, because the unchanged line is recognised below by
  // comparing the returned pointer with the start of that buffer.
  std::snprintf(line_buf, sizeof line_buf, "%s", line.c_str());
  testing::internal::CaptureStderr();
  char* r = parse_rule_spec(line_buf);
  parsed p;
  p.err = testing::internal::GetCapturedStderr();
  if (!r) {
    p.refused = true;
  } else if (r == line_buf) {
    p.rest = "<line>";
  } else {
    // The result is copied into a string at once: the returned pointer can lead into line_buf,
    // which the next call overwrites.
    p.rest = r;
  }
  return p;
}

// Starts from a clean state, so what the globals hold afterwards comes from this one token.
// Options set by a test before this call do not reach the parser; such a test resets the rule
// state itself and calls parse_more().
parsed parse(const std::string& line) {
  reset_rule_state();
  reset_options();
  return parse_more(line);
}

// A token with the exact rule_kind and cond_bits it must leave. Both are compared in full, so a
// stray extra bit fails a case as surely as a missing one.
struct kind_case {
  const char* token;
  std::uint32_t kind;
  std::uint64_t cond;
};

TEST(RuleSpec, StipulationKeywords) {
  const kind_case cases[] = {
      {"協力", RK_HELP, 0},
      {"ばか", RK_HELP, 0},
      {"協力詰", RK_HELP, 0},
      {"協力自玉", RK_HELP_SELF, 0},
      {"ばか自殺", RK_HELP_SELF, 0},
      {"協力ステイルメイト", RK_HELP_STALE, 0},
      {"協力自王ステイルメイト", RK_HELP_SELF_STALE, 0},
      {"最善", RK_DIRECT, 0},
      {"#", RK_DIRECT, 0},
      {"かしこ自殺", RK_SELF, 0},
      {"S#", RK_SELF, 0},
      {"悪魔", RK_DEVIL, 0},
      {"旧悪魔", RK_OLD_DEVIL, 0},
      {"悪魔自王", RK_DEVIL_SELF, 0},
      {"ES#", RK_DEVIL_SELF, 0},
      {"旧悪魔自玉", RK_OLD_DEVIL_SELF, 0},
      {"EOS#", RK_OLD_DEVIL_SELF, 0},
      {"協力千日手", RK_HELP_REP, 0},
      {"H@", RK_HELP_REP, 0},
      {"受先協力千日手", RK_HELP_REP_YO, 0},
      {"協力千日手受先", RK_HELP_REP_YO, 0},
      {"H@!US!AN", RK_HELP_REP_YO, COND_AN},
      {"連続協力", RK_SER_HELP, 0},
      {"連続ばかステイルメイト", RK_SER_HELP_STALE, 0},
      {"連続自殺", RK_SER_SELF, 0},
      {"SS=", RK_SER_SELF_STALE, 0},
      {"連続協力自玉", RK_SER_HELP_SELF, 0},
      {"連続協力自玉ステイルメイト", RK_SER_HELP_SELF_STALE, 0},
      {"SHS=", RK_SER_HELP_SELF_STALE, 0},
      {"連続", RK_SER, 0},
      {"SER-#", RK_SER, 0},
      {"連続ステイルメイト", RK_SER_STALE, 0},
      {"SER-=", RK_SER_STALE, 0},
      {"協力逆算", RK_RETRO, 0},
      {"協力逆算詰", RK_RETRO | RK_HELP, 0},
      {"協力逆算ステイルメイト", RK_RETRO | RK_HELP_STALE, 0},
      {"協力逆算詰HS#", RK_RETRO | RK_HELP_SELF, 0},
      {"HR/H=", RK_RETRO | RK_HELP_STALE, 0},
      {"HR/HS#", RK_RETRO | RK_HELP_SELF, 0},
      {"非連続王手協力逆算", RK_FREE_RETRO, 0},
      {"非王手可レトロ詰", RK_FREE_RETRO | RK_HELP, 0},
      {"FHR/HS=", RK_FREE_RETRO | RK_HELP_SELF_STALE, 0},
      {"受方連続協力逆算詰", RK_YO_SER_RETRO | RK_HELP, 0},
      {"レトロ連続協力詰", RK_YO_SER_RETRO | RK_HELP, 0},
      {"レトロ連続協力ステイルメイト", RK_YO_SER_RETRO | RK_HELP_STALE, 0},
      {"YSRH/H=", RK_YO_SER_RETRO | RK_HELP_STALE, 0},
      {"詰", 0, 0},
      {"ステイルメイト", 0, 0},
      // Longest keywords first: the shorter ones inside them do not match again.
      {"非王手可協力逆算", RK_FREE_RETRO, 0},
      {"ISARDAM-K（タイプB）", 0, COND_IK},
      {"ISARDAM-K", 0, COND_IK | COND_VERIFY_CHECK},
      {"MESSIGNY（欧州式）", 0, COND_ME},
      {"K-TAKE&MAKE", 0, COND_KTA | COND_VERIFY_CHECK},
      {"ネコネコ鮮", 0, COND_NK2},
      {"点鏡", 0, COND_TK},
      {"アンチキルケ", 0, COND_AC},
      {"ANTIANDERNACH", 0, COND_AA},
      {"駒全マネ取禁", 0, COND_MNC},
      {"協力安南詰", RK_HELP, COND_AN},
      {"H#7!AN", RK_HELP, COND_AN},
      {"最善!CR", RK_DIRECT, COND_CR},
      // Searches step over double-byte characters: ケ, ギ and ゴ end in 'P', 'M' and 'S'.
      {"協力ケWC", RK_HELP, 0},
      {"協力ギAXI", RK_HELP, 0},
      {"ゴ#", RK_DIRECT, 0},
  };
  // Each case is parsed from a reset state, so a zero in the table means that the token itself
  // stored nothing there. For example, 詰 alone is accepted and still leaves rule_kind at 0, while
  // 協力逆算詰 gives RK_RETRO | RK_HELP.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    parsed p = parse(c.token);
    ASSERT_FALSE(p.refused) << p.err;
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(rule_kind, c.kind);
    EXPECT_EQ(cond_bits, c.cond);
  }
}

// Each keyword on its own gives exactly the bits of its row.
TEST(RuleSpec, EveryTableRowAlone) {
  int rows = 0;
  // The table ends at a row with a null text. That row is not counted, so RULE_KEYWORD_COUNT must
  // equal the number of real rows, and a new keyword changes both.
  for (const rule_keyword* row = rule_keyword_table; row->text; ++row, ++rows) {
    std::string text = row->text;
    SCOPED_TRACE(rows);
    // A row sets either a kind or conditions, never both and never neither. The expected values
    // below are built on that split.
    EXPECT_TRUE((row->kind == 0) != (row->cond == 0));
    EXPECT_LE(text.size(), std::size_t{MAX_RULE_KEYWORD_LENGTH});
    // The mate and stalemate bits of a row only modify another kind. With no kind beside them they
    // do not reach rule_kind, so they are masked out of the expected value.
    std::uint32_t kind = row->kind & ~(RK_MATE | RK_STALE);
    std::uint64_t cond = row->cond;
    std::string token = text;
    if (row->cond) {
      // Conditions with a help kind; 二歩王取無効 also needs a transformation condition.
      token = "協力" + text;
      // A condition row has no kind of its own, so the expected kind comes wholly from the 協力 put
      // in front of it.
      kind = RK_HELP;
      if (row->cond & COND_R2F) {
        token += "!AN";
        cond |= COND_AN;
      }
    }
    // Parsing runs the combination checks as well, so a condition row that cannot stand beside a
    // help kind would be refused here and would need its own partner, as COND_R2F has above.
    parsed p = parse(token);
    ASSERT_FALSE(p.refused) << p.err;
    EXPECT_EQ(rule_kind, kind);
    EXPECT_EQ(cond_bits, cond);
  }
  EXPECT_EQ(rows, RULE_KEYWORD_COUNT);
}

// A space or a tab ends the token, and the blank is skipped before the rest is returned. A line
// whose first token holds no keyword comes back whole, so that it can be read as something else,
// here a position.
TEST(RuleSpec, RestOfLine) {
  struct rest_case {
    const char* line;
    const char* rest;
  } cases[] = {
      {"協力詰 55玉,11歩.", "55玉,11歩."},
      {"H#5\t#5", "#5"},
      {"協力詰", ""},
      {"55玉,11歩 #5", "<line>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    parsed p = parse(c.line);
    EXPECT_FALSE(p.refused);
    EXPECT_EQ(p.rest, c.rest);
  }
}

TEST(RuleSpec, OnlyTheFirstBytesOfALongTokenAreExamined) {
  // 協力 straddles the end of the examined bytes; 安南 lies beyond them.
  std::string line = std::string(254, 'X') + "協力" + std::string(100, 'X') + "安南 55玉";
  parsed p = parse(line);
  EXPECT_EQ(p.rest, "<line>");
  // With two bytes to a character, 協力 now takes bytes 250 to 253 and is found, while after 254
  // fillers it took bytes 254 to 257 and was not. The rest of the line still starts after the
  // whole token, however little of it was examined.
  line = std::string(250, 'X') + "協力" + std::string(100, 'X') + "安南 55玉";
  p = parse(line);
  EXPECT_EQ(p.rest, "55玉");
  EXPECT_EQ(rule_kind, RK_HELP);
  EXPECT_EQ(cond_bits, 0u);
}

// The four numbers are compared for refused tokens too, so they describe what the parser had
// stored when it stopped. The range fields stay 0 for a single length, and retro_length is the
// part taken back in a retro problem.
struct length_case {
  const char* token;
  const char* err;  // message, or "" when accepted
  std::uint16_t length, range_lo, range_hi, retro_length;
};

TEST(RuleSpec, Lengths) {
  // A trailing +1 moves the whole range: SH#3-5+1 gives 4 to 6 and length 6. A retro length is the
  // sum of its parts, so HR/H#-3+4 gives 7 with retro_length 3. The limit of 60000 applies to that
  // sum, and it must be tested before the value is narrowed, since 65537 would become 1 in 16
  // bits.
  const length_case cases[] = {
      {"H#7", "", 7, 0, 0, 0},
      {"最善17", "", 17, 0, 0, 0},
      {"ゴ#5", "", 5, 0, 0, 0},
      {"H#60000", "", 60000, 0, 0, 0},
      {"H#3-7", "", 7, 3, 7, 0},
      {"H#60001", "詰手数大き過ぎ", 0, 0, 0, 0},
      {"H#65537", "詰手数大き過ぎ", 0, 0, 0, 0},
      {"H#99999999999999999999999", "詰手数大き過ぎ", 0, 0, 0, 0},
      {"H#3-60001", "詰手数大き過ぎ", 3, 3, 0, 0},
      {"H#12-10", "順次検索指定エラー", 10, 12, 0, 0},
      {"H#7-7", "順次検索指定エラー", 7, 7, 0, 0},
      {"H#5-", "順次検索指定エラー", 5, 5, 0, 0},
      {"SH#5", "連続系で「+1」指定なし", 5, 0, 0, 0},
      {"SH#5+1", "", 6, 0, 0, 0},
      {"SH#3-5+1", "", 6, 4, 6, 0},
      {"連続自玉ステイルメイト4!AN+1", "", 5, 0, 0, 0},
      {"SH#", "", 0, 0, 0, 0},
      {"SER-#5", "", 5, 0, 0, 0},
      {"HR/H#-3+4", "", 7, 0, 0, 3},
      {"HR/H#-10000+50000", "", 60000, 0, 0, 10000},
      {"HR/H#5", "", 0, 0, 0, 0},
      {"協力逆算詰-3+4", "", 0, 0, 0, 0},
      {"HR/H#-10001+1", "逆算手数大き過ぎ", 0, 0, 0, 0},
      {"HR/H#-3", "逆算指定手数異常", 0, 0, 0, 3},
      {"HR/H#-3+", "逆算指定手数異常", 0, 0, 0, 3},
      {"HR/H#-10000+50001", "詰手数大き過ぎ", 0, 0, 0, 10000},
      {"HR/H#-3+99999999999999999999", "詰手数大き過ぎ", 0, 0, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    parsed p = parse(c.token);
    if (*c.err) {
      EXPECT_TRUE(p.refused);
      EXPECT_EQ(p.err, error_line(c.err));
      EXPECT_EQ(rule_kind, 0u);  // a refused token stores nothing
    } else {
      EXPECT_FALSE(p.refused) << p.err;
      EXPECT_EQ(p.err, "");
    }
    // Lengths are stored while the token is being read, so a refusal can leave some behind.
    // H#3-60001 keeps length 3 and range_lo 3, and H#12-10 keeps length 10 and range_lo 12, but
    // neither sets range_hi.
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(range_lo, c.range_lo);
    EXPECT_EQ(range_hi, c.range_hi);
    EXPECT_EQ(retro_length, c.retro_length);
  }
}

TEST(RuleSpec, LengthErrorRefusesButTheTokenIsReadToItsEnd) {
  parsed p = parse("H#12-10!AN!TK");
  EXPECT_TRUE(p.refused);
  // Only the length message: the refused token is not validated.
  EXPECT_EQ(p.err, error_line("順次検索指定エラー"));
  EXPECT_EQ(length_spec_error, 0xff);
  EXPECT_EQ(cond_bits, 0u);
  // No reset comes between the two calls, so the parser itself has to clear length_spec_error at
  // the start of a token. Otherwise one bad length would refuse every later token as well.
  p = parse_more("H#10-12");
  EXPECT_FALSE(p.refused);
  EXPECT_EQ(length_spec_error, 0);
}

TEST(RuleSpec, KingSquares) {
  struct square_case {
    const char* token;
    std::uint8_t first, second;
    std::uint64_t cond;
  } cases[] = {
      {"協力位置[55/59]", 40, 44, COND_POS},
      {"協力位置[19]", 8, NOP, COND_POS},
      {"協力![91/11]!AN", 72, 0, COND_POS | COND_AN},
      {"協力位置[5]", NOP, NOP, COND_POS},
      {"協力位置[55/5]", 40, NOP, COND_POS},
      {"協力位置[05]", NOP, NOP, COND_POS},
      {"協力位置[", NOP, NOP, COND_POS},
      {"協力位置55", NOP, NOP, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    parsed p = parse(c.token);
    EXPECT_FALSE(p.refused) << p.err;
    // A square is (file - 1) * 9 + (rank - 1), so 59 gives 4 * 9 + 8 = 44 and 11 gives 0. Zero is
    // therefore a real square, and NOP marks a missing or malformed one. The opening bracket alone
    // is enough to set COND_POS, even when no square can be read after it.
    EXPECT_EQ(pos_kings[0], c.first);
    EXPECT_EQ(pos_kings[1], c.second);
    EXPECT_EQ(cond_bits, c.cond);
  }
}

// The retro flag records which word was used, since both spellings lead to retro kinds. The
// repetition limit depends on the kind: the old devil kinds get 2, the newer ones INT32_MAX,
// unless the option value replaces it.
TEST(RuleSpec, RetroSpellingAndRepetitionLimit) {
  parse("協力逆算詰");
  EXPECT_EQ(retro_spelled, 0);
  parse("自由レトロ詰");
  EXPECT_EQ(retro_spelled, 0xff);

  parse("悪魔");
  EXPECT_EQ(rep_limit, INT32_MAX);
  parse("ES#");
  EXPECT_EQ(rep_limit, INT32_MAX);
  parse("旧悪魔");
  EXPECT_EQ(rep_limit, 2);
  parse("EOS#");
  EXPECT_EQ(rep_limit, 2);
  // The reset is done by hand and followed by parse_more(), because parse() would also reset the
  // options after xl_value has been set.
  reset_rule_state();
  xl_value = 3;
  parse_more("悪魔");
  EXPECT_EQ(rep_limit, 3);
  // Puts the option back, so that the value 3 does not leak into later tests.
  reset_options();
}

// Each pair of calls shows how a token merges with stored state: a part that the token does not
// name is kept, and the combination checks run on the merged result rather than on the token
// alone.
TEST(RuleSpec, LaterTokensKeepWhatTheyDoNotName) {
  // A token of conditions only keeps the stipulation, and the checks see it.
  parse("協力");
  parsed p = parse_more("!HS");
  EXPECT_FALSE(p.refused) << p.err;
  EXPECT_EQ(rule_kind, RK_HELP);
  EXPECT_EQ(cond_bits, COND_HS);

  parse("最善");
  // !RP is accepted beside a help kind, so this refusal can only come from the direct kind stored
  // by the earlier call. The refused token leaves that kind and the empty conditions as they were.
  p = parse_more("!RP");
  EXPECT_EQ(p.err, error_line("最善系：リパブリカン未サポート"));
  EXPECT_EQ(rule_kind, RK_DIRECT);
  EXPECT_EQ(cond_bits, 0u);

  parse("協力千日手");
  // This token carries no full stipulation, only a modifier, which turns the stored RK_HELP_REP
  // into RK_HELP_REP_YO.
  p = parse_more("受先");
  EXPECT_EQ(rule_kind, RK_HELP_REP_YO);
  EXPECT_EQ(cond_bits, 0u);

  // A stipulation alone keeps the conditions.
  parse("!AN");
  EXPECT_EQ(rule_kind, 0u);
  parse_more("協力");
  EXPECT_EQ(rule_kind, RK_HELP);
  EXPECT_EQ(cond_bits, COND_AN);

  // A token without a keyword leaves both.
  p = parse_more("55玉,11歩");
  EXPECT_EQ(p.rest, "<line>");
  EXPECT_EQ(rule_kind, RK_HELP);
  EXPECT_EQ(cond_bits, COND_AN);
}

struct refusal_case {
  const char* token;
  const char* message;
};

// One token per check, in the order of the checks.
TEST(RuleSpec, Refusals) {
  const refusal_case cases[] = {
      {"協力!NP!ANP", "成禁／絶対成禁：排他"},
      {"取禁!ANC", "取禁／絶対取禁／攻方取禁：排他"},
      {"協力!F!SF", "打歩詰／打歩詰可／単純打歩詰：排他"},
      {"協力!GR!AS", "強欲／禁欲：排他"},
      {"協力!HNC!AS", "取禁・絶対取禁・攻方取禁／強欲・禁欲：排他"},
      {"協力!GR!MN", "強欲・禁欲／マキシ・ミニ：排他"},
      {"協力!AN!TK", "変身系／点鏡／天竺：排他"},
      {"協力!R2F", "二歩王取無効エラー（異筋移動二歩禁条件指定＆駒なし）"},
      {"協力!CR!MJ", "キルケ系／Andernach系／Messigny系／ライフル：排他"},
      {"協力!NC!RF", "キルケ系・Andernach系・ライフル／取禁系：排他"},
      {"協力!MD!KM", "マドラシ／Ｋマドラシ：排他"},
      {"協力!IS!IB", "Isardam／Isardam（タイプB）：排他"},
      {"協力!KM!IK", "マドラシ系／Isardam系：排他"},
      {"協力!LT!PT", "Lortap・Patrol：排他"},
      {"協力!TA!MX", "Take&Make／変身系・天竺・キルケ系・Messigny系・Andernach系・強欲・禁欲・マキシ・ミニ：排他"},
      {"協力!TA!KTA", "Take&Make・K-Take&Make：排他"},
      {"協力!AIS!TJ", "All-in-Shogi／天竺・キルケ系・Messigny系・強欲・禁欲・Take&Make系：排他"},
      {"協力!MK!MNC", "駒全マネ禁／駒全マネ取禁：排他"},
      {"協力!MNC!ANC", "駒全マネ取禁／取禁系：排他"},
      {"最善!HS", "ヘルプセルフ：協力系のみ"},
      {"協力!GR!MS", "強欲・禁欲：Messigny未サポート"},
      {"協力!TJ!MGY", "天竺：多玉詰／複玉詰未サポート"},
      {"協力!PT!NK", "変身系・点鏡・天竺：Lortap系未サポート"},
      {"協力!LT!AD", "キルケ系・Andernach系・Messigny系：Lortap系との組合せ未サポート"},
      {"H=!KTA", "Take&Make系：ステイルメイト未サポート"},
      {"協力!KTA!KO", "K-Take&Make：Isardam系またはKokoとの組合せ未サポート"},
      {"H=!AIS", "All-in-Shogi：ステイルメイト未サポート"},
      {"HR/H#!NC", "取禁系：逆算未サポート"},
      {"HR/H#!TJ", "変身系・天竺：逆算未サポート"},
      {"HR/H#!CR", "キルケ：逆算未サポート"},
      {"HR/H#!IB", "マドラシ系・Isardam系：逆算未サポート"},
      {"HR/H#!ZA", "Andernach系：逆算未サポート"},
      {"HR/H#!ME", "Messigny系：逆算未サポート"},
      {"HR/H#!MN", "マキシ・ミニ：逆算未サポート"},
      {"HR/H#!PT", "Lortap系：逆算未サポート"},
      {"HR/H#!TA", "Take&Make系：逆算未サポート"},
      {"HR/H#!AIS", "All-in-Shogi：逆算未サポート"},
      {"HR/H#!MNC", "駒全マネ禁・駒全マネ取禁：逆算未サポート"},
      {"HR/H#!RF", "ライフル：逆算未サポート"},
      {"最善7!RP", "最善系：リパブリカン未サポート"},
      {"EO#!RP", "悪魔系：リパブリカン未サポート"},
      {"SS#!RP", "連続系：リパブリカン未サポート"},
      {"H@!RP", "協力千日手：リパブリカン未サポート"},
      {"レトロ詰!RP", "逆算系：リパブリカン未サポート"},
      // The first failing check wins.
      {"HR/H#!NC!CR", "キルケ系・Andernach系・ライフル／取禁系：排他"},
  };
  // Only the first failing check is reported, so a token must pass the checks above its own row.
  // The last case fails two: NC with CR is an exclusive pair and NC is also barred from retro
  // problems, and the exclusive pair is tested earlier.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    parsed p = parse(c.token);
    EXPECT_TRUE(p.refused);
    EXPECT_EQ(p.err, error_line(c.message));
    // The state was reset before the token, so zeros here show that a refusal stores neither the
    // kind nor the conditions, not even the ones that were valid by themselves.
    EXPECT_EQ(rule_kind, 0u);
    EXPECT_EQ(cond_bits, 0u);
  }
}

// These sit close to the refusals and mark where the checks must stop: AC passes in a retro
// problem where CR does not, ES# takes RP where EO# does not, and NK or TA each give R2F the
// partner it needs.
TEST(RuleSpec, AcceptedCombinations) {
  const kind_case cases[] = {
      {"HR/H#!TK", RK_RETRO | RK_HELP, COND_TK},
      {"HR/H#!PWC", RK_RETRO | RK_HELP, COND_PWC},
      {"HR/H#!AC", RK_RETRO | RK_HELP, COND_AC},
      {"協力!R2F!NK", RK_HELP, COND_R2F | COND_VERIFY_CHECK | COND_NK},
      {"協力!R2F!TA", RK_HELP, COND_R2F | COND_VERIFY_CHECK | COND_TA},
      {"ES#!RP", RK_DEVIL_SELF, COND_RP},
      {"協力!RP", RK_HELP, COND_RP},
      {"協力!HS", RK_HELP, COND_HS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    parsed p = parse(c.token);
    EXPECT_FALSE(p.refused) << p.err;
    EXPECT_EQ(rule_kind, c.kind);
    EXPECT_EQ(cond_bits, c.cond);
  }
}

// Piece records and catalogue rows of the test only; the real ones are put back after.
class PiecePredicates : public testing::Test {
 protected:
  // Vector lists end at an all-zero entry. The first component is the change of file, so {0, -1,
  // 0} stays on its file and {-1, 0, 0} leaves it. In after_end the sideways vector lies behind
  // the first terminator and must not be seen. In long_step, {1, -3, 0} is neither orthogonal nor
  // diagonal, since 1 and 3 differ and neither is 0.
  static constexpr move_vector forward[] = {{0, -1, 0}, {0, 0, 0}};
  static constexpr move_vector sideways[] = {{0, -1, 0}, {-1, 0, 0}, {0, 0, 0}};
  static constexpr move_vector after_end[] = {{0, -1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}};
  static constexpr move_vector diagonal[] = {{1, 1, 0}, {-2, -2, 0}, {0, 0, 0}};
  static constexpr move_vector long_step[] = {{1, 1, 0}, {1, -3, 0}, {0, 0, 0}};

  void SetUp() override {
    std::memcpy(saved_records_, piece_records, sizeof piece_records);
    // With the pointers cleared no code has a record, so a predicate sees just the pieces that the
    // test puts in.
    std::memset(piece_records, 0, sizeof piece_records);
    for (int i = 0; i < 3; ++i) saved_rows_[i] = fp_table[FP_F1 + i];
  }
  void TearDown() override {
    // The table must get its old pointers back here, because put() points it at members of this
    // fixture, which are destroyed once the test is over.
    std::memcpy(piece_records, saved_records_, sizeof piece_records);
    for (int i = 0; i < 3; ++i) fp_table[FP_F1 + i] = saved_rows_[i];
  }
  // Code pc gets a record of catalogue row FP_F1 + row with these vectors and bits.
  void put(int pc, int row, std::uint32_t attr, std::uint32_t move_type, const move_vector* leaps,
           const move_vector* rides) {
    // The row must be 0, 1 or 2, as only that many catalogue rows are saved and only that many
    // records exist. Attributes and move type go into both the catalogue row and the record, and
    // fp_id links the record to its row, where the vectors are found.
    fp_type& t = fp_table[FP_F1 + row];
    t.hi_leaps = leaps;
    t.hi_rides = rides;
    t.attr = attr;
    t.move_type = move_type;
    piece& p = records_[row];
    p = piece{};
    p.attr = static_cast<std::int32_t>(attr);
    p.move_type = move_type;
    p.fp_id = static_cast<std::int16_t>(FP_F1 + row);
    piece_records[pc] = &p;
  }

 private:
  piece* saved_records_[PIECE_CODES];
  fp_type saved_rows_[3];
  piece records_[3];
};

TEST_F(PiecePredicates, SidewaysNifuPiece) {
  EXPECT_EQ(has_sideways_nifu_piece(), 0);
  // Records pile up over this test. After the next put() one piece has the file rule and another
  // moves sideways, and the answer is still 0: a single piece must have both.
  put(PC_FU, 0, B_PA_DEFINED | B_PA_NIFU, MT_LEAP, forward, empty_vector_list);
  EXPECT_EQ(has_sideways_nifu_piece(), 0);
  put(PC_KE, 1, B_PA_DEFINED, MT_LEAP, sideways, empty_vector_list);  // no file rule
  EXPECT_EQ(has_sideways_nifu_piece(), 0);
  put(PC_F1, 2, B_PA_DEFINED | B_PA_SANFU, MT_LEAP, after_end, empty_vector_list);
  EXPECT_EQ(has_sideways_nifu_piece(), 0);
  parsed p = parse("協力!R2F");
  EXPECT_EQ(p.err, error_line("二歩王取無効エラー（異筋移動二歩禁条件指定＆駒なし）"));

  // Row 2 is reused, so PC_F1 and PC_C4 now share one record that has a file rule and a sideways
  // ride. This shows that rides count as well as leaps, and it lets !R2F pass with no
  // transformation condition beside it.
  put(PC_C4, 2, B_PA_DEFINED | B_PA_SANFU, MT_RIDE, empty_vector_list, sideways);
  EXPECT_EQ(has_sideways_nifu_piece(), 1);
  p = parse("協力!R2F");
  EXPECT_FALSE(p.refused) << p.err;
  EXPECT_EQ(cond_bits, COND_R2F | COND_VERIFY_CHECK);
}

TEST_F(PiecePredicates, IrregularFairyPiece) {
  struct irregular_case {
    int pc;
    std::uint32_t attr, move_type;
    const move_vector* rides;
    int expected;
  } cases[] = {
      {PC_F1, B_PA_DEFINED, MT_LEAP, empty_vector_list, 0},
      {PC_F9, B_PA_DEFINED, MT_RIDE, diagonal, 0},
      {PC_P1, B_PA_DEFINED, MT_RIDE, long_step, 1},
      {PC_F1, B_PA_DEFINED, MT_SHAN, long_step, 1},
      {PC_F1, B_PA_DEFINED, MT_SHAN, diagonal, 1},  // no Shan on the Imitator's fast path
      {PC_F1, B_PA_DEFINED, MT_LEAP, long_step, 0},  // rides of a leaper are not read
      {PC_P9, B_PA_DEFINED | B_PA_ORPHAN, MT_LEAP, empty_vector_list, 1},
      {PC_F1, B_PA_DEFINED | B_PA_FRIEND, MT_LEAP, empty_vector_list, 1},
      {PC_F1, B_PA_DEFINED | B_PA_CHAMELEON, MT_LEAP, empty_vector_list, 1},
      {PC_F1, B_PA_DEFINED, MT_LION, empty_vector_list, 1},
      {PC_F1, B_PA_DEFINED, MT_MAO, empty_vector_list, 1},
      {PC_F1, B_PA_DEFINED, MT_GRASSHOPPER, diagonal, 1},
      {PC_F1, B_PA_DEFINED, MT_ROSE_LION, diagonal, 1},
      {PC_F1, B_PA_ORPHAN, MT_LION, long_step, 0},               // not in play
      {PC_OU, B_PA_DEFINED | B_PA_ORPHAN, MT_LION, long_step, 0},  // not a fairy slot
      {PC_C1, B_PA_DEFINED | B_PA_CHAMELEON, MT_LEAP, empty_vector_list, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.pc << " attr " << std::hex << c.attr << " mt " << c.move_type);
    // Clears the record of the previous case, which may belong to another code and would otherwise
    // still be found.
    std::memset(piece_records, 0, sizeof piece_records);
    put(c.pc, 0, c.attr, c.move_type, empty_vector_list, c.rides);
    EXPECT_EQ(has_irregular_fairy_piece(), c.expected);
  }
}

TEST(InputError, MessageLineAndCaret) {
  struct error_case {
    std::string line;
    int offset;  // -1: no position
    std::string expected;
  } cases[] = {
      {"", -1, "？？？　詰手数未指定...\n"},
      {"11玉11金", 4, "？？？  駒位置重複...\n11玉11金\n    *\n"},
      {"11玉11金", 0, "？？？  駒位置重複...\n11玉11金\n*\n"},
      {std::string(74, 'a'), 73, "？？？  駒位置重複...\n" + std::string(74, 'a') + "\n" + std::string(73, ' ') + "*\n"},
      {std::string(100, 'a'), 79,
       "？？？  駒位置重複...\n" + std::string(74, 'a') + "\n" + std::string(26, 'a') + "\n     *\n"},
      {std::string(160, 'a'), 159,
       "？？？  駒位置重複...\n" + std::string(74, 'a') + "\n" + std::string(74, 'a') + "\n" + std::string(12, 'a') +
           "\n" + std::string(11, ' ') + "*\n"},
      // A row of the line never ends inside a double-byte character.
      {std::string(73, 'a') + "玉" + std::string(10, 'a'), 80,
       "？？？  駒位置重複...\n" + std::string(73, 'a') + "\n玉" + std::string(10, 'a') + "\n" +
           std::string(7, ' ') + "*\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    // The printer shows the line only for a pointer into line_buf, and the offset is turned into
    // such a pointer below. Rows hold at most 74 bytes and the caret is placed within the last
    // one: offset 79 gives 79 - 74 = 5 spaces, and offset 159 gives 159 - 148 = 11. When a
    // two-byte character would cross the limit the row stops at 73, so offset 80 gives 7.
    std::snprintf(line_buf, sizeof line_buf, "%s", c.line.c_str());
    testing::internal::CaptureStderr();
    show_input_error(c.offset < 0 ? "詰手数未指定" : "駒位置重複", c.offset < 0 ? nullptr : line_buf + c.offset);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
  }
  // A position outside the line buffer is shown without the line.
  char other[] = "11玉";
  testing::internal::CaptureStderr();
  show_input_error("駒位置重複", other + 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "？？？　駒位置重複...\n");
}

TEST(InputText, ParseSquare) {
  struct square_case {
    const char* text;
    std::uint8_t square;
  } cases[] = {
      {"11", 0}, {"19", 8}, {"55玉", 40}, {"91", 72}, {"99", 80}, {"5", NOP}, {"", NOP},
      {"05", NOP}, {"50", NOP}, {"a5", NOP}, {"5a", NOP}, {"１１", NOP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // An exact-size copy: the parser must not read past the terminator.
    std::size_t n = std::strlen(c.text) + 1;
    auto buf = std::make_unique<char[]>(n);
    std::memcpy(buf.get(), c.text, n);
    const char* p = buf.get();
    EXPECT_EQ(parse_square(p), c.square);
    // The parser moves the caller's pointer past the two digits only on success. On failure it
    // stays put, so the caller can try to read the same text as something else.
    EXPECT_EQ(p - buf.get(), c.square == NOP ? 0 : 2);
  }
}

TEST(InputText, SkipBlanks) {
  // ASCII blanks and the two-byte full-width space may be mixed in any order. Skipping stops at
  // the first other character, so the space between x and y is kept.
  EXPECT_STREQ(skip_blanks(" \t\r\n　　x y"), "x y");
  EXPECT_STREQ(skip_blanks("x"), "x");
  EXPECT_STREQ(skip_blanks("  "), "");
  // 0x81 0x40 is the full-width space; 0x81 0x41 is not blank.
  EXPECT_STREQ(skip_blanks("、x"), "、x");
}

}  // namespace
}  // namespace tovu
