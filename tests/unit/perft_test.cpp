// Counts the positions a few plies below the shogi start position with every move
// generated, through the generator slots of both sides.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "moves/check.h"
#include "moves/escape.h"
#include "moves/make_move.h"
#include "moves/rule_hooks.h"
#include "run/arrange.h"
#include "run/rule.h"
#include "search/sub2.h"

namespace tovu {
namespace {

int sq(int file, int rank) { return (file - 1) * 9 + (rank - 1); }

// The positions `depth` plies below the node, `side` to move. Every child is freed again.
std::uint64_t perft(node* ndp, int side, int depth) {
  phase* php = ndp->php;
  php->nchild = 0;
  (side == 0 ? slot.hi_gen_moves : slot.yo_gen_moves)(ndp, php);
  std::uint64_t total = 0;
  int listed = 0;
  node* c = ndp->next;
  ndp->next = nullptr;
  while (c) {
    node* next = c->sibling;
    ++listed;
    total += depth == 1 ? 1 : perft(c, 1 - side, depth - 1);
    phase_free(c->php);
    c->php = nullptr;
    node_free(c);
    c = next;
  }
  EXPECT_EQ(listed, php->nchild);
  return total;
}

class Perft : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_problem_state();
    rule_kind = RK_HELP;
    cond_bits = COND_NMO;  // 非王手可: the attacker's moves need not check
    set_rule_hooks();
    init_make_moves();
    set_mem_budget(40);
    check_mode = 0xff;
  }
  void TearDown() override {
    check_mode = 0;
    reset_problem_state();
    set_rule_hooks();
  }

  // The start position, nothing in hand.
  static node* start_position() {
    node* root = node_alloc();
    phase* p = root->php;
    *p = root_template;
    for (auto& h : p->hi_hand) h = 0;
    for (auto& h : p->yo_hand) h = 0;
    const int back[9] = {PC_KY, PC_KE, PC_GI, PC_KI, PC_OU, PC_KI, PC_GI, PC_KE, PC_KY};
    for (int f = 1; f <= 9; ++f) {
      p->board[sq(f, 9)] = static_cast<std::uint8_t>(back[f - 1] | B_HI);
      p->board[sq(f, 7)] = PC_FU | B_HI;
      p->board[sq(f, 1)] = static_cast<std::uint8_t>(back[f - 1] | B_YO);
      p->board[sq(f, 3)] = PC_FU | B_YO;
    }
    p->board[sq(2, 8)] = PC_HI | B_HI;
    p->board[sq(8, 8)] = PC_KA | B_HI;
    p->board[sq(8, 2)] = PC_HI | B_YO;
    p->board[sq(2, 2)] = PC_KA | B_YO;
    p->mv = no_move_template;
    p->depth = 0;
    p->hi_king = p->yo_king = p->imitator = NOP;
    std::memcpy(p->eff_kind, p->board, sizeof p->eff_kind);
    EXPECT_EQ(slot.scan_analysis(p), 0);
    return root;
  }
};

TEST_F(Perft, StartPosition) {
  // Depth 4 is the first with drops and with captures answered; depth 5 (19,861,490) is
  // run by the perft benchmark.
  const std::uint64_t expected[] = {30, 900, 25470, 719731};
  for (int depth = 1; depth <= 4; ++depth) {
    node* root = start_position();
    EXPECT_EQ(perft(root, 0, depth), expected[depth - 1]) << "depth " << depth;
  }
}

}  // namespace
}  // namespace tovu
