#include "moves/check.h"

#include <gtest/gtest.h>

#include "core/rule_words.h"
#include "moves/escape.h"
#include "moves/rule_hooks.h"
#include "pieces/fairy_slot.h"
#include "run/arrange.h"
#include "search/pool.h"

namespace tovu {
namespace {

int sq(int file, int rank) { return (file - 1) * 9 + (rank - 1); }

class Emitters : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_problem_state();
    rule_kind = RK_DIRECT;
    set_rule_hooks();
    check_mode = 0;
    set_mem_budget(40);
    parent_node = node_alloc();
    pos = parent_node->php;
    *pos = root_template;
    pos->board[sq(5, 1)] = PC_OU | B_YO;
    pos->board[sq(5, 9)] = PC_OU | B_HI;
    pos->mv = no_move_template;
  }
  void TearDown() override { check_mode = 0; }

  // Children made from one candidate by the attacker's emitter in the slot.
  int children_of(int pc, int from, int to) {
    ASSERT_ANALYSED();
    move m = no_move_template;
    m.pc = m.kind = static_cast<std::uint8_t>(pc);
    m.from = static_cast<std::uint8_t>(from);
    m.to = static_cast<std::uint8_t>(to);
    pos->nchild = 0;
    slot.hi_try_move(parent_node, pos, &m);
    int n = 0;
    for (node* c = parent_node->next; c; c = c->sibling) ++n;
    EXPECT_EQ(n, pos->nchild);
    return n;
  }
  void ASSERT_ANALYSED() {
    pos->hi_king = pos->yo_king = pos->imitator = NOP;
    ASSERT_EQ(slot.scan_analysis(pos), 0);
  }
  bool promoted_child() const {
    for (node* c = parent_node->next; c; c = c->sibling) {
      if (c->php->mv.flags & MV_PROMOTE) return true;
    }
    return false;
  }

  node* parent_node = nullptr;
  phase* pos = nullptr;
};

TEST_F(Emitters, OnlyChecksSurviveUnlessAllMovesAreAsked) {
  pos->board[sq(5, 3)] = PC_KI | B_HI;
  EXPECT_EQ(children_of(PC_KI, sq(5, 3), sq(5, 2)), 1);  // a contact check
  parent_node->next = nullptr;
  EXPECT_EQ(children_of(PC_KI, sq(5, 3), sq(4, 4)), 0);  // quiet
  parent_node->next = nullptr;
  check_mode = 0xff;
  EXPECT_EQ(children_of(PC_KI, sq(5, 3), sq(4, 4)), 1);
}

TEST_F(Emitters, PromotionVariants) {
  // A silver entering the zone gives the plain and the promoted check.
  pos->board[sq(4, 4)] = PC_GI | B_HI;
  EXPECT_EQ(children_of(PC_GI, sq(4, 4), sq(4, 3)), 0);  // not a check either way
  parent_node->next = nullptr;
  pos->board[sq(4, 4)] = 0;
  pos->board[sq(6, 3)] = PC_GI | B_HI;
  EXPECT_EQ(children_of(PC_GI, sq(6, 3), sq(6, 2)), 2);  // 62銀 and 62銀成 both check 51
  EXPECT_TRUE(promoted_child());
}

TEST_F(Emitters, APawnOnTheLastRankOnlyPromotes) {
  pos->board[sq(6, 2)] = PC_FU | B_HI;  // と on 61 checks 51; a pawn on 61 could never move
  EXPECT_EQ(children_of(PC_FU, sq(6, 2), sq(6, 1)), 1);
  EXPECT_TRUE(promoted_child());
}

TEST_F(Emitters, ADiscoveredCheckPassesThePreFilter) {
  pos->board[sq(5, 7)] = PC_HI | B_HI;  // a rook behind a knight on the king's file
  pos->board[sq(5, 5)] = PC_KE | B_HI;
  EXPECT_EQ(children_of(PC_KE, sq(5, 5), sq(4, 3)), 2);  // plain and promoted both uncover it
}

TEST_F(Emitters, DefenderRepliesNeedNoCheckButKeepTheKingSafe) {
  pos->board[sq(5, 2)] = PC_KI | B_HI;  // an unprotected gold checks the king
  ASSERT_ANALYSED();
  move m = no_move_template;
  m.pc = m.kind = PC_OU;
  m.from = static_cast<std::uint8_t>(sq(5, 1));
  m.to = static_cast<std::uint8_t>(sq(5, 2));  // taking it
  pos->nchild = 0;
  slot.yo_try_move(parent_node, pos, &m);
  EXPECT_EQ(pos->nchild, 1);
  m = no_move_template;
  m.pc = m.kind = PC_OU;
  m.from = static_cast<std::uint8_t>(sq(5, 1));
  m.to = static_cast<std::uint8_t>(sq(4, 2));  // beside it: still attacked
  slot.yo_try_move(parent_node, pos, &m);
  EXPECT_EQ(pos->nchild, 1);
  EXPECT_EQ(parent_node->next->php->hi_hand[PC_KI], 0);
  EXPECT_EQ(parent_node->next->php->yo_hand[PC_KI], root_template.yo_hand[PC_KI] + 1);
}

}  // namespace
}  // namespace tovu
