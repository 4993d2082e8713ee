// Orphans and Friends: the codes the analysis lists for each of them, the checks they give
// and the lists of a promoted-slot Orphan.
#include "moves/orphan_friend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/position.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "moves/analyze.h"
#include "moves/rule_hooks.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"
#include "run/arrange.h"
#include "run/option.h"

namespace tovu {
namespace {

constexpr int PC_OR = PC_F1;      // the Orphan of these tests
constexpr int PC_FR = PC_F1 + 1;  // the Friend
constexpr int PC_NY = 34, PC_NK = 35;
constexpr std::uint8_t HI = B_HI, YO = B_YO;
constexpr int LINE = EF_YO_CHECK_LINE;

// Squares written as file * 10 + rank, as on a printed board.
int at(int fr) { return (fr / 10 - 1) * 9 + (fr % 10 - 1); }

struct man {
  int fr;
  int pc;
  std::uint8_t owner;
};

phase position_of(const std::vector<man>& men) {
  phase p{};
  p.mv = no_move_template;
  p.hi_king = p.yo_king = p.imitator = NOP;
  p.depth = 1;
  for (const man& m : men) p.board[at(m.fr)] = static_cast<std::uint8_t>(m.pc | m.owner);
  std::memcpy(p.eff_kind, p.board, sizeof p.eff_kind);
  return p;
}

// The codes listed for side `side`'s Orphan or Friend on `fr`, sorted; {-1} when it has no
// entry.
std::vector<int> codes_of(const phase& p, int side, int pc, int fr) {
  const orphan_entry* e = orphan_friend_entry(side, pc, p.depth, at(fr));
  if (!e) return {-1};
  std::vector<int> codes(e->pcs, e->pcs + e->count);
  std::sort(codes.begin(), codes.end());
  EXPECT_TRUE(e->count == MAX_ATTACK_PC || e->pcs[e->count] == 0xff);
  return codes;
}

class OrphanFriend : public ::testing::Test {
 protected:
  void SetUp() override { reset_all(); }
  void TearDown() override {
    reset_all();
    set_rule_hooks();
  }
  static void reset_all() {
    reset_piece_state();
    reset_rule_state();
    reset_options();
  }
  // An Orphan on F1 and a Friend on F2, the handlers of a directmate bound.
  static void set_up() {
    const char* text = "F1=OR,F2=FR";
    std::string typed(text);
    e_option_text = typed.c_str();
    ASSERT_EQ(parse_e_option(text, 0), 0);
    e_option_text = nullptr;
    rule_kind = RK_DIRECT;
    cond_bits = 0;
    set_rule_hooks();
    alloc_orphan_friend_lists(4, 4, 4);
  }
};

struct listed {
  int side, pc, fr;
  std::vector<int> codes;
};

struct of_case {
  const char* name;
  std::vector<man> men;
  std::uint8_t check_state;
  std::vector<std::pair<int, int>> effect;  // squares with marks: file*10+rank, bits
  std::vector<listed> lists;
};

TEST_F(OrphanFriend, AnalysisListsTheCodesEachManMovesWith) {
  const of_case cases[] = {
      {"an Orphan attacked by nobody has no move and gives no check",
       {{55, PC_OR, HI}, {51, PC_OU, YO}, {99, PC_OU, HI}},
       0,
       {},
       {{0, PC_OR, 55, {}}}},
      {"an Orphan attacked by a rook and a knight moves like both and checks along the rook's line",
       {{53, PC_OR, HI}, {59, PC_HI, YO}, {41, PC_KE, YO}, {13, PC_OU, YO}, {98, PC_OU, HI}},
       0x90,
       {{43, LINE}, {33, LINE}, {23, LINE}},
       {{0, PC_OR, 53, {PC_KE, PC_HI}}}},
      {"two Orphans attacking each other move alike",
       {{55, PC_OR, HI}, {56, PC_KI, YO}, {54, PC_OR, YO}, {63, PC_GI, HI}, {11, PC_OU, YO}, {99, PC_OU, HI}},
       0,
       {},
       {{0, PC_OR, 55, {PC_GI, PC_KI}}, {1, PC_OR, 54, {PC_GI, PC_KI}}}},
      {"a Friend moves like the friendly men that observe it, not like its attackers",
       {{55, PC_FR, HI}, {15, PC_HI, HI}, {56, PC_KI, HI}, {52, PC_HI, YO}, {81, PC_OU, YO}, {99, PC_OU, HI}},
       0,
       {},
       {{0, PC_FR, 55, {PC_KI, PC_HI}}}},
      // Chains that only one Friend or only one side's Orphans make.
      {"a lone Friend gives its codes to an enemy Orphan it attacks",
       {{55, PC_FR, HI}, {15, PC_HI, HI}, {52, PC_OR, YO}, {81, PC_OU, YO}, {99, PC_OU, HI}},
       0,
       {},
       {{0, PC_FR, 55, {PC_HI}}, {1, PC_OR, 52, {PC_HI}}}},
      {"an Orphan gives its codes to a friendly Friend it observes",
       {{55, PC_OR, HI}, {99, PC_KA, YO}, {33, PC_FR, HI}, {59, PC_OU, YO}, {11, PC_OU, HI}},
       0,
       {},
       {{0, PC_OR, 55, {PC_KA}}, {0, PC_FR, 33, {PC_KA}}}},
      // Eight codes around one Orphan and three more around the other: each ends with all
      // eleven.
      {"two Orphans sharing more than ten codes",
       {{55, PC_OR, HI}, {56, PC_KI, YO}, {45, PC_HI, YO}, {65, PC_TO, YO}, {46, PC_KA, YO}, {66, PC_UM, YO},
        {44, PC_GI, YO}, {64, PC_RY, YO}, {43, PC_KE, YO}, {52, PC_OR, YO}, {51, PC_NY, HI}, {42, PC_NK, HI},
        {62, PC_NG, HI}, {99, PC_OU, YO}, {91, PC_OU, HI}},
       0,
       {},
       {{0, PC_OR, 55, {PC_GI, PC_KI, PC_KE, PC_KA, PC_HI, PC_TO, PC_NY, PC_NK, PC_NG, PC_UM, PC_RY}},
        {1, PC_OR, 52, {PC_GI, PC_KI, PC_KE, PC_KA, PC_HI, PC_TO, PC_NY, PC_NK, PC_NG, PC_UM, PC_RY}}}},
  };
  set_up();
  for (const of_case& c : cases) {
    SCOPED_TRACE(c.name);
    phase p = position_of(c.men);
    EXPECT_EQ(slot.scan_analysis(&p), 0);
    EXPECT_EQ(p.check_state, c.check_state);
    std::uint8_t effect[BOARD_SQUARES] = {};
    for (auto [fr, bits] : c.effect) effect[at(fr)] = static_cast<std::uint8_t>(bits);
    EXPECT_EQ(std::memcmp(effect, p.effect, sizeof effect), 0);
    for (const listed& l : c.lists) {
      std::vector<int> want = l.codes;
      std::sort(want.begin(), want.end());
      EXPECT_EQ(codes_of(p, l.side, l.pc, l.fr), want) << "the man on " << l.fr;
    }
    // The check-state scan finds the same kings attacked and lists the same codes.
    phase q = position_of(c.men);
    EXPECT_EQ(slot.scan_check_state(&q), 0);
    EXPECT_EQ(q.check_state, p.check_state & (CS_YO_CHECKED | CS_HI_CHECKED));
  }
}

// A checker's walk goes on after the king it checks: a man further along another ray, or
// along its other movement part, still learns its codes, and the check they give is found.
TEST_F(OrphanFriend, CheckScanFindsTheChecksOfCodesFromACheckingMan) {
  const struct {
    const char* name;
    std::vector<man> men;
  } cases[] = {
      {"a rook checks on the file and powers an Orphan on the rank",
       {{55, PC_HI, YO}, {59, PC_OU, HI}, {15, PC_OR, HI}, {11, PC_OU, YO}}},
      {"a rook checks on the rank and powers an Orphan on the file",
       {{55, PC_HI, YO}, {15, PC_OU, HI}, {59, PC_OR, HI}, {99, PC_OU, YO}}},
      {"a dragon checks with its step and powers an Orphan with its ride",
       {{55, PC_RY, YO}, {66, PC_OU, HI}, {15, PC_OR, HI}, {11, PC_OU, YO}}},
  };
  set_up();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    phase p = position_of(c.men);
    EXPECT_EQ(slot.scan_analysis(&p), 0);
    EXPECT_EQ(p.check_state & (CS_YO_CHECKED | CS_HI_CHECKED), CS_YO_CHECKED | CS_HI_CHECKED);
    phase q = position_of(c.men);
    EXPECT_EQ(slot.scan_check_state(&q), 0);
    EXPECT_EQ(q.check_state, CS_YO_CHECKED | CS_HI_CHECKED);
  }
}

class OrphanFriendProblem : public ::testing::Test {
 protected:
  void SetUp() override { reset_problem_state(); }
  void TearDown() override {
    reset_problem_state();
    set_rule_hooks();
  }
  static bool read(const char* text) {
    FILE* f = fmemopen(const_cast<char*>(text), std::strlen(text), "r");
    if (f == nullptr) return false;
    const int r = arrange_problem(f);
    std::fclose(f);
    return r == 0;
  }
};

// A silver that promotes into an Orphan: the Orphan on the board is counted with the
// silver's code, so that its lists have an entry for it.
TEST_F(OrphanFriendProblem, PromotedSlotOrphanHasItsEntries) {
  ASSERT_TRUE(read("/EF1=GI@P\n/EP1=OR\n「t」\n最善 34OR33金, 11玉22桂 #1\n"));
  ASSERT_EQ(role_pc.orphan_pc, PC_P1);
  EXPECT_GE(orphan_row, 1);
  const orphan_entry* e = orphan_friend_entry(0, PC_P1, 0, at(34));
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->count, 1);
  EXPECT_EQ(e->pcs[0], PC_KE);
}

}  // namespace
}  // namespace tovu
