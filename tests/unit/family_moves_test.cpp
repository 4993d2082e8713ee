// The rule-family generators on positions made for them. 天竺: a royal man in check moves like
// each of its checkers, a move that two lent movements share is made once, and every distinct
// move stays (however many the man has, promoted or not, whichever royal man makes it), with the
// child count kept equal to the children. Take&Make: a take whose continuations all take again
// leaves no child.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/option_words.h"
#include "core/rule_words.h"
#include "moves/emit.h"
#include "moves/make_move.h"
#include "moves/rule_hooks.h"
#include "moves/scan.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"
#include "run/arrange.h"
#include "run/option.h"
#include "search/pool.h"

namespace tovu {
namespace {

constexpr std::uint8_t HI = B_HI, YO = B_YO;

// Squares written as file * 10 + rank, as on a printed board.
std::uint8_t at(int fr) { return make_square(fr / 10, fr % 10); }

struct man {
  int fr;
  int byte;
};

class FamilyMoves : public ::testing::Test {
 protected:
  void SetUp() override { reset_problem_state(); }
  void TearDown() override {
    check_mode = 0;
    reset_problem_state();
    set_rule_hooks();
  }

  // The condition with the fairy pieces `fairy` ("/E" text), every attacker move acceptable.
  static void bind(std::uint64_t cond, const char* fairy) {
    if (fairy) {
      std::string typed(fairy);
      e_option_text = typed.c_str();
      ASSERT_EQ(parse_e_option(fairy, 0), 0) << fairy;
      e_option_text = nullptr;
    }
    rule_kind = RK_DIRECT;
    cond_bits = cond;
    alloc_tenjiku_checkers(8);
    set_rule_hooks();
    init_make_moves();
    set_mem_budget(8);
    check_mode = 0xff;
  }

  // The attacker's children of the analysed position with these men; the child count is
  // compared with the list.
  static std::vector<move> attacker_moves(const std::vector<man>& men) {
    node* root = node_alloc();
    phase* p = root->php;
    *p = root_template;
    std::memset(p->board, 0, sizeof p->board);
    std::memset(p->hi_hand, 0, sizeof p->hi_hand);
    std::memset(p->yo_hand, 0, sizeof p->yo_hand);
    for (const man& m : men) p->board[at(m.fr)] = static_cast<std::uint8_t>(m.byte);
    p->mv = no_move_template;
    p->depth = 2;
    p->hi_king = p->yo_king = p->imitator = NOP;
    std::memcpy(p->eff_kind, p->board, sizeof p->eff_kind);
    EXPECT_EQ(slot.scan_analysis(p), 0);
    checked = (p->check_state & CS_HI_CHECKED) != 0;
    p->nchild = 0;
    slot.hi_gen_moves(root, p);
    std::vector<move> out;
    for (node* c = root->next; c;) {
      node* next = c->sibling;
      out.push_back(c->php->mv);
      phase_free(c->php);
      c->php = nullptr;
      node_free(c);
      c = next;
    }
    EXPECT_EQ(static_cast<int>(out.size()), p->nchild);
    phase_free(p);
    root->php = nullptr;
    node_free(root);
    return out;
  }

  static inline bool checked = false;  // the attacker's royal man, before the move

  static int count(const std::vector<move>& moves, int from, int to, std::uint8_t flags) {
    int n = 0;
    for (const move& m : moves) n += m.from == at(from) && m.to == at(to) && m.flags == flags;
    return n;
  }
};

// A royal promotable Amazon on 5三, in the zone, checked by a 龍 (its diagonal step), a 馬 (its
// orthogonal step) and a 桂, moves like the three. Legal, out of their reach: 5五 to 5九, 6三
// taking the 馬, 2三, 1三, 4二 taking the 龍, 7五, 8六, 9七, 7一, 3五, 2六, 1七 and 6一 taking the
// 桂: 17 destinations, each plain and promoted, 34 moves (more than a list of 32 held). 4二 and
// 6三 are reached by both the 龍 and the 馬 and stay once each, promoted and not. The defender
// king is walled in, so that no move checks it (it would check back, moving like the Amazon).
TEST_F(FamilyMoves, TenjikuRoyalInCheckKeepsEachDistinctMoveOnce) {
  bind(COND_TJ, "F1=AM@RP,P1=QU@R");
  const std::vector<move> moves = attacker_moves(
      {{53, HI | PC_F1}, {42, YO | PC_RY}, {63, YO | PC_UM}, {61, YO | PC_KE}, {99, YO | PC_OU},
       {98, YO | PC_FU}, {88, YO | PC_KI}, {89, YO | PC_KI}});
  EXPECT_TRUE(checked);
  EXPECT_EQ(moves.size(), 34u);
  for (int to : {55, 56, 57, 58, 59, 63, 23, 13, 42, 75, 86, 97, 71, 35, 26, 17, 61}) {
    SCOPED_TRACE(to);
    EXPECT_EQ(count(moves, 53, to, 0), 1);
    EXPECT_EQ(count(moves, 53, to, MV_PROMOTE), 1);
  }
}

// Two royal men of one code, both checked by one 桂, each take it: two moves to one square,
// both kept.
TEST_F(FamilyMoves, TenjikuTwoRoyalMenTakingTheCheckerAreTwoMoves) {
  bind(COND_TJ, nullptr);
  const std::vector<move> moves =
      attacker_moves({{47, HI | PC_OU}, {67, HI | PC_OU}, {55, YO | PC_KE}, {11, YO | PC_OU}});
  EXPECT_TRUE(checked);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(count(moves, 47, 55, 0), 1);
  EXPECT_EQ(count(moves, 67, 55, 0), 1);
}

// The 飛 takes the Locust on 5五 and would go on like it, over the 歩 on 5三 to 5二: a second
// take, no continuation (the record of a composite move holds one captured man besides). With
// the 歩 gone nothing can follow the take at all; the 飛's other moves stand.
TEST_F(FamilyMoves, TakeMakeContinuationThatTakesIsNoMove) {
  for (bool pawn : {true, false}) {
    SCOPED_TRACE(pawn);
    reset_problem_state();
    bind(COND_TA, "F1=LO");
    std::vector<man> men = {{59, HI | PC_HI}, {55, YO | PC_F1}, {11, YO | PC_OU}};
    if (pawn) men.push_back({53, YO | PC_FU});
    const std::vector<move> moves = attacker_moves(men);
    int takes = 0, rook = 0;
    for (const move& m : moves) {
      takes += m.sq2 == at(55) || m.cap != 0xff;
      rook += m.pc == PC_HI;
    }
    EXPECT_EQ(takes, 0);
    EXPECT_EQ(rook, 3 + 8);  // 5八 to 5六 on the file, rank 9 on either side
  }
}

}  // namespace
}  // namespace tovu
