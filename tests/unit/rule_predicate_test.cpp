#include "moves/rule_predicate.h"

#include <gtest/gtest.h>

#include <string>

#include "core/option_words.h"
#include "core/rule_words.h"
#include "moves/analyze.h"
#include "moves/rule_hooks.h"
#include "run/arrange.h"
#include "run/option.h"
#include "run/rule.h"

namespace tovu {
namespace {

int sq(int file, int rank) { return (file - 1) * 9 + (rank - 1); }

move make(int pc, int from, int to) {
  move m = no_move_template;
  m.pc = m.kind = static_cast<std::uint8_t>(pc);
  m.from = static_cast<std::uint8_t>(from);
  m.to = static_cast<std::uint8_t>(to);
  return m;
}

class RulePredicates : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_problem_state();
    p = root_template;
    p.mv = no_move_template;
  }
  void TearDown() override { reset_problem_state(); }
  phase p{};
};

TEST_F(RulePredicates, KokoNeedsAManBesideTheLandingSquare) {
  cond_bits = COND_KO;
  move m = make(PC_KI, sq(5, 5), sq(5, 4));
  phase child = p;
  child.board[sq(5, 4)] = PC_KI | B_HI;
  EXPECT_EQ(koko_violation(&p, &m, &child), 1);
  child.board[sq(6, 3)] = PC_ROCK;  // an obstacle is no man
  EXPECT_EQ(koko_violation(&p, &m, &child), 1);
  child.board[sq(4, 3)] = PC_FU | B_YO;
  EXPECT_EQ(koko_violation(&p, &m, &child), 0);
  // Under Anticirce a capture lands on the rebirth square.
  cond_bits = COND_KO | COND_AC;
  m.flags = MV_REBIRTH;
  m.reborn = static_cast<std::uint8_t>(sq(9, 9));
  EXPECT_EQ(koko_violation(&p, &m, &child), 1);
  cond_bits = 0;
  EXPECT_EQ(koko_violation(&p, &m, &child), 0);
}

TEST_F(RulePredicates, CapturesUnderPatrolLortapAndTheBans) {
  p.board[sq(5, 4)] = PC_FU | B_YO;
  const move capture = make(PC_KI, sq(5, 5), sq(5, 4));
  const move quiet = make(PC_KI, sq(5, 5), sq(4, 4));
  struct row {
    std::uint64_t cond;
    bool observed;
    int capture, quiet;
  } rows[] = {
      {COND_PT, false, 1, 0}, {COND_PT, true, 0, 0}, {COND_LT, true, 1, 0}, {COND_LT, false, 0, 0}, {0, false, 0, 0},
  };
  for (const auto& r : rows) {
    cond_bits = r.cond;
    p.effect[sq(5, 5)] = r.observed ? EF_OBSERVED : 0;
    EXPECT_EQ(rule_move_illegal(&p, &capture), r.capture) << std::hex << r.cond << r.observed;
    EXPECT_EQ(rule_move_illegal(&p, &quiet), r.quiet) << std::hex << r.cond << r.observed;
  }
  // 駒全マネ取禁: no capture with the kind the opponent just moved.
  cond_bits = COND_MNC;
  p.effect[sq(5, 5)] = 0;
  p.mv = make(PC_KI, sq(1, 1), sq(1, 2));
  EXPECT_EQ(rule_move_illegal(&p, &capture), 1);
  EXPECT_EQ(rule_move_illegal(&p, &quiet), 0);
  // All-in-Shogi: a move that exactly takes back the opponent's quiet move is illegal.
  cond_bits = COND_AIS;
  p.mv = make(PC_GI, sq(1, 1), sq(2, 2));
  const move back = make(PC_GI, sq(2, 2), sq(1, 1));
  EXPECT_EQ(rule_move_illegal(&p, &back), 1);
  p.mv.cap = PC_FU;
  EXPECT_EQ(rule_move_illegal(&p, &back), 0);
}

TEST_F(RulePredicates, AnIndestructibleManIsNeverTaken) {
  std::string text = "F1=KN@U";
  e_option_text = text.c_str();
  ASSERT_EQ(parse_e_option(text.c_str(), 0), 0);
  e_option_text = nullptr;
  p.board[sq(5, 4)] = PC_F1 | B_YO;
  const move capture = make(PC_KI, sq(5, 5), sq(5, 4));
  for (std::uint64_t c : {std::uint64_t{0}, COND_PT}) {
    cond_bits = c;
    p.effect[sq(5, 5)] = EF_OBSERVED;
    EXPECT_EQ(rule_move_illegal(&p, &capture), 1) << std::hex << c;
  }
}

TEST_F(RulePredicates, TheImitatorFollowsOrBlocks) {
  std::string text = "F1=IM";
  e_option_text = text.c_str();
  ASSERT_EQ(parse_e_option(text.c_str(), 0), 0);
  e_option_text = nullptr;
  rule_kind = RK_HELP;
  set_rule_hooks();
  p.flags = PF_HI_SIDE;
  struct row {
    const char* name;
    int imitator;
    int pc, from, to;
    int blocker;  // a square holding a man in the child, 0 for none
    int pit;
    int result, child_imitator;
  } rows[] = {
      {"shift off the board", sq(1, 5), PC_KI, sq(5, 5), sq(4, 5), 0, 0, 1, -1},
      {"leaper follows", sq(2, 5), PC_KE, sq(5, 5), sq(4, 3), 0, 0, 0, sq(1, 3)},
      {"shifted square taken", sq(2, 5), PC_KE, sq(5, 5), sq(4, 3), sq(1, 3), 0, 1, sq(1, 3)},
      {"rook path free", sq(8, 9), PC_HI, sq(5, 9), sq(5, 5), 0, 0, 0, sq(8, 5)},
      {"rook path blocked", sq(8, 9), PC_HI, sq(5, 9), sq(5, 5), sq(8, 7), 0, 1, sq(8, 5)},
      {"rook path over a pit", sq(8, 9), PC_HI, sq(5, 9), sq(5, 5), 0, sq(8, 7), 0, sq(8, 5)},
  };
  for (const auto& r : rows) {
    phase parent = p;
    parent.imitator = static_cast<std::uint8_t>(r.imitator);
    parent.board[r.from] = static_cast<std::uint8_t>(r.pc | B_HI);
    phase child = parent;
    child.board[r.from] = 0;
    child.board[r.to] = static_cast<std::uint8_t>(r.pc | B_HI);
    if (r.blocker) child.board[r.blocker] = PC_FU | B_YO;
    if (r.pit) child.board[r.pit] = PC_PIT;
    move m = make(r.pc, r.from, r.to);
    EXPECT_EQ(imitator_blocks_move(&parent, &m, &child), r.result) << r.name;
    if (r.child_imitator >= 0) {
      EXPECT_EQ(child.imitator, r.child_imitator) << r.name;
    }
  }
  p.imitator = static_cast<std::uint8_t>(sq(3, 3));
  const move drop = make(PC_FU, NOP, sq(3, 3));
  EXPECT_EQ(move_captures_imitator(&p, &drop), 1);
}

}  // namespace
}  // namespace tovu
