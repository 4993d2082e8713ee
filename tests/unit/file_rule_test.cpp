// Dead squares, 二歩 and 三燕.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/position.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/file_rule.h"
#include "moves/make_move.h"
#include "pieces/fairy_def.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"

using namespace tovu;

namespace {

// First fairy slot. The tests reach the second slot as F1 + 1, the code used for the man defined
// by "F2=".
constexpr int F1 = PC_F1;
// Both owner bits at once: the man counts as an own man for whichever side is asked, so the table
// expects the same neutral pawn to block either side's drop.
constexpr std::uint8_t NEUTRAL = B_HI | B_YO;

// byte is the board encoding, owner bits ORed with the piece code. File and rank count from 1.
struct man {
  int file, rank;
  int byte;
};

// Takes every field from the root template and then clears the board, so the listed men are the
// only ones on it. If two men name one square, the later one stays.
phase board_with(const std::vector<man>& men) {
  phase p{};
  std::memcpy(&p, &root_template, sizeof p);
  std::memset(p.board, 0, sizeof p.board);
  for (const man& m : men) p.board[make_square(m.file, m.rank)] = static_cast<std::uint8_t>(m.byte);
  return p;
}

// Starts from the template, so fields not set here, such as cap, keep its values. pc is always the
// unpromoted code, and promotion is expressed through MV_PROMOTE in flags. A drop passes NOP as
// its origin.
move board_move(int pc, int from, int to, int flags = 0) {
  move m = no_move_template;
  m.pc = static_cast<std::uint8_t>(pc);
  m.kind = m.pc;
  m.from = static_cast<std::uint8_t>(from);
  m.to = static_cast<std::uint8_t>(to);
  m.flags = static_cast<std::uint8_t>(flags);
  return m;
}

}  // namespace

class FileRules : public ::testing::Test {
 protected:
  // The condition bits are cleared before init_make_moves runs, so whatever it derives from them
  // starts from no condition.
  void SetUp() override {
    run_state = RS_SOLVE;
    reset_piece_state();
    reset_rule_state();
    cond_bits = 0;
    init_make_moves();
  }
  void TearDown() override {
    reset_piece_state();
    reset_rule_state();
    init_make_moves();
  }
  // Replaces the bits rather than adding to them, then runs the initialisation again under the new
  // value. The condition stays in force for the rest of the test.
  static void with_conditions(std::uint64_t c) {
    cond_bits = c;
    init_make_moves();
  }
  // The slot number is the single digit after the first character: "F2=TTB" defines slot 2. A
  // failed ASSERT leaves only this helper, and the calling test carries on.
  static void define(const char* text) {
    ASSERT_EQ(define_fairy_piece(text, text, text[1] - '0'), 0) << text;
  }
};

// The mover (side, code, origin, destination, promotion) against the men on the board.
TEST_F(FileRules, MoverAtItsDestination) {
  define("F1=NFU");  // a neutral pawn
  define("F2=TTB");  // a swallow (三燕)
  // Expected results: 0 allows the move, -1 is a second own pawn on the file, 1 is a dead square
  // or a third swallow. With swallows on 5-7 and 5-8 a drop on 5-5 gives 1; with 5-7 alone it
  // gives 0.
  struct row {
    const char* what;
    std::vector<man> men;
    int side;
    move m;
    int expected;
  } rows[] = {
      {"pawn drop beside an own pawn", {{5, 7, B_HI | PC_FU}}, 0, board_move(PC_FU, NOP, make_square(5, 5)), -1},
      {"own と金 is a family of its own", {{5, 7, B_HI | PC_TO}}, 0, board_move(PC_FU, NOP, make_square(5, 5)), 0},
      {"enemy pawn does not count", {{5, 3, B_YO | PC_FU}}, 0, board_move(PC_FU, NOP, make_square(5, 5)), 0},
      {"neutral pawn blocks the attacker", {{5, 3, NEUTRAL | F1}}, 0, board_move(PC_FU, NOP, make_square(5, 5)), -1},
      {"neutral pawn blocks the defender", {{5, 3, NEUTRAL | F1}}, 1, board_move(PC_FU, NOP, make_square(5, 5)), -1},
      {"neutral pawn dropped where an enemy pawn stands", {{5, 3, B_YO | PC_FU}}, 0, board_move(F1, NOP, make_square(5, 5)), -1},
      {"pawn capturing a neutral pawn straight ahead",
       {{5, 5, B_HI | PC_FU}, {5, 4, NEUTRAL | F1}}, 0, board_move(PC_FU, make_square(5, 5), make_square(5, 4)), 0},
      {"defender pawn capturing a neutral pawn straight ahead",
       {{5, 5, B_YO | PC_FU}, {5, 6, NEUTRAL | F1}}, 1, board_move(PC_FU, make_square(5, 5), make_square(5, 6)), 0},
      {"the moving pawn is not its own second pawn",
       {{5, 5, B_HI | PC_FU}}, 0, board_move(PC_FU, make_square(5, 5), make_square(5, 4)), 0},
      {"pawn to the last rank unpromoted", {{5, 2, B_HI | PC_FU}}, 0, board_move(PC_FU, make_square(5, 2), make_square(5, 1)), 1},
      {"pawn to the last rank promoted",
       {{5, 2, B_HI | PC_FU}}, 0, board_move(PC_FU, make_square(5, 2), make_square(5, 1), MV_PROMOTE), 0},
      {"knight drop on the second rank", {}, 0, board_move(PC_KE, NOP, make_square(3, 2)), 1},
      {"defender knight drop on the eighth rank", {}, 1, board_move(PC_KE, NOP, make_square(3, 8)), 1},
      {"defender pawn drop on the first rank", {}, 1, board_move(PC_FU, NOP, make_square(3, 1)), 0},
      {"swallow joins one own swallow", {{5, 7, B_HI | (F1 + 1)}}, 0, board_move(F1 + 1, NOP, make_square(5, 5)), 0},
      {"swallow beside two own swallows",
       {{5, 7, B_HI | (F1 + 1)}, {5, 8, B_HI | (F1 + 1)}}, 0, board_move(F1 + 1, NOP, make_square(5, 5)), 1},
      {"swallow capturing the second of two swallows",
       {{5, 5, B_HI | (F1 + 1)}, {5, 8, B_HI | (F1 + 1)}, {5, 4, B_YO | (F1 + 1)}}, 0,
       board_move(F1 + 1, make_square(5, 5), make_square(5, 4)), 0},
  };
  // Each row gets a fresh board, and EXPECT lets the remaining rows run after a mismatch.
  for (const row& r : rows) {
    phase p = board_with(r.men);
    int got = r.side == 0 ? hi_file_rule_move(&p, &r.m) : yo_file_rule_move(&p, &r.m);
    EXPECT_EQ(got, r.expected) << r.what;
  }
}

TEST_F(FileRules, CaptureSquareUnderTakeAndMake) {
  phase p = board_with({{5, 2, B_HI | PC_FU}, {5, 1, B_YO | PC_KI}});
  move m = board_move(PC_FU, make_square(5, 2), make_square(5, 1));
  EXPECT_EQ(hi_file_rule_move(&p, &m), 1);
  // The destination holds a gold, and under each of these conditions a capture there is no longer
  // refused as a dead square.
  for (std::uint64_t c : {COND_TA, COND_KTA, COND_RF}) {
    with_conditions(c);
    EXPECT_EQ(hi_file_rule_move(&p, &m), 0) << c;
  }
  // an empty square is still tested
  m.to = make_square(4, 1);
  // The last condition of the loop still applies. From 5-2 to 4-1 is no pawn step, which does not
  // matter here: the rule is asked about the destination, not the movement.
  EXPECT_EQ(hi_file_rule_move(&p, &m), 1);
}

TEST_F(FileRules, SquareRecolourAndRetractionWrappers) {
  phase p = board_with({{5, 5, B_HI | PC_TO}, {5, 8, B_HI | PC_FU}, {4, 3, B_YO | PC_FU}, {4, 5, B_HI | PC_FU}});
  // the man on a square as itself and as its unpromoted kind
  EXPECT_EQ(hi_file_rule_square(&p, make_square(5, 5), make_square(5, 4)), 0);
  // Taken as a pawn, the man from 5-5 meets the own pawn on 5-8.
  EXPECT_EQ(hi_file_rule_square_base(&p, make_square(5, 5), make_square(5, 4)), -1);
  // The pawn on 5-8 is still on the file, yet the answer is 1: the dead square takes precedence
  // over the second pawn.
  EXPECT_EQ(hi_file_rule_square_base(&p, make_square(5, 5), make_square(5, 1)), 1);
  // recolouring: the attacker pawn 4五 capturing the defender pawn 4三 replaces it
  move m = board_move(PC_FU, make_square(4, 5), make_square(4, 3));
  EXPECT_EQ(hi_file_rule_recolour(&p, &m), 0);
  m.to = make_square(4, 4);  // as a defender pawn beside the defender pawn 4三
  EXPECT_EQ(hi_file_rule_recolour(&p, &m), -1);
  m.flags = MV_PROMOTE;
  // Promoted, the recoloured man is no pawn, so the defender pawn on 4-3 does not count against
  // it.
  EXPECT_EQ(hi_file_rule_recolour(&p, &m), 0);
  // an attacker retraction restoring a defender pawn on file 4 (4三 holds one)
  move r = board_move(PC_KI, make_square(4, 6), make_square(4, 7));
  // The man to be restored is given by cap, and it is tested on r.to as a man of the other side.
  r.cap = PC_FU;
  EXPECT_EQ(hi_file_rule_retraction(&p, &r), -1);
  r.to = make_square(3, 9);  // defender pawn on its last rank
  EXPECT_EQ(hi_file_rule_retraction(&p, &r), 1);
  r.to = make_square(3, 5);
  // File 3 holds no pawn and rank 5 is not the defender's last, so neither rule applies.
  EXPECT_EQ(hi_file_rule_retraction(&p, &r), 0);
}

TEST_F(FileRules, NifuOfAKingCapture) {
  // attacker pawn 5五 taking a king on 5四 with an own pawn on 5八
  phase p = board_with({{5, 5, B_HI | PC_FU}, {5, 4, B_YO | PC_OU}, {5, 8, B_HI | PC_FU}});
  move m = board_move(PC_FU, make_square(5, 5), make_square(5, 4));
  EXPECT_EQ(hi_file_rule_nifu(&p, &m), 0);  // only under 二歩王取無効
  with_conditions(COND_R2F);
  // The capturing pawn has left 5-5, so it is the pawn on 5-8 that makes the capture a second
  // pawn.
  EXPECT_EQ(hi_file_rule_nifu(&p, &m), -1);
  // in the promotion zone the pawn could promote
  phase q = board_with({{5, 4, B_HI | PC_FU}, {5, 3, B_YO | PC_OU}, {5, 8, B_HI | PC_FU}});
  move n = board_move(PC_FU, make_square(5, 4), make_square(5, 3));
  // The move itself carries no promotion flag. Reaching rank 3 is enough to lift the ban, although
  // 5-8 still holds an own pawn.
  EXPECT_EQ(hi_file_rule_nifu(&q, &n), 0);
  // the defender's zone is ranks 7 to 9
  phase d = board_with({{5, 6, B_YO | PC_FU}, {5, 7, B_HI | PC_OU}, {5, 2, B_YO | PC_FU}});
  move dm = board_move(PC_FU, make_square(5, 6), make_square(5, 7));
  EXPECT_EQ(yo_file_rule_nifu(&d, &dm), 0);
  // Moves the scene one rank back, out of the zone: the pawn goes to 5-5 and the king to 5-6. The
  // pawn on 5-2 stays as the second one, so the answer turns from 0 to -1.
  d.board[make_square(5, 6)] = 0;
  d.board[make_square(5, 5)] = B_YO | PC_FU;
  d.board[make_square(5, 7)] = 0;
  d.board[make_square(5, 6)] = B_HI | PC_OU;
  dm = board_move(PC_FU, make_square(5, 5), make_square(5, 6));
  EXPECT_EQ(yo_file_rule_nifu(&d, &dm), -1);
}
