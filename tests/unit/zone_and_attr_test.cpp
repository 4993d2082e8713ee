// The promotion zone of each side and the attribute bits of a code or board byte.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/position.h"
#include "core/run_state.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"

namespace tovu {
namespace {

// The zone is ranks 1 to 3 for side 0 and 7 to 9 for side 1. Rows on both sides of each edge, 3
// against 4 and 6 against 7, catch an off-by-one, and the far-rank rows catch swapped sides.
TEST(PromotionZone, RanksOfEachSide) {
  struct row {
    const char* what;
    int side;
    int sq;
    bool in_zone;
  };
  const row rows[] = {
      {"attacker, rank 1", 0, make_square(1, 1), true},
      {"attacker, rank 3", 0, make_square(5, 3), true},
      {"attacker, rank 4", 0, make_square(5, 4), false},
      {"attacker, rank 9", 0, make_square(9, 9), false},
      {"defender, rank 6", 1, make_square(5, 6), false},
      {"defender, rank 7", 1, make_square(5, 7), true},
      {"defender, rank 9", 1, make_square(9, 9), true},
      {"defender, rank 1", 1, make_square(1, 1), false},
      // NOP is rank index 0 by its arithmetic; off the board it is in no zone.
      {"attacker, NOP", 0, NOP, false},
      {"defender, NOP", 1, NOP, false},
      {"attacker, below the board", 0, -1, false},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the streamed text names the failing
  // row.
  for (const row& r : rows) EXPECT_EQ(in_promotion_zone(r.side, r.sq), r.in_zone) << r.what;
}

class AttrOf : public ::testing::Test {
 protected:
  void SetUp() override {
    // run_state outlives the test, so its value is kept here for TearDown to put back. In both
    // methods the reset follows the assignment, so it runs under the state just set.
    saved_run_state_ = run_state;
    run_state = RS_SOLVE;
    reset_piece_state();
  }
  void TearDown() override {
    run_state = saved_run_state_;
    reset_piece_state();
  }

 private:
  std::uint8_t saved_run_state_ = RS_SOLVE;
};

TEST_F(AttrOf, CodesAndBoardBytes) {
  const auto attr = [](int pc) { return static_cast<std::uint32_t>(PIECE(pc).attr); };
  // Nonzero attributes keep the table meaningful: were they 0, an attr_of that returned 0 for
  // everything would pass.
  ASSERT_NE(attr(PC_KI), 0u);
  ASSERT_NE(attr(PC_TO), 0u);
  // The rows for 22 and 37 expect 0 because these slots are null. If either gains a record, the
  // test stops here.
  ASSERT_EQ(piece_records[22], nullptr);
  ASSERT_EQ(piece_records[37], nullptr);
  struct row {
    const char* what;
    int pc;
    std::uint32_t expected;
  };
  // Expected values come from the records, so the owner rows check that attr_of drops the owner
  // bits: B_HI | PC_KI must give the same result as plain PC_KI. Codes from PIECE_CODES up have no
  // record to read and must give 0, with or without an owner bit.
  const row rows[] = {
      {"a code", PC_KI, attr(PC_KI)},
      {"a promoted code", PC_TO, attr(PC_TO)},
      {"an attacker's man", B_HI | PC_KI, attr(PC_KI)},
      {"a defender's promoted man", B_YO | PC_TO, attr(PC_TO)},
      {"a neutral king", B_OWNER_MASK | PC_OU, attr(PC_OU)},
      {"a code without a record", 22, 0},
      {"a promoted code without a record", 37, 0},
      {"the first code past the records", PIECE_CODES, 0},
      {"the last code of the mask", B_PC_MASK, 0},
      {"a defender's byte past the records", B_YO | PIECE_CODES, 0},
  };
  for (const row& r : rows) EXPECT_EQ(attr_of(r.pc), r.expected) << r.what;
}

}  // namespace
}  // namespace tovu
