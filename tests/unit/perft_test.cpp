// Counts the positions a few plies below the shogi start position with every move
// generated, through the generator slots of both sides.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>
#include <utility>
#include <tuple>
#include <random>
#include <iterator>
#include <algorithm>
#include <cstring>

#include "core/option_words.h"
#include "core/rule_words.h"
#include "moves/analyze.h"
#include "moves/check.h"
#include "moves/escape.h"
#include "moves/make_move.h"
#include "moves/rule_hooks.h"
#include "pieces/fairy_slot.h"
#include "pieces/move_table.h"
#include "run/arrange.h"
#include "run/option.h"
#include "run/rule.h"
#include "search/pool.h"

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

// The defender's replies to a check, with the board moves that cannot answer it left out
// before they are made where the rules allow it, are exactly the moves that the validation
// accepts of all; the mate test agrees. Random positions with the defender in check (and
// the attacker not), men of every standard kind and a fairy one, something in the
// defender's hand. Where a move that blocks nothing can still answer a check (a hopper's
// hurdle moving away, a Madrasi paralysis), nothing is left out.
TEST_F(Perft, CheckRepliesAreWhatTheValidationAccepts) {
  const struct {
    const char* name;
    const char* fairy;
    std::uint64_t cond;
    bool left_out;
  } setups[] = {
      {"standard men", nullptr, 0, true},
      {"a grasshopper", "F1=GH", 0, false},
      {"Madrasi", nullptr, COND_MD, false},
  };
  for (const auto& setup : setups) {
    SCOPED_TRACE(setup.name);
    reset_problem_state();
    reset_piece_state();
    reset_options();
    rule_kind = RK_HELP;
    if (setup.fairy) {
      std::string typed(setup.fairy);
      e_option_text = typed.c_str();
      ASSERT_EQ(parse_e_option(setup.fairy, 0), 0);
      e_option_text = nullptr;
    }
    cond_bits = setup.cond;
    check_mode = 0;
    set_rule_hooks();
    init_make_moves();
    ASSERT_EQ(plain_check_rules, setup.left_out);
    std::vector<int> codes = {PC_FU, PC_KY, PC_KE, PC_GI, PC_KI, PC_KA, PC_HI, PC_TO, PC_NG, PC_UM, PC_RY};
    if (setup.fairy) codes.insert(codes.end(), 8, PC_F1);  // often the checker
    std::mt19937 random(1219);
    int positions = 0;
    for (int round = 0; round < 5000 && positions < 300; ++round) {
      node* root = node_alloc();
      phase* p = root->php;
      *p = root_template;
      for (auto& h : p->hi_hand) h = 0;
      for (auto& h : p->yo_hand) h = 0;
      std::memset(p->board, 0, sizeof p->board);
      auto empty_square = [&] {
        int q;
        do q = static_cast<int>(random() % 81);
        while (p->board[q]);
        return q;
      };
      p->board[empty_square()] = PC_OU | B_HI;
      p->board[empty_square()] = PC_OU | B_YO;
      const int men = 2 + static_cast<int>(random() % 20);
      for (int i = 0; i < men; ++i) {
        const int pc = codes[random() % codes.size()];
        p->board[empty_square()] = static_cast<std::uint8_t>(pc | (random() % 2 ? B_HI : B_YO));
      }
      p->yo_hand[PC_FU + static_cast<int>(random() % 7)] = 1;
      p->mv = no_move_template;
      p->depth = 1;
      p->hi_king = p->yo_king = p->imitator = NOP;
      std::memcpy(p->eff_kind, p->board, sizeof p->eff_kind);
      ASSERT_EQ(slot.scan_analysis(p), 0);
      if ((p->check_state & (CS_YO_CHECKED | CS_HI_CHECKED)) == CS_YO_CHECKED) {
        ++positions;
        auto replies = [&](bool left_out) {
          const bool bound = plain_check_rules;
          plain_check_rules = left_out;
          p->nchild = 0;
          slot.yo_gen_moves(root, p);
          std::vector<std::tuple<int, int, int, int>> list;
          for (node* c = root->next; c;) {
            node* next = c->sibling;
            list.emplace_back(c->php->mv.from, c->php->mv.to, c->php->mv.pc, c->php->mv.flags);
            phase_free(c->php);
            c->php = nullptr;
            node_free(c);
            c = next;
          }
          root->next = nullptr;
          std::sort(list.begin(), list.end());
          const int mated = slot.yo_mated(p);
          plain_check_rules = bound;
          return std::make_pair(list, mated);
        };
        const auto as_bound = replies(plain_check_rules);
        const auto all = replies(false);
        EXPECT_EQ(as_bound.first, all.first) << "round " << round;
        EXPECT_EQ(as_bound.second, all.second) << "round " << round;
      }
      phase_free(p);
      root->php = nullptr;
      node_free(root);
    }
    EXPECT_GE(positions, 100);
  }
  reset_piece_state();
  reset_options();
}

// With an Imitator on the board and each kind of man whose path it copies: the moves of
// both sides that the bound generation gives (the checking filters of the attacker, the
// Imitator shortcuts of the defender where the rules take them) are exactly those that the
// validation accepts of every move, and the no-move tests agree. Random positions with
// men of every standard kind and of the companion, something in each hand.
TEST_F(Perft, WithAnImitatorTheMovesAreWhatTheValidationAccepts) {
  const struct {
    const char* name;
    const char* companion;
  } setups[] = {
      {"standard men", nullptr}, {"a Shan", "F2=SH"},   {"a Rose", "F2=RS"},   {"a Grasshopper", "F2=GH"},
      {"a Hamster", "F2=HA"},    {"a Sparrow", "F2=SP"}, {"an Eagle", "F2=EA"}, {"a Moose", "F2=MS"},
  };
  using move_list = std::vector<std::tuple<int, int, int, int>>;
  // The children of one generation of `side`, freed again.
  auto generate = [](node* root, int side) {
    phase* p = root->php;
    p->nchild = 0;
    (side == 0 ? slot.hi_gen_moves : slot.yo_gen_moves)(root, p);
    move_list list;
    for (node* c = root->next; c;) {
      node* next = c->sibling;
      if (side == 1 || (c->php->check_state & CS_YO_CHECKED)) {
        list.emplace_back(c->php->mv.from, c->php->mv.to, c->php->mv.pc, c->php->mv.flags);
      }
      phase_free(c->php);
      c->php = nullptr;
      node_free(c);
      c = next;
    }
    root->next = nullptr;
    std::sort(list.begin(), list.end());
    return list;
  };
  for (const auto& setup : setups) {
    SCOPED_TRACE(setup.name);
    reset_problem_state();
    reset_piece_state();
    reset_options();
    rule_kind = RK_DIRECT;
    for (const char* text : {"F1=IM", setup.companion}) {
      if (!text) continue;
      std::string typed(text);
      e_option_text = typed.c_str();
      ASSERT_EQ(parse_e_option(text, 0), 0);
      e_option_text = nullptr;
    }
    build_vector_source_lists();
    cond_bits = COND_VERIFY_CHECK;
    imitator_fast = 0x80000000u;
    check_mode = 0;
    set_rule_hooks();
    init_make_moves();
    const rule_hooks bound = slot;
    // Every move of both sides, each validated.
    rule_hooks general = slot;
    general.hi_try_move = hi_try_move;
    general.hi_gen_drops = hi_gen_drops;
    general.hi_try_drop = hi_try_drop;
    general.yo_try_move = yo_try_move;
    general.yo_gen_drops = yo_gen_drops;
    general.yo_try_drop = yo_try_drop;
    const std::uint8_t select = imitator_select;
    std::vector<int> codes = {PC_FU, PC_KY, PC_KE, PC_GI, PC_KI, PC_KA, PC_HI, PC_TO, PC_UM, PC_RY};
    if (setup.companion) codes.insert(codes.end(), 6, PC_F1 + 1);
    std::mt19937 random(2207);
    int replies = 0, checks = 0, positions = 0;
    for (int round = 0; round < 3000 && positions < 300; ++round) {
      node* root = node_alloc();
      phase* p = root->php;
      *p = root_template;
      for (auto& h : p->hi_hand) h = 0;
      for (auto& h : p->yo_hand) h = 0;
      std::memset(p->board, 0, sizeof p->board);
      auto empty_square = [&] {
        int q;
        do q = static_cast<int>(random() % 81);
        while (p->board[q]);
        return q;
      };
      p->board[empty_square()] = PC_OU | B_HI;
      p->board[empty_square()] = PC_OU | B_YO;
      const int men = 2 + static_cast<int>(random() % 16);
      for (int i = 0; i < men; ++i) {
        const int pc = codes[random() % codes.size()];
        p->board[empty_square()] = static_cast<std::uint8_t>(pc | (random() % 2 ? B_HI : B_YO));
      }
      p->imitator = static_cast<std::uint8_t>(empty_square());
      p->hi_hand[codes[random() % codes.size()] & 0x1f] = 1;
      p->yo_hand[PC_FU + static_cast<int>(random() % 7)] = 1;
      p->mv = no_move_template;
      p->depth = 1;
      p->hi_king = p->yo_king = NOP;
      std::memcpy(p->eff_kind, p->board, sizeof p->eff_kind);
      const bool legal = slot.scan_analysis(p) == 0;
      const std::uint8_t cs = p->check_state;
      if (legal && !(cs & CS_HI_CHECKED)) {
        ++positions;
        // The defender to move.
        const move_list as_bound = generate(root, 1);
        slot = general;
        const move_list all = generate(root, 1);
        slot = bound;
        EXPECT_EQ(as_bound, all) << "round " << round;
        const int no_move = (cs & CS_YO_CHECKED) ? slot.yo_mated(p) : slot.yo_stalemated(p);
        EXPECT_EQ(no_move, all.empty() ? 1 : 0) << "round " << round;
        if (cs & CS_YO_CHECKED) ++replies;
      }
      if (legal && !(cs & CS_YO_CHECKED)) {
        ++positions;
        // The attacker to move: its checks, filtered before they are made or not.
        const move_list as_bound = generate(root, 0);
        slot = general;
        imitator_select = 0;
        check_mode = 0xff;
        const move_list all = generate(root, 0);
        check_mode = 0;
        imitator_select = select;
        slot = bound;
        EXPECT_EQ(as_bound, all) << "round " << round;
        checks += static_cast<int>(all.size());
      }
      phase_free(p);
      root->php = nullptr;
      node_free(root);
    }
    EXPECT_GE(positions, 250);
    EXPECT_GE(replies, 15);
    EXPECT_GE(checks, 100);
  }
  reset_piece_state();
  reset_options();
}

}  // namespace
}  // namespace tovu
