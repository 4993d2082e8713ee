// The definition language, the slots, chameleons and write-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/option_words.h"
#include "core/run_state.h"
#include "pieces/fairy_def.h"
#include "pieces/fairy_slot.h"
#include "pieces/fp_catalog.h"
#include "pieces/move_table.h"
#include "pieces/piece.h"
#include "run/option.h"

using namespace tovu;

namespace {

// "F1=..." / "P1=..." / "CX=..." as one option keyword text.
int run_keyword(const std::string& t) {
  // Must be tested first: the second letter of CX= would otherwise be read as a slot number, 'X' -
  // '0' being 40. For F and P keywords that character is the slot digit, so F3=... defines slot 3.
  if (t.rfind("CX=", 0) == 0) return define_chameleons(t.c_str(), t.c_str());
  int d = t[1] - '0';
  if (t[0] == 'F') return define_fairy_piece(t.c_str(), t.c_str(), d);
  return define_promoted_fairy_piece(t.c_str(), t.c_str(), d);
}

// Runs keywords, returns what went to standard error.
std::string run_capture(const std::vector<std::string>& keys, int* last_rc = nullptr) {
  // One capture spans the whole list. gtest allows a single standard-error capture at a time, so a
  // caller must not hold one open. last_rc receives the result of the last keyword alone; an
  // earlier refusal shows only in the returned text. An empty list gives 0 and no text.
  testing::internal::CaptureStderr();
  int rc = 0;
  for (const auto& k : keys) rc = run_keyword(k);
  if (last_rc) *last_rc = rc;
  return testing::internal::GetCapturedStderr();
}

// Builds the complete expected output, line ends included. Tests compare it for equality, so a
// second message or a missing newline fails as well as a wrong wording.
std::string slot_error(const char* kind, const char* msg, const std::string& option) {
  return std::string("tovu: /E") + kind + "オプションエラー：" + msg + "...\n      " + option + "\n";
}

// Copies the rays of one square. The outer array ends in a null pointer and each ray in 0xff; a
// null array gives an empty result, so kinds without rides need no special case.
std::vector<std::vector<int>> rays_of(std::uint8_t** r) {
  std::vector<std::vector<int>> v;
  for (; r && *r; ++r) {
    std::vector<int> l;
    for (std::uint8_t* p = *r; *p != 0xff; ++p) l.push_back(*p);
    v.push_back(l);
  }
  return v;
}
// Reads a square list up to its 0xff end mark; a null list counts as empty.
std::vector<int> list_of(const std::uint8_t* l) {
  std::vector<int> v;
  for (; l && *l != 0xff; ++l) v.push_back(*l);
  return v;
}
// A vector list ends at the entry with both steps 0, whatever its limit, so a definition such as
// {+0+0} reads as empty text. The widest possible entry takes 37 characters (three numbers of 11
// plus 4 signs), which fits the 48 bytes.
std::string vectors_text(const move_vector* l) {
  std::string s;
  for (int i = 0; l && (l[i].dfile || l[i].drank); ++i) {
    char t[48];
    std::snprintf(t, sizeof t, "(%d,%d,%d)", l[i].dfile, l[i].drank, l[i].limit);
    s += t;
  }
  return s;
}

// Everything that identifies a slot: row, record and tables, as text.
std::string describe_code(int pc) {
  // Writes contents and no addresses, so two runs that define the same piece give equal text even
  // though their lists live in different memory. Comparing such texts is how the tests prove that
  // a slot was left alone or was restored by its write-back.
  std::ostringstream o;
  const piece& p = PIECE(pc);
  o << "attr=" << std::hex << static_cast<std::uint32_t>(p.attr) << " mt=" << p.move_type << std::dec
    << " fp=" << p.fp_id << " next=" << int(p.chameleon_next) << " name=" << (p.name ? p.name : "");
  // An undefined code has no row of its own to describe, so the text stops after the record's
  // fields.
  if (!(static_cast<std::uint32_t>(p.attr) & B_PA_DEFINED)) return o.str();
  const fp_type& r = fp_table[p.fp_id];
  o << " row: name=" << r.name << " attr=" << std::hex << r.attr << " mt=" << r.move_type << std::dec
    << " promoted=" << r.promoted << " base=" << r.base << " count=" << r.count << " names=";
  for (const char* const* n = r.names; n && *n; ++n) o << *n << ";";
  o << " hl=" << vectors_text(r.hi_leaps) << " yl=" << vectors_text(r.yo_leaps) << " hr=" << vectors_text(r.hi_rides)
    << " yr=" << vectors_text(r.yo_rides) << " face=" << fp_display[p.fp_id].face << "|" << fp_display[p.fp_id].hi_cell
    << "|" << fp_display[p.fp_id].yo_cell << "|" << fp_display[p.fp_id].neutral_cell;
  // The table pointers may be null until they are built; this check has to come before they are
  // indexed.
  if (piece_tables_built(pc)) {
    // Four sample squares on the 9 × 9 board stand for all: two opposite corners (0 and 80), the
    // middle of an edge (4) and the centre (40). Edge clipping and full reach both show up in
    // them.
    for (int s : {0, 4, 40, 80}) {
      o << " s" << s << ":";
      for (auto* t : {hi_leap_tbl[pc], yo_leap_tbl[pc]}) {
        // The break leaves the loop over both sides, so for these kinds neither leap list enters
        // the text; their rides and attack boards still do.
        if (p.move_type & MT_EQUIHOPPERS) break;
        for (int q : list_of(t[s])) o << q << ",";
        o << "/";
      }
      for (auto* t : {hi_ride_tbl[pc], yo_ride_tbl[pc]}) {
        for (auto& ray : rays_of(t[s])) {
          for (int q : ray) o << q << ".";
          o << ";";
        }
        o << "/";
      }
      for (auto* t : {hi_attack_tbl[pc], yo_attack_tbl[pc]}) {
        // A board has 82 entries, one more than the 81 squares. Marks are reduced to 1 or 0, so a
        // different non-zero mark does not count as a change.
        for (int q = 0; q < 82; ++q) o << (t[s][q] ? "1" : "0");
        o << "/";
      }
    }
  }
  return o.str();
}

// Besides the piece state this fixture clears e_option_text, a global that some tests point at
// their own text and do not all set back.
class PieceDefs : public ::testing::Test {
 protected:
  void SetUp() override {
    run_state = RS_SOLVE;
    e_option_text = nullptr;
    reset_piece_state();
  }
};

}  // namespace

// --- every refusal message, one row each ---------------------------------------------
struct refusal_case {
  std::vector<std::string> before;  // accepted keywords first
  std::string option;               // the refused keyword
  // A fault in slot 1 is reported as FP, and one in P1 as PP, since those names are also accepted
  // for the first slots. The other slots are reported with their own digit, which is why one kind
  // of fault can appear below as FP or as F2.
  const char* kind;                 // "F1", "FP" ... as in the message
  const char* msg;
};

// Each row starts from a reset, runs its accepted keywords and then expects one exact message.
// Some refusals depend on a single text, such as @RU asking for two attributes that exclude each
// other. Others depend on what is already defined: F2=OR is refused only because F1=OR came first.
TEST_F(PieceDefs, RefusalMessages) {
  // The vector rows split by what clashes. {=KY|=WA} fails because the same vector would be both a
  // ride and a leap, {+0+1R2|+0+1R3} because one vector has two limits, and {+1+1|+0+1G} because
  // leaps and hops may not share a piece. Rows that borrow with = reach the same checks after the
  // other piece's vectors have been taken over.
  const refusal_case cases[] = {
      {{}, "F1=KN`abc", "FP", "駒名称不備"},
      {{}, "F1=ABCD", "FP", "対象駒不備"},
      {{}, "F1=KN@Z", "FP", "駒属性不備"},
      {{}, "F1=KN@RU", "FP", "王属性・不滅属性排他"},
      {{}, "F1=KN/X", "FP", "駒字不備"},
      {{}, "F1=KN/1AB", "FP", "駒字不備"},
      {{}, "F1=KN@N/AB", "FP", "中立駒字不備"},
      {{}, "F1=KN@N/XAB", "FP", "中立駒字不備"},
      {{}, "F1=KN:甲乙丙", "FP", "駒面不備"},
      {{}, "F1=KN@N:甲", "FP", "中立駒面不備"},
      {{}, "F1=F*{+1+1", "FP", "移動ベクトル不備"},
      {{}, "F1=F*{*00}", "FP", "移動ベクトル不備"},
      {{}, "F1=KN#1A", "FP", "駒数不備"},
      {{}, "F2=F*{*1}", "F2", "移動ベクトル形式不備"},
      {{}, "F2=F*{*12X}", "F2", "移動ベクトル種類不備"},
      {{}, "F2=F*{*12R2X}", "F2", "移動ベクトル種類不備"},
      {{}, "F2=F*{+1+2L2}", "F2", "移動ベクトル種類不備"},
      {{}, "F2=F*{1+2}", "F2", "移動ベクトル値符号不備"},
      {{}, "F2=F*{+9+0}", "F2", "移動ベクトル値不備"},
      {{}, "F2=F*{+1*0}", "F2", "移動ベクトル値不備"},
      {{}, "F2=F*{+1+1S}", "F2", "移動ベクトル値不備－跳々"},
      {{}, "F2=F*{+1+1R9}", "F2", "移動ベクトル値不備－限定走り"},
      {{}, "F2=F*{+1+1G1}", "F2", "移動ベクトル値不備－限定Ｇホップ"},
      {{}, "F2=F*{+1+1C9}", "F2", "移動ベクトル値不備－限定蝗ホップ"},
      {{}, "F2=F*{+0+1P0}", "F2", "移動ベクトル値不備－限定包ジャンプ"},
      {{}, "F2=F*{+0+1J9}", "F2", "移動ベクトル値不備－限定ジャンプ"},
      {{}, "F2=F*{+0+1K1}", "F2", "移動ベクトル値不備－カンガルーホップ"},
      {{}, "F2=F*{+1+2X}", "F2", "移動ベクトル種類不備－L/S/R/H/C/P/J/K以外"},
      {{}, "F2=F*{+0-1R|+1+1G}", "F2", "移動ベクトル不備－走り・ホップ系混在"},
      {{}, "F2=F*{+1+1|+0+1G}", "F2", "移動ベクトル不備－跳び＆跳々／ホップ系混在"},
      {{}, "F2=F*{+1+1|+1+1S2}", "F2", "移動ベクトル不備－跳び・走り＆跳々混在"},
      {{}, "F3=F*{=XX}", "F3", "移動ベクトル流用駒未登録"},
      {{}, "F3=F*{=RS}", "F3", "移動ベクトル不備－獅子系、Rose系、一部のホップ系不可"},
      {{}, "F3=F*{+1+1|=SH}", "F3", "移動ベクトル不備－跳び・跳々または跳々・走り混在"},
      {{}, "F3=F*{=ZE}", "F3", "移動ベクトル不備－不動駒不可"},
      {{}, "F3=F*{=KY|=WA}", "F3", "移動ベクトル不備－跳び・走りで同ベクトル値"},
      {{}, "F3=F*{=KA|=DHR}", "F3", "移動ベクトル不備－同ベクトル値で異有効距離"},
      {{}, "F3=F*{+0-1|+0-1R}", "F3", "移動ベクトル不備－跳びと走りとで同じベクトル値"},
      {{}, "F3=F*{+0+1R2|+0+1R3}", "F3", "移動ベクトル不備－同ベクトル値で異なる有効距離"},
      {{}, "F1=CX1", "FP", "カメレオン駒指定不備"},
      {{"F1=KN"}, "F1=GI", "FP", "既指定"},
      {{}, "F4KN", "F4", "定義文字列なし"},
      {{}, "F4=P1", "F4", "駒字不備"},
      {{}, "F4=F*", "F4", "移動ベクトル不明"},
      {{}, "F4=XY", "F4", "移動ベクトル不明"},
      {{}, "P1=TO", "PP", "生駒未定義"},
      {{"F1=KN"}, "P1=TO", "PP", "生駒未定義"},
      {{"F1=FU", "P1=TO"}, "P1=TO", "PP", "既指定"},
      {{"F1=FU"}, "P1", "PP", "定義文字列なし"},
      {{"F1=KN/QQ@P"}, "P1=QQ", "PP", "駒字不備"},
      {{"F1=KN:甲"}, "F2=GI:甲", "F2", "同駒面"},
      {{"F1=OR"}, "F2=OR", "F2", "Orphanは１つだけ"},
      {{"F1=NE"}, "F2=EH", "F2", "Non-stop equihopperとEquihopperは排他"},
      {{"F1=FR"}, "F2=FR", "F2", "Friendは１つだけ"},
      {{"F1=CX"}, "F2=CX", "F2", "カメレオンは１つだけ"},
      {{"F1=IM"}, "F2=IM", "F2", "Imitatorは１つだけ"},
      {{}, "CX=CX1{=KN>KN}", "CX", "代表カメレオン駒未指定"},
      {{"F1=CX", "CX=CX1{=KN>KN}"}, "CX=CX2{=GI>GI}", "CX", "カメレオン盤駒二重指定"},
      {{"F1=CX"}, "CX=CX1{=KN>KN},CX2{=KN>KN},CX3{=KN>KN},CX4{=KN>KN},CX1{=KN>KN}", "CX", "カメレオン盤駒4種超え"},
      {{"F1=CX"}, "CX=CX9{=KN>KN}", "CX", "カメレオン駒駒指定不備"},
      {{"F1=CX"}, "CX=CX1", "CX", "カメレオン駒指定不備"},
      {{"F1=CX"}, "CX=CX1:甲", "CX", "カメレオン駒変身情報不備"},
      {{"F1=CX"}, "CX=CX1{KN>GI}", "CX", "カメレオン駒変身情報不備"},
      {{"F1=CX"}, "CX=CX1{=XX>GI}", "CX", "カメレオン駒指定不備"},
      {{"F1=CX"}, "CX=CX1{=KN>GI}", "CX", "カメレオン駒変身順異常"},
      // over-long fields are refused with their field's message
      {{}, "F5=KN@HHHHHHHH", "F5", "駒属性不備"},
      {{}, "F5=KN/ABCD", "F5", "駒字不備"},
      {{}, "F5=KN:甲乙", "F5", "駒面不備"},
      {{}, "F5=KN#1000", "F5", "駒数不備"},
      {{}, "F5=KN#128", "F5", "駒数不備"},
      {{}, "F5=KN`" + std::string(64, 'x') + "`", "F5", "駒名称不備"},
      {{}, "F5=F*{" + std::string(130, '_') + "}", "F5", "移動ベクトル不備"},
      // borrowing goes through the kind-mixture checks too
      {{}, "F6=F*{=GH|+1+1}", "F6", "移動ベクトル不備－跳び＆跳々／ホップ系混在"},
      {{}, "F6=F*{=PA|=GH}", "F6", "移動ベクトル不備－走り・ホップ系混在"},
      {{}, "F6=F*{=MA|+1+1}", "F6", "移動ベクトル不備－獅子系、Rose系、一部のホップ系不可"},
      {{}, "F6=F*{+1+1|=MA}", "F6", "移動ベクトル不備－獅子系、Rose系、一部のホップ系不可"},
  };
  for (const auto& c : cases) {
    // Without this the slot filled by the row before would answer 既指定 and hide the message under
    // test.
    reset_piece_state();
    int rc = 0;
    std::string before = run_capture(c.before, &rc);
    // Stops at once if the preparation fails, because the refusal that follows would then be
    // tested against the wrong state. The captured text is printed to show why. For a row without
    // preparation rc is 0.
    ASSERT_EQ(rc, 0) << c.option << before;
    std::string err = run_capture({c.option}, &rc);
    EXPECT_EQ(rc, -1) << c.option;
    EXPECT_EQ(err, slot_error(c.kind, c.msg, c.option)) << c.option;
  }
}

// Feeds the reader a section with good and bad lines. Each definition line uses up a number even
// when it is refused, while comments and blank lines do not: XY:甲 is 0 and goes to row 160, the
// three refused lines are 1 to 3, and VV is 4 and goes to row 164. The bracketed heading ends the
// section, so UU is not read.
TEST_F(PieceDefs, EnvironmentSection) {
  const char* text =
      "# comment\n"
      "\n"
      "XY:甲{*12}#3\n"
      "XY:乙{*11}\n"
      "ZZ{*11}\n"
      "WW:丁\n"
      "VV:戊{+1+1R}`Long`\n"
      "[システム変数]\n"
      "UU:己{*12}\n";
  // The stream is opened for reading only, so the literal behind the const_cast is not written to.
  FILE* f = fmemopen(const_cast<char*>(text), std::strlen(text), "r");
  testing::internal::CaptureStderr();
  // The result is -1 although XY and VV were taken in: these errors are reported line by line,
  // reading goes on, and the failure is returned at the end.
  EXPECT_EQ(read_env_piece_section(f), -1);
  std::string err = testing::internal::GetCapturedStderr();
  std::fclose(f);
  EXPECT_EQ(err,
            "tovu: 拡張フェアリー駒定義済...\n      XY:乙{*11}\n"
            "tovu: 拡張フェアリー駒定義エラー：駒面なし...\n      ZZ{*11}\n"
            "tovu: 拡張フェアリー駒定義エラー：移動ベクトルなし...\n      WW:丁\n"
            "\n");
  // names[0] holds the face and names[1] the letters.
  EXPECT_STREQ(fp_table[160].names[1], "XY");
  EXPECT_STREQ(fp_table[160].names[0], "甲");
  EXPECT_EQ(fp_table[160].count, 3);
  EXPECT_STREQ(env_vector_texts[0], "*12");
  EXPECT_STREQ(fp_table[164].name, "Long");  // the fifth line, n = 4
  EXPECT_EQ(fp_table[165].names[0], nullptr);
  // a slot takes the environment type's Knight vectors
  ASSERT_EQ(run_keyword("F1=XY"), 0);
  // The base 160 and the eight vectors show that the slot drew on the row read above. That works
  // only because there has been no reset since.
  EXPECT_EQ(vector_count(fp_table[170].hi_leaps), 8);
  EXPECT_EQ(fp_table[170].base, 160);
  EXPECT_STREQ(fp_display[170].face, "甲");
  // a parse error ends the section at once
  const char* bad = "QQ@Z:甲{*1}\nRR:乙{*12}\n";
  f = fmemopen(const_cast<char*>(bad), std::strlen(bad), "r");
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_env_piece_section(f), -1);
  err = testing::internal::GetCapturedStderr();
  std::fclose(f);
  // There is one message and no closing blank line, unlike the first section, whose errors let the
  // reading go on to its end.
  EXPECT_EQ(err, "tovu: 拡張フェアリー駒定義エラー：駒属性不備...\n      QQ@Z:甲{*1}\n");
  // "*" targets are slot-only
  const char* star = "Q*:甲{*12}\n";
  f = fmemopen(const_cast<char*>(star), std::strlen(star), "r");
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_env_piece_section(f), -1);
  err = testing::internal::GetCapturedStderr();
  std::fclose(f);
  EXPECT_EQ(err, "tovu: 拡張フェアリー駒定義エラー：対象駒不備...\n      Q*:甲{*12}\n");
}

// --- accepted definitions ------------------------------------------------------------
TEST_F(PieceDefs, ShorthandsKindsAndLimits) {
  // hl and hr are the attacker's leap and ride lists in the form vectors_text gives, mt the exact
  // move type. A * shorthand expands to all sign and axis swaps in rising order, so *12 gives
  // (-2,-1), (-2,1), (-1,-2) and so on, eight in all. =KN keeps the catalogue's own order around
  // the circle and its limit 8, so the two texts differ although the squares are the same. A part
  // that starts with _ is skipped.
  struct {
    const char* option;
    const char* hl;
    const char* hr;
    std::uint32_t mt;
  } cases[] = {
      {"F1=F*{*12}", "(-2,-1,0)(-2,1,0)(-1,-2,0)(-1,2,0)(1,-2,0)(1,2,0)(2,-1,0)(2,1,0)", "", MT_LEAP},
      {"F1=F*{*12R}", "", "(-2,-1,0)(-2,1,0)(-1,-2,0)(-1,2,0)(1,-2,0)(1,2,0)(2,-1,0)(2,1,0)", MT_RIDE},
      {"F1=F*{*01R2}", "", "(-1,0,2)(0,-1,2)(0,1,2)(1,0,2)", MT_RIDE},
      {"F1=F*{*11S2}", "(-1,-1,2)(-1,1,2)(1,-1,2)(1,1,2)", "", MT_SHAN},
      {"F1=F*{+0+5|+1+1}", "(0,5,0)(1,1,0)", "", MT_LEAP | MT_LONG_LEAP},
      {"F1=F*{+0-1|_ignored|+0+1R2|+0-1R3}", "(0,-1,0)", "(0,1,2)(0,-1,3)", MT_LEAP | MT_RIDE},
      {"F1=F*{+1+2|+1+2}", "(1,2,0)", "", MT_LEAP},  // one vector, not two
      {"F1=F*{=KN}", "(-2,-1,8)(-2,1,8)(-1,2,8)(1,2,8)(2,1,8)(2,-1,8)(1,-2,8)(-1,-2,8)", "", MT_LEAP},
      {"F1=F*{+0+0}", "", "", MT_LEAP},
      {"F1=F*{=マ}", "(-1,0,1)(0,-1,1)(0,1,1)(1,0,1)", "", MT_MAO},
  };
  for (const auto& c : cases) {
    // Each row defines slot 1 again, which would be refused while the slot is still taken.
    reset_piece_state();
    std::string err = run_capture({c.option});
    ASSERT_EQ(err, "") << c.option;
    EXPECT_EQ(vectors_text(fp_table[170].hi_leaps), c.hl) << c.option;
    EXPECT_EQ(vectors_text(fp_table[170].hi_rides), c.hr) << c.option;
    EXPECT_EQ(fp_table[170].move_type, c.mt) << c.option;
  }
}

TEST_F(PieceDefs, DefenderListSharedOnlyWithEqualLimits) {
  // Turning (0,1) with limit 2 and (0,-1) with limit 3 round gives (0,-1) with limit 2 and (0,1)
  // with limit 3. The directions are the same set but the limits have changed places, so the
  // defender needs a list of its own.
  ASSERT_EQ(run_keyword("F1=F*{+0+1R2|+0-1R3}"), 0);
  const fp_type& r = fp_table[170];
  EXPECT_NE(r.yo_rides, r.hi_rides);
  EXPECT_EQ(vectors_text(r.yo_rides), "(0,-1,2)(0,1,3)");
  // With equal limits the turned list is the same set as the first, and one list can serve both
  // sides.
  ASSERT_EQ(run_keyword("F2=F*{+0+1R2|+0-1R2}"), 0);
  EXPECT_EQ(fp_table[171].yo_rides, fp_table[171].hi_rides);
  ASSERT_EQ(run_keyword("F3=F*{+0+1|+0-1}"), 0);
  EXPECT_EQ(fp_table[172].yo_leaps, fp_table[172].hi_leaps);
  ASSERT_EQ(run_keyword("F4=F*{+0+1}"), 0);
  // A lone (0,1) turns into (0,-1), which is not in the attacker's list, so nothing can be shared.
  EXPECT_EQ(vectors_text(fp_table[173].yo_leaps), "(0,-1,0)");
}

TEST_F(PieceDefs, SlotEdgeCases) {
  // the target KN alone
  ASSERT_EQ(run_keyword("F1=KN"), 0);
  // In this test the slots pile up until the next reset, so later steps rely on earlier ones. Slot
  // d has row 169 + d and piece code 7 + d: F1 is row 170 and code 8, F6 is row 175 and code 13.
  EXPECT_STREQ(fp_table[170].names[1], "KN");
  EXPECT_STREQ(fp_display[170].face, "騎");
  EXPECT_STREQ(PIECE(8).name, "Knight［(1,2)-Leaper］");
  // the target 歩: promotion pending, 歩's rules copied
  ASSERT_EQ(run_keyword("F2=歩"), 0);
  // A slot built on 歩 could promote but has no promoted form yet, so the pending bit is set in
  // place of the promotable one. Defining P2 would settle it, as the P1 test further down shows.
  EXPECT_TRUE(PIECE(9).attr & static_cast<std::int32_t>(B_PA_PROMOTE_PENDING));
  EXPECT_FALSE(PIECE(9).attr & static_cast<std::int32_t>(B_PA_PROMOTABLE));
  EXPECT_TRUE(PIECE(9).attr & static_cast<std::int32_t>(B_PA_NIFU));
  EXPECT_STREQ(fp_table[171].names[1], "FU");
  // the face 香 takes 香車 and 成香 out of play
  testing::internal::CaptureStderr();
  ASSERT_EQ(run_keyword("F3=KN/KX:香"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "☆☆  標準駒「香/杏」を指定されたフェアリー駒に置き換えます...\n");
  EXPECT_EQ(replaced_std_pieces, 2);  // 歩 went first
  EXPECT_FALSE(PIECE(PC_KY).attr & static_cast<std::int32_t>(B_PA_DEFINED));
  EXPECT_FALSE(PIECE(34).attr & static_cast<std::int32_t>(B_PA_DEFINED));
  // a non-royal 王 stays beside the king
  ASSERT_EQ(run_keyword("F4=KN/KY2:王"), 0);
  // Both bits matter: the standard king is still defined, and it is marked as having another piece
  // beside it that shows a king's character.
  EXPECT_TRUE(PIECE(PC_OU).attr & static_cast<std::int32_t>(B_PA_ROYAL_PAIR));
  EXPECT_TRUE(PIECE(PC_OU).attr & static_cast<std::int32_t>(B_PA_DEFINED));
  // a royal 王 replaces the king
  testing::internal::CaptureStderr();
  ASSERT_EQ(run_keyword("F5=GI/KZ@R:玉"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "☆☆  標準駒「王」を指定されたフェアリー駒に置き換えます...\n");
  // The slot is royal through @R and its face 玉 counts as the king's, although the message says 王.
  // Leaving the standard king defined would give two pieces for one role.
  EXPECT_FALSE(PIECE(PC_OU).attr & static_cast<std::int32_t>(B_PA_DEFINED));
  // neutral face
  ASSERT_EQ(run_keyword("F6=KN/NKZ@N:N歩"), 0);
  // The capital N of the option becomes a small n on the face, which is then three bytes long: one
  // letter and one double-byte character.
  EXPECT_STREQ(fp_display[175].face, "n歩");
  EXPECT_STREQ(fp_display[175].neutral_cell, "n歩");
  // Both side bits together, 0xc0, stand for a neutral piece; 13 is the code of F6.
  EXPECT_STREQ(piece_cell[0xc0 | 13], "n歩");
  // a neutral-prefixed target
  ASSERT_EQ(run_keyword("F7=NWA"), 0);
  // The N in front of WA is not part of a catalogue name: it asks for the neutral version, and the
  // letters, the face and the long name all take on a neutral prefix.
  EXPECT_TRUE(fp_table[176].attr & B_PA_NEUTRAL);
  EXPECT_STREQ(fp_table[176].names[1], "NWA");
  EXPECT_STREQ(fp_display[176].face, "n臣");
  EXPECT_STREQ(fp_table[176].name, "中立Wazir［(0,1)-Leaper］");
  // P1 before F1
  reset_piece_state();
  std::string err = run_capture({"P1=TO"});
  // "tovu: /EPP" is 10 bytes, and the next two, 83 49, are オ in Shift-JIS. Comparing raw bytes
  // proves the encoding of the output, which a comparison with another literal from the same
  // source could not do.
  EXPECT_EQ(err.substr(0, 12), "tovu: /EPP\x83\x49");  // "/EPP" then オ
  // delete and define again from scratch
  ASSERT_EQ(run_keyword("F8=KN"), 0);
  delete_fairy_piece(8);
  // Deleting gives the slot its own letters back, and the record of code 15 (7 + 8) is cleared.
  EXPECT_STREQ(fp_table[177].names[1], "F8");
  EXPECT_EQ(piece_records[15]->attr, 0);
  ASSERT_EQ(run_keyword("F8=F*{*11}"), 0);
  // Neither KN nor its face may survive from the deleted definition: F* without letters or a face
  // falls back on the slot's own F8 and 捌.
  EXPECT_STREQ(fp_table[177].names[1], "F8");
  EXPECT_STREQ(fp_display[177].face, "捌");
  // Pao faces follow the lower slots
  reset_piece_state();
  ASSERT_EQ(run_keyword("F1=PA"), 0);
  ASSERT_EQ(run_keyword("F2=VA"), 0);
  ASSERT_EQ(run_keyword("F3=LE"), 0);
  EXPECT_STREQ(fp_display[170].face, "包");
  EXPECT_STREQ(fp_display[171].face, "砲");
  EXPECT_STREQ(fp_display[172].face, "炮");
  // the king-based slot gets four names
  ASSERT_EQ(run_keyword("F4=OU@@"), 0);
  // The king goes by two characters and two letter names, and the slot must answer to all four.
  EXPECT_STREQ(fp_table[173].names[0], "玉");
  EXPECT_STREQ(fp_table[173].names[1], "OU");
  EXPECT_STREQ(fp_table[173].names[2], "王");
  EXPECT_STREQ(fp_table[173].names[3], "GY");
  // @@HR: royal and hand-able
  ASSERT_EQ(run_keyword("F5=KN/KQ:乙@@HR"), 0);
  EXPECT_EQ(fp_table[174].attr & (B_PA_ROYAL | B_PA_HAND), B_PA_ROYAL | B_PA_HAND);
}

// --- mended faults -----------------------------------------------------------------------
TEST_F(PieceDefs, FailedPromotedSlotRestoresTheBaseSlot) {
  // Defining P1 has to change the record of F1 as well, since it turns the pending bit into the
  // promotable one. This test follows that change through a refusal, a success and a deletion.
  ASSERT_EQ(run_keyword("F1=FU"), 0);
  std::uint32_t before = static_cast<std::uint32_t>(PIECE(8).attr);
  ASSERT_TRUE(before & B_PA_PROMOTE_PENDING);
  run_capture({"P1=XY"});  // refused: no vectors
  // The whole attribute word is compared, not just the two promotion bits, so any other bit left
  // over from the refused P1 is caught.
  EXPECT_EQ(static_cast<std::uint32_t>(PIECE(8).attr), before);
  ASSERT_EQ(run_keyword("P1=TO"), 0);
  EXPECT_TRUE(PIECE(8).attr & static_cast<std::int32_t>(B_PA_PROMOTABLE));
  EXPECT_FALSE(PIECE(8).attr & static_cast<std::int32_t>(B_PA_PROMOTE_PENDING));
  delete_promoted_fairy_piece(1);
  // Deletion must put F1 back to pending, or the second P1 below would find nothing waiting for
  // it.
  EXPECT_EQ(static_cast<std::uint32_t>(PIECE(8).attr), before);
  // and a second P1 is accepted again
  ASSERT_EQ(run_keyword("P1=TO"), 0);
}

TEST_F(PieceDefs, AnotherSlotsRowIsNeverRewritten) {
  // XY is now a name of slot 1's row. F2=XY:乙{*11} uses the same name with other vectors, and the
  // danger is that the look-up leads to row 170 and the new vectors are written there. F2 must
  // fill its own row 171 instead.
  ASSERT_EQ(run_keyword("F1=F*/XY:甲{*12}"), 0);
  std::string f1 = describe_code(8);
  ASSERT_EQ(run_keyword("F2=XY:乙{*11}"), 0);
  EXPECT_EQ(describe_code(8), f1);
  EXPECT_EQ(PIECE(9).fp_id, 171);
  EXPECT_EQ(vectors_text(fp_table[171].hi_leaps), "(-1,-1,0)(-1,1,0)(1,-1,0)(1,1,0)");
  // a refused definition leaves every row and record as it was
  std::string f2 = describe_code(9);
  // Byte copies of the row and its display, taken before the refusal. Since the pointers inside
  // are compared too, a row refilled with equal text at another address would also fail.
  fp_type row3 = fp_table[172];
  fp_display_row disp3 = fp_display[172];
  // Refused because slot 1 already shows 甲. That is found out only after KN has been accepted as
  // the target, so the changes made for it have to be taken back.
  run_capture({"F3=KN:甲"});  // 同駒面
  EXPECT_EQ(describe_code(8), f1);
  EXPECT_EQ(describe_code(9), f2);
  EXPECT_EQ(std::memcmp(&fp_table[172], &row3, sizeof row3), 0);
  EXPECT_EQ(std::memcmp(&fp_display[172], &disp3, sizeof disp3), 0);
  EXPECT_EQ(fp_table[172].base, -1);
  EXPECT_STREQ(fp_table[172].names[0], "参");
  EXPECT_EQ(role_pc.orphan_pc, 0xff);
  run_capture({"F3=OR:乙"});  // 同駒面 after the role was taken
  // 0xff means that no piece holds the Orphan role. The refusal must free the role again, not just
  // leave the slot undefined.
  EXPECT_EQ(role_pc.orphan_pc, 0xff);
  EXPECT_FALSE(PIECE(10).attr & static_cast<std::int32_t>(B_PA_DEFINED));
}

TEST_F(PieceDefs, UserTextIsNeverAFormat) {
  // The name and the face carry % signs that printf would act on; %n would even write to memory.
  // The message has to repeat them letter for letter, which works only if user text is passed as
  // an argument and not as the format.
  std::string err = run_capture({"F1=KN`%s%n%s`:%n%s"});
  EXPECT_EQ(err, slot_error("FP", "駒面不備", "F1=KN`%s%n%s`:%n%s"));
  ASSERT_EQ(run_keyword("F1=KN`%s%n%d`"), 0);
  // An accepted name is stored exactly as typed, without being expanded or doubled.
  EXPECT_STREQ(PIECE(8).name, "%s%n%d");
  e_option_text = "F2=%s%s%s";
  err = run_capture({"F2=%s%s%s"});
  EXPECT_EQ(err, slot_error("F2", "対象駒不備", "F2=%s%s%s"));
}

TEST_F(PieceDefs, ChameleonGapsNeverLinkThroughEmptyForms) {
  // Board forms CX1 to CX4 have the codes 18 to 21. Each form changes into the next and the last
  // back into the first, so the arrival piece of one must be the starting piece of the next.
  // CX1{=KN>KN} alone closes the ring; CX1{=KN>GI} alone is refused in the table above.
  ASSERT_EQ(run_keyword("F1=CX"), 0);
  std::string err = run_capture({"CX=CX1{=KN>GI},CX3{=GI>KN}"});
  ASSERT_EQ(err, "");
  // CX2 was left out, and 0xff marks its entry as empty. The chain has to step over it: 18 leads
  // to 20 and 20 back to 18, without passing through 19.
  EXPECT_EQ(chameleon_forms[1].pc, 0xff);
  EXPECT_EQ(PIECE(18).chameleon_next, 20);
  EXPECT_EQ(PIECE(20).chameleon_next, 18);
  EXPECT_EQ(PIECE(19).attr, 0);
  EXPECT_STREQ(PIECE(8).name, "カメレオン 騎>品{=銀}>");  // 銀 is shown by 銀将: default face
  // forms 2 and 3 only: the chain starts at the first defined form
  reset_piece_state();
  ASSERT_EQ(run_keyword("F1=CX"), 0);
  ASSERT_EQ(run_capture({"CX=CX2:甲{=KN>GI},CX3:乙{=GI>KN}"}), "");
  EXPECT_EQ(PIECE(19).chameleon_next, 20);
  EXPECT_EQ(PIECE(20).chameleon_next, 19);
  // Form n is shown by row 150 + n, so CX2 uses row 152.
  EXPECT_EQ(std::string(fp_display[152].face), "甲");
  // slot forms CX1 -> CX2 -> CX1 through fairy slots
  reset_piece_state();
  ASSERT_EQ(run_keyword("F1=CX"), 0);
  ASSERT_EQ(run_capture({"F2=CX1{=KN>GI}", "F3=CX3{=GI>KN}"}), "");
  // Forms defined in fairy slots are linked by the slots' own codes, 9 for F2 and 10 for F3, not
  // by the board form codes from 18 on.
  EXPECT_EQ(PIECE(9).chameleon_next, 10);
  EXPECT_EQ(PIECE(10).chameleon_next, 9);
  EXPECT_EQ(chameleon_count, 2);
  delete_chameleons();
  EXPECT_EQ(chameleon_count, 0);
  EXPECT_EQ(PIECE(18).attr, 0);
}

TEST_F(PieceDefs, RedefinedCodeGetsFreshTables) {
  // Two slots with the same movement share their tables to save building them twice. That makes
  // redefinition delicate: writing new squares into the old memory of F1 would silently change how
  // F2 moves.
  ASSERT_EQ(run_keyword("F1=FE"), 0);
  ASSERT_EQ(run_keyword("F2=FE/FX:乙"), 0);
  // The rest of the test means nothing unless the tables are really shared at this point, so this
  // is asserted.
  ASSERT_EQ(hi_leap_tbl[9][40], hi_leap_tbl[8][40]);
  std::uint8_t* shared_list = hi_leap_tbl[8][40];
  std::uint8_t* shared_board = hi_attack_tbl[8][40];
  delete_fairy_piece(1);
  ASSERT_EQ(run_keyword("F1=F*/AB:甲{*11|+0-1}"), 0);
  // After redefinition code 8 must point to new memory, while code 9 keeps the old list with its
  // four squares.
  EXPECT_NE(hi_leap_tbl[8][40], shared_list);
  EXPECT_EQ(hi_leap_tbl[9][40], shared_list);
  EXPECT_EQ(list_of(hi_leap_tbl[9][40]).size(), 4u);
  EXPECT_EQ(hi_attack_tbl[9][40], shared_board);
  // Squares are numbered 9 × (file - 1) + (rank - 1), so the new step (0,-1) goes from 40 to 39.
  // It must be marked in the new board of F1 with 0xff and stay 0 in the one F2 still uses.
  EXPECT_EQ(shared_board[39], 0);
  EXPECT_EQ(hi_attack_tbl[8][40][39], 0xff);
  // a leaper that also rides gets boards of its own before its ride squares are marked
  ASSERT_EQ(run_keyword("F3=F*/AC:丙{=FE|*01R}"), 0);
  // The leaps are the same as those of FE, so the list itself can still be shared; only the attack
  // boards differ once rides are added.
  EXPECT_EQ(hi_leap_tbl[10][40], shared_list);
  EXPECT_NE(hi_attack_tbl[10][40], shared_board);
  // Square 44 lies four ranks from 40 on the same file, out of reach for the leaps but on the path
  // of the ride (0,1). A mark here in the shared board would give F2 an attack it does not have.
  EXPECT_EQ(shared_board[44], 0);
  EXPECT_EQ(hi_attack_tbl[10][40][44], 0xff);
  EXPECT_EQ(yo_attack_tbl[10][40][44], 0xff);
  EXPECT_EQ(yo_attack_tbl[9][40][44], 0);
}

TEST_F(PieceDefs, DoubleByteAwareMarkers) {
  // In Shift-JIS the second byte of a character can equal a marker of the definition language. 后
  // is 8D 40, and 40 is @: a scan by single bytes would cut the text there and read an attribute
  // after half a character. Each row puts such a character where it could be mistaken, and checks
  // the base, the face and the name.
  struct {
    const char* option;
    int base;
    const char* face;
    const char* name;
  } cases[] = {
      {"F1=后", 45, "后", "Empress (Rook + Knight)"},     // 8D 40: '@'
      {"F1=媽", 48, "媽", "Amazon (Queen + Knight)"},     // 9B 5F: '_'
      {"F1=炮", 70, "炮", "Pao（象棋の包）"},             // E0 7B: '{'
      {"F1=本", 118, "本", "奔王（中将棋、鳳凰の成駒）"},  // 96 7B: '{'
      {"F1=KN:媽`形の駒`", 25, "媽", "形の駒"},          // 8C 60: '`'
      {"F1=KN`表示`:后", 25, "后", "表示"},               // 95 5C
  };
  for (const auto& c : cases) {
    reset_piece_state();
    ASSERT_EQ(run_capture({c.option}), "") << c.option;
    EXPECT_EQ(fp_table[170].base, c.base) << c.option;
    EXPECT_STREQ(fp_display[170].face, c.face) << c.option;
    EXPECT_STREQ(fp_table[170].name, c.name) << c.option;
  }
  // マ (83 7D: '}') inside the vector text and a name ending in 形
  reset_piece_state();
  ASSERT_EQ(run_capture({"F1=F*/AB:甲{=マ}`形`"}), "");
  // Taking the second byte of マ for the closing brace would leave half a character as the target,
  // so the Mao movement shows that the text was cut in the right place.
  EXPECT_EQ(fp_table[170].move_type, MT_MAO);
  EXPECT_STREQ(fp_table[170].name, "形");
  EXPECT_STREQ(slot_vector_texts[0], "=マ");
  // the option parser finds the slot keywords at character boundaries only
  reset_piece_state();
  ASSERT_EQ(run_capture({"F1=F*/AB:甲{=媽}"}), "");
  // The second byte of 媽 is the sign that starts a skipped part in a vector text. The eight ride
  // directions of the Amazon show that it was read as a piece name.
  EXPECT_EQ(vector_count(fp_table[170].hi_rides), 8);
}

// --- write-back ----------------------------------------------------------------------
TEST_F(PieceDefs, WriteBackTexts) {
  char buf[512];
  ASSERT_EQ(run_keyword("F1=KN#3"), 0);
  format_ef_option(buf, sizeof buf, 1);
  // The attributes are written out in full after @@ even though the user gave none. The letters
  // are left out because KN is the target's own name; with /XY, as below, they are written.
  EXPECT_STREQ(buf, "/EF1=KN@@H#3");
  reset_piece_state();
  ASSERT_EQ(run_keyword("F1=KN/XY"), 0);
  format_ef_option(buf, sizeof buf, 1);
  EXPECT_STREQ(buf, "/EF1=KN/XY@@H");
  format_ef_option(buf, sizeof buf, 2);
  // A slot that is not defined gives the bare prefix /E. The round-trip test uses this to tell
  // which slots to skip.
  EXPECT_STREQ(buf, "/E");
  reset_piece_state();
  ASSERT_EQ(run_keyword("F1=CX"), 0);
  ASSERT_EQ(run_capture({"CX=CX1{=VA>PA},CX2{=PA>VA}"}), "");
  format_ecx_option(buf, sizeof buf);
  // No faces were given, so the write-back states the ones that were chosen, 包 and 日.
  EXPECT_STREQ(buf, "/ECX=CX1:包{=VA>PA},CX2:日{=PA>VA}");
  // A form moves like the piece it starts from: CX1 begins as VA, hence the Pao kind and the four
  // diagonals in its row 151.
  EXPECT_EQ(PIECE(18).move_type, MT_PAO);
  EXPECT_EQ(vectors_text(fp_table[151].hi_rides), "(-1,-1,0)(-1,1,0)(1,-1,0)(1,1,0)");
}

namespace {

// Plays written-back text as a user would enter it: one option a line, with the /E removed to
// leave the keyword. The ASSERT macros need a function returning void and leave only this one, so
// after a failure the caller still goes on to its own comparison.
void reload(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    ASSERT_EQ(line.rfind("/E", 0), 0u) << line;
    std::string kw = line.substr(2);
    int rc = 0;
    run_capture({kw}, &rc);
    ASSERT_EQ(rc, 0) << kw;
  }
}

std::string snapshot_codes() {
  std::string s;
  // Covers the nine fairy slots (8 to 16), the four chameleon board forms (18 to 21) and the nine
  // codes from 40 on. Undefined codes are included, so a piece that appears where none was before
  // is noticed as well.
  for (int pc : {8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 40, 41, 42, 43, 44, 45, 46, 47, 48}) {
    s += std::to_string(pc) + ": " + describe_code(pc) + "\n";
  }
  return s;
}

}  // namespace

TEST_F(PieceDefs, RoundTrip) {
  // The rows mix what a writer could lose: counts, letters, faces, names with awkward second
  // bytes, neutral and royal attributes, promoted pairs, borrowed vectors, and chameleons defined
  // both as board forms and in slots.
  const std::vector<std::vector<std::string>> table = {
      {"F1=KN"},
      {"F1=KN#3"},
      {"F1=KN/XY"},
      {"F1=KN/XY:甲`Long name`"},
      {"F1=F*/XY:甲{*12|*01R2}"},
      {"F1=XY:甲{*11S2}"},
      {"F1=F*{+0-1|+0+1R2|+0-1R3}"},
      {"F1=F*/KN:甲{*12}"},
      {"F1=NKN"},
      {"F1=KN@N"},
      {"F1=KN/NKQ@N:N乙"},
      {"F1=OU@@"},
      {"F1=GY@@R:玉"},
      {"F1=歩", "P1=TO"},
      {"F1=FU@@HP", "P1=TO@@"},
      {"F1=KN/KP:甲@@P", "P1=F*/QP:乙{*11}"},
      {"F1=SZ", "P1=TS"},
      {"F1=PA", "F2=VA", "F3=LE"},
      {"F1=KN@U"},
      {"F1=OR"},
      {"F1=EH"},
      {"F1=RS"},
      {"F1=GH"},
      {"F1=MA"},
      {"F1=SP"},
      {"F1=ZE"},
      {"F1=F*/AB:甲{=KN|*01R}"},
      {"F1=F*/AB:甲{=GH}"},
      {"F1=KN:后`形の駒`"},
      {"F1=CX", "F2=CX1{=KN>GI}", "F3=CX2{=GI>KN}"},
      {"F1=CX", "CX=CX1{=VA>PA},CX2:甲{=PA>VA}"},
      {"F1=CX", "CX=CX1{=KN>GI},CX3{=GI>KN}"},
      {"F1=TO"},
      {"F1=TO/NTX:N乙@N"},
      {"F1=PTS"},
      {"F1=KN#12", "F2=F*/BB:乙{+0-1|+0+1R}#2", "F3=NE", "F4=FR", "F5=IM", "F6=SH", "F7=MO", "F8=HA", "F9=KA"},
  };
  for (const auto& defs : table) {
    std::string name;
    for (auto& d : defs) name += d + " ";
    reset_piece_state();
    for (const auto& d : defs) {
      int rc = 0;
      std::string err = run_capture({d}, &rc);
      // A refusal here would make the comparison below pass or fail for the wrong reason, so it
      // ends the test.
      ASSERT_EQ(rc, 0) << d << err;
    }
    std::string before = snapshot_codes();
    std::string text;
    char buf[512];
    // Slots are written from 1 to 9 with the CX text last, since CX= is refused until a slot holds
    // the chameleon itself. The promoted slots get no call of their own, so the rows with P1 can
    // pass only if the text for the base slot brings the promoted definition along.
    for (int d = 1; d <= 9; ++d) {
      format_ef_option(buf, sizeof buf, d);
      if (std::strcmp(buf, "/E") != 0) text += std::string(buf) + "\n";
    }
    // Forms defined in fairy slots raise chameleon_count too, but they are already written with
    // their slots. A record in use at code 18 shows that there are board forms to write.
    if (chameleon_count && PIECE(18).attr) {
      format_ecx_option(buf, sizeof buf);
      text += std::string(buf) + "\n";
    }
    // Setting this environment variable prints the texts for reading; it does not affect the
    // result.
    if (std::getenv("TOVU_SHOW_WRITE_BACK")) std::printf("%s", text.c_str());
    // Clears the first definitions, so that the slots are free and the second snapshot can come
    // only from the written text.
    reset_piece_state();
    reload(text);
    EXPECT_EQ(snapshot_codes(), before) << name << "\n" << text;
  }
}

TEST_F(PieceDefs, VectorSourceLists) {
  ASSERT_EQ(run_keyword("F1=KN"), 0);
  // Turns the leap and ride tables round: for a target square it lists where a piece could have
  // come from. It has to run after the definition, because it covers the pieces in play at the
  // time of the call.
  build_vector_source_lists();
  // squares from which some leap in play lands on 11 (square 0): 12 by (0,-1), 32 by (-2,-1) ...
  std::vector<int> l = list_of(leap_source_tbl[0]);
  // Index 1 is square 12. Index 19 is square 32, as 9 × 2 + 1 = 19, a Knight's leap away from 11.
  // Index 2 is 13, two ranks straight down, and no leap in play covers that.
  EXPECT_NE(std::find(l.begin(), l.end(), 1), l.end());
  EXPECT_NE(std::find(l.begin(), l.end(), 19), l.end());
  EXPECT_EQ(std::find(l.begin(), l.end(), 2), l.end());
  // Index 81 is one past the last square and must exist with an empty list.
  EXPECT_TRUE(list_of(leap_source_tbl[81]).empty());
  EXPECT_FALSE(list_of(ride_source_tbl[40]).empty());
}

TEST_F(PieceDefs, OptionParserSlotKeywords) {
  e_option_text = "f1=kn,f2=gi/xg:乙,PIT=11";
  // The comma ends a slot's text, so the face of F2 is 乙 alone, and an ordinary keyword such as
  // PIT= can follow the slot definitions in the same option.
  EXPECT_EQ(parse_e_option("F1=KN,F2=GI/XG:乙,PIT=11", 0), 0);
  EXPECT_EQ(PIECE(8).fp_id, 170);
  EXPECT_STREQ(fp_table[171].names[1], "XG");
  EXPECT_STREQ(fp_display[171].face, "乙");
  e_option_text = "F1-";
  // A minus sign after the slot deletes it; the attributes of code 8 fall back to 0.
  EXPECT_EQ(parse_e_option("F1-", 0), 0);
  EXPECT_EQ(PIECE(8).attr, 0);
  e_option_text = "FP=KN";
  // FP is another way to write F1 and fills the same code 8 and row 170, which the deletion above
  // has just freed.
  EXPECT_EQ(parse_e_option("FP=KN", 0), 0);
  EXPECT_EQ(PIECE(8).fp_id, 170);
  e_option_text = "F3=XY";
  testing::internal::CaptureStderr();
  // A refused slot makes the whole option fail with -1, and the message quotes the keyword just as
  // a direct call would.
  EXPECT_EQ(parse_e_option("F3=XY", 0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), slot_error("F3", "移動ベクトル不明", "F3=XY"));
  e_option_text = nullptr;
}
