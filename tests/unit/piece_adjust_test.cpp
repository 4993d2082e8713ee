/*
 * Checks the passes that rework the piece tables once slots are defined: the rule adjustments for
 * cond_bits, the filling of promoted slots, and the linking of chameleon forms into a cycle. All
 * of them read and write global tables, so a case starts from reset tables, defines its slots,
 * sets cond_bits if it needs a condition, runs the pass and then reads attributes, dead-square
 * tables or cells back. The order matters, because the passes work on what the slot definitions
 * left behind.
 */
#include "pieces/piece_adjust.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/rule_words.h"
#include "core/run_state.h"
#include "pieces/fairy_slot.h"
#include "pieces/fp_catalog.h"
#include "pieces/move_table.h"
#include "pieces/piece.h"

namespace tovu {
namespace {

// Slot codes are consecutive: slot d has code PC_F1 + d - 1, so define_slot(4, ...) fills PC_F4.
constexpr int PC_F2 = PC_F1 + 1;
constexpr int PC_F3 = PC_F1 + 2;
constexpr int PC_F4 = PC_F1 + 3;
constexpr int PC_C2 = PC_C1 + 1;
constexpr int PC_C3 = PC_C1 + 2;

std::uint32_t attr(int pc) { return static_cast<std::uint32_t>(PIECE(pc).attr); }
// Scans the whole table, so a code counts as listed wherever it stands.
bool listed(int pc) { return std::memchr(hand_pcs, pc, HAND_CODES) != nullptr; }
// Files and ranks count from 1 and squares run file by file: file 5, rank 5 gives 4 * 9 + 4 = 40,
// the centre; file 9, rank 9 gives 80.
int sq(int file, int rank) { return (file - 1) * 9 + (rank - 1); }

// Builds the option text, e.g. "F1=TTB" for slot 1, and passes it as both text arguments. The
// string lives only until the return.
int define_slot(int d, const char* text) {
  std::string t = "F" + std::to_string(d) + "=" + text;
  return define_fairy_piece(t.c_str(), t.c_str(), d);
}

class PieceAdjust : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before reset_all, which overwrites run_state.
    saved_run_state_ = run_state;
    reset_all();
  }
  // Static and separate from SetUp so that loops can start afresh within one test; slots have to
  // be defined again afterwards.
  static void reset_all() {
    run_state = RS_SOLVE;
    reset_piece_state();
    reset_rule_state();
  }
  void TearDown() override {
    run_state = saved_run_state_;
    reset_piece_state();
    reset_rule_state();
  }

 private:
  std::uint8_t saved_run_state_ = RS_SOLVE;
};

TEST_F(PieceAdjust, PromotionBans) {
  ASSERT_EQ(define_slot(1, "TTB"), 0);
  // Fills PC_P1 and makes slot 1 promotable; without this step the ban would have nothing to take
  // from PC_F1.
  ASSERT_EQ(check_fairy_promotions(), 0);
  ASSERT_TRUE(attr(PC_F1) & B_PA_PROMOTABLE);
  cond_bits = COND_NP;
  apply_condition_piece_rules();
  for (int pc : {PC_FU, PC_KY, PC_HI, PC_F1}) {
    EXPECT_FALSE(attr(pc) & B_PA_PROMOTABLE) << pc;
    EXPECT_TRUE(attr(pc) & B_PA_NO_PROMOTE) << pc;
  }
  // The no-promote mark goes to pieces that lose a promotion, and PC_KI has none to lose.
  EXPECT_FALSE(attr(PC_KI) & B_PA_NO_PROMOTE);
  EXPECT_TRUE(attr(PC_P1) & B_PA_DEFINED);  // the promoted slot stays, out of reach

  // Clears the marks left by COND_NP, since COND_ANP must remove promotability without setting
  // B_PA_NO_PROMOTE.
  reset_all();
  cond_bits = COND_ANP;
  apply_condition_piece_rules();
  for (int pc : {PC_FU, PC_KE, PC_KA}) {
    EXPECT_FALSE(attr(pc) & B_PA_PROMOTABLE) << pc;
    EXPECT_FALSE(attr(pc) & B_PA_NO_PROMOTE) << pc;
  }
}

TEST_F(PieceAdjust, TransformationConditionsFreeDeadSquares) {
  for (std::uint64_t c : {COND_AN, COND_NK, COND_NK2, COND_HM}) {
    reset_all();
    cond_bits = c;
    apply_condition_piece_rules();
    EXPECT_FALSE(attr(PC_FU) & B_PA_DEAD_SQ) << std::hex << c;
    EXPECT_FALSE(attr(PC_KE) & B_PA_DEAD_SQ) << std::hex << c;
  }
  // 天竺 and the conditions that do not transform leave the dead squares.
  for (std::uint64_t c : {COND_TJ, COND_GR}) {
    reset_all();
    cond_bits = c;
    apply_condition_piece_rules();
    EXPECT_TRUE(attr(PC_FU) & B_PA_DEAD_SQ) << std::hex << c;
  }
}

TEST_F(PieceAdjust, PointMirrorDeadSquares) {
  // The Root-50-leaper cannot move from the centre square; 歩兵 can.
  ASSERT_EQ(define_slot(1, "R5"), 0);
  ASSERT_TRUE(attr(PC_F1) & B_PA_DEAD_SQ);
  // An entry of 0 marks a dead square. 50 is 1 + 49 or 25 + 25, so each leap covers 7 or 5 squares
  // in some direction, while the centre has only 4 on every side.
  ASSERT_EQ(hi_dead_tbl[PC_F1][40], 0);
  cond_bits = COND_TK;
  apply_condition_piece_rules();
  EXPECT_FALSE(attr(PC_FU) & B_PA_DEAD_SQ);
  EXPECT_TRUE(attr(PC_F1) & B_PA_DEAD_SQ);
  // From a corner the leap (5,5) would stay on the board, yet 0 is expected there too: the centre
  // decides for all 81 squares and both sides.
  for (int s = 0; s < 81; ++s) {
    EXPECT_EQ(hi_dead_tbl[PC_F1][s], 0) << s;
    EXPECT_EQ(yo_dead_tbl[PC_F1][s], 0) << s;
  }
}

TEST_F(PieceAdjust, FacingConditionsKeepOnlyTheLastRank) {
  for (std::uint64_t c : {COND_TM, COND_AH}) {
    reset_all();
    cond_bits = c;
    apply_condition_piece_rules();
    // The flag has to stay, because the last rank is still dead and only the table entries of the
    // rank before it open up.
    ASSERT_TRUE(attr(PC_KE) & B_PA_DEAD_SQ);
    for (int file = 1; file <= 9; ++file) {
      EXPECT_EQ(hi_dead_tbl[PC_KE][sq(file, 1)], 0);
      EXPECT_EQ(hi_dead_tbl[PC_KE][sq(file, 2)], 0xff);
      EXPECT_EQ(yo_dead_tbl[PC_KE][sq(file, 8)], 0xff);
      EXPECT_EQ(yo_dead_tbl[PC_KE][sq(file, 9)], 0);
      EXPECT_EQ(hi_dead_tbl[PC_FU][sq(file, 1)], 0);
    }
  }
}

TEST_F(PieceAdjust, DropMateAllowed) {
  ASSERT_EQ(define_slot(1, "BPM"), 0);
  ASSERT_TRUE(attr(PC_F1) & B_PA_NO_DROP_MATE);
  cond_bits = COND_AF;
  apply_condition_piece_rules();
  EXPECT_FALSE(attr(PC_FU) & B_PA_NO_DROP_MATE);
  EXPECT_FALSE(attr(PC_F1) & B_PA_NO_DROP_MATE);
}

TEST_F(PieceAdjust, PromotedSlotsOfPromotableSlots) {
  struct promotion_case {
    const char* definition;
    int promoted_row;  // base row of P1
    // Compared for equality after masking, so 0 demands that neither bit is set.
    std::uint32_t attrs;  // expected among hand and royal
  };
  static const promotion_case cases[] = {
      {"FU", 9, B_PA_HAND},                 // 歩兵 -> と金
      {"SZ", 102, B_PA_ROYAL | B_PA_HAND},  // 酔象 -> 太子, royal
      {"TTB", 138, B_PA_HAND},              // 燕 -> 鴈
      {"FU@@P", 9, 0},                      // promotable but not held
      {"NFU", 9, B_PA_HAND},                // a neutral slot gets a neutral promoted slot
  };
  for (const promotion_case& c : cases) {
    reset_all();
    // Swallows the definition's output, so that the second capture holds only what
    // check_fairy_promotions prints. A capture must be fetched before the next one starts.
    testing::internal::CaptureStderr();  // the notice of the replaced 歩兵
    int rc = define_slot(1, c.definition);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(rc, 0) << c.definition;
    // Defining a slot only marks the promotion as pending; check_fairy_promotions then fills
    // PC_P1, clears the mark and sets B_PA_PROMOTABLE.
    ASSERT_TRUE(attr(PC_F1) & B_PA_PROMOTE_PENDING) << c.definition;
    testing::internal::CaptureStderr();
    EXPECT_EQ(check_fairy_promotions(), 0) << c.definition;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.definition;
    ASSERT_TRUE(attr(PC_P1) & B_PA_DEFINED) << c.definition;
    EXPECT_EQ(fp_table[PIECE(PC_P1).fp_id].base, c.promoted_row) << c.definition;
    EXPECT_EQ(attr(PC_P1) & (B_PA_HAND | B_PA_ROYAL), c.attrs) << c.definition;
    EXPECT_TRUE(attr(PC_P1) & B_PA_PROMOTED) << c.definition;
    EXPECT_EQ(attr(PC_P1) & B_PA_NEUTRAL, c.definition[0] == 'N' ? B_PA_NEUTRAL : 0u) << c.definition;
    EXPECT_TRUE(attr(PC_F1) & B_PA_PROMOTABLE) << c.definition;
    EXPECT_FALSE(attr(PC_F1) & B_PA_PROMOTE_PENDING) << c.definition;
    EXPECT_EQ(check_fairy_promotions(), 0) << c.definition;  // nothing left to do
  }
}

// The definition itself is accepted and the missing promoted type surfaces only in
// check_fairy_promotions. The message numbers slot 2 as EF2, but slot 1 appears as EFP.
TEST_F(PieceAdjust, PromotableSlotWithoutPromotedType) {
  ASSERT_EQ(define_slot(2, "F*@P/FQ:丙{=KN}"), 0);
  ASSERT_TRUE(attr(PC_F2) & B_PA_PROMOTE_PENDING);
  testing::internal::CaptureStderr();
  EXPECT_EQ(check_fairy_promotions(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tovu: /EF2オプションエラー：成駒未指定...\n");

  reset_all();
  ASSERT_EQ(define_slot(1, "F*@P/FQ:丙{=KN}"), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(check_fairy_promotions(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tovu: /EFPオプションエラー：成駒未指定...\n");
}

TEST_F(PieceAdjust, ChameleonCycleOfTwoForms) {
  ASSERT_EQ(define_slot(1, "CX"), 0);
  ASSERT_EQ(define_slot(2, "CX1{=KN>FE}"), 0);
  ASSERT_EQ(define_slot(3, "CX2{=FE>KN}"), 0);
  // Saved before the build empties the slot codes. Comparing pointers later shows that cells and
  // leap lists are handed over to the chameleon codes, not built anew.
  const char* face2 = piece_cell[PC_F2];
  const char* hi_cell3 = piece_cell[0x80 | PC_F3];
  std::uint8_t* knight_list = hi_leap_tbl[PC_F2][40];
  ASSERT_EQ(build_chameleon_cycle(), 0);
  EXPECT_EQ(chameleon_forms[0].pc, PC_C1);
  EXPECT_EQ(chameleon_forms[1].pc, PC_C2);
  EXPECT_EQ(PIECE(PC_C1).chameleon_next, PC_C2);
  EXPECT_EQ(PIECE(PC_C2).chameleon_next, PC_C1);
  EXPECT_TRUE(attr(PC_C1) & B_PA_CHAMELEON);
  // The form keeps the table row of the slot it was defined in, here slot 2.
  EXPECT_EQ(PIECE(PC_C1).fp_id, FP_F1 + 1);
  EXPECT_EQ(piece_cell[PC_C1], face2);
  EXPECT_EQ(piece_cell[0x80 | PC_C2], hi_cell3);
  EXPECT_EQ(hi_leap_tbl[PC_C1][40], knight_list);
  // The slot codes are empty again and nobody holds them.
  for (int pc : {PC_F2, PC_F3}) {
    EXPECT_EQ(attr(pc), 0u) << pc;
    EXPECT_EQ(PIECE(pc).fp_id, 0) << pc;
    EXPECT_EQ(piece_cell[pc], nullptr) << pc;
    EXPECT_FALSE(listed(pc)) << pc;
  }
  EXPECT_FALSE(listed(PC_C1));
  EXPECT_EQ(std::string(chameleon_text).rfind("カメレオン ", 0), 0u);
  EXPECT_STREQ(PIECE(PC_F1).name, chameleon_text);
  EXPECT_EQ(build_chameleon_cycle(), 0);  // once only
  EXPECT_EQ(PIECE(PC_C1).chameleon_next, PC_C2);
}

// Codes follow the walk, not the CX numbers: KN>FE leads to CX3 (FE>WA), then to CX2 (WA>KN). So
// CX3 from slot 4 gets PC_C2 and CX2 from slot 3 gets PC_C3, while chameleon_forms stays indexed
// by CX number.
TEST_F(PieceAdjust, ChameleonCycleFollowsTheTransformations) {
  ASSERT_EQ(define_slot(1, "CX"), 0);
  ASSERT_EQ(define_slot(2, "CX1{=KN>FE}"), 0);
  ASSERT_EQ(define_slot(3, "CX2{=WA>KN}"), 0);
  ASSERT_EQ(define_slot(4, "CX3{=FE>WA}"), 0);
  ASSERT_EQ(build_chameleon_cycle(), 0);
  EXPECT_EQ(chameleon_forms[0].pc, PC_C1);
  EXPECT_EQ(chameleon_forms[2].pc, PC_C2);
  EXPECT_EQ(chameleon_forms[1].pc, PC_C3);
  EXPECT_EQ(PIECE(PC_C1).chameleon_next, PC_C2);
  EXPECT_EQ(PIECE(PC_C2).chameleon_next, PC_C3);
  EXPECT_EQ(PIECE(PC_C3).chameleon_next, PC_C1);
  EXPECT_EQ(PIECE(PC_C2).fp_id, FP_F1 + 3);
  EXPECT_EQ(PIECE(PC_C3).fp_id, FP_F1 + 2);
}

// The walk KN>FE>KN closes after two forms and never reaches CX3, which makes the whole set an
// error.
TEST_F(PieceAdjust, ChameleonFormOutsideTheCycle) {
  ASSERT_EQ(define_slot(1, "CX"), 0);
  ASSERT_EQ(define_slot(2, "CX1{=KN>FE}"), 0);
  ASSERT_EQ(define_slot(3, "CX2{=FE>KN}"), 0);
  ASSERT_EQ(define_slot(4, "CX3{=KN>GI}"), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(build_chameleon_cycle(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tovu: カメレオン駒変身順異常...\n");
  // The order is verified before any slot is moved, so a failed build leaves the chameleon codes
  // empty.
  EXPECT_EQ(PIECE(PC_C1).fp_id, 0);  // nothing was moved

  // Every form is reached, but the walk closes on the second form, not the first.
  reset_all();
  // The walk runs KN, FE, WA and back to FE, so CX1 is never returned to.
  ASSERT_EQ(define_slot(1, "CX"), 0);
  ASSERT_EQ(define_slot(2, "CX1{=KN>FE}"), 0);
  ASSERT_EQ(define_slot(3, "CX2{=FE>WA}"), 0);
  ASSERT_EQ(define_slot(4, "CX3{=WA>FE}"), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(build_chameleon_cycle(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tovu: カメレオン駒変身順異常...\n");

  // A form that turns into a type no form moves as.
  reset_all();
  ASSERT_EQ(define_slot(1, "CX"), 0);
  ASSERT_EQ(define_slot(2, "CX1{=KN>FE}"), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(build_chameleon_cycle(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tovu: カメレオン駒変身順異常...\n");
}

}  // namespace
}  // namespace tovu
