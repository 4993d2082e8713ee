// Orphans and Friends: the codes the analysis lists for each of them, the checks they give,
// the lists of a promoted-slot Orphan, and the generation that drops the moves several
// codes give alike.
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
#include "core/run_state.h"
#include "moves/analyze.h"
#include "moves/emit.h"
#include "moves/legality.h"
#include "moves/rule_hooks.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"
#include "run/arrange.h"
#include "run/option.h"
#include "search/dfpn_numbers.h"
#include "search/dfpns_sub.h"
#include "search/pool.h"
#include "search/services.h"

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

// The board moves of the children, each once.
std::vector<std::pair<int, int>> board_moves(node* n) {
  std::vector<std::pair<int, int>> moves;
  for (node* c = n->next; c; c = c->sibling) {
    if (c->php->mv.from != NOP) moves.emplace_back(c->php->mv.from, c->php->mv.to);
  }
  std::sort(moves.begin(), moves.end());
  return moves;
}

int count_children(const node* n) {
  int count = 0;
  for (const node* c = n->next; c; c = c->sibling) ++count;
  return count;
}

void free_children(node* n) {
  for (node* c = n->next; c;) {
    node* next = c->sibling;
    phase_free(c->php);
    c->php = nullptr;
    node_free(c);
    c = next;
  }
  n->next = nullptr;
}

// A defender Orphan that moves like a rook and a gold reaches its four neighbours on the
// file and the rank both ways: each move stays once, and the count of children says so.
TEST_F(OrphanFriend, GenerationKeepsEachMoveOnceAndCountsWhatItKeeps) {
  set_up();
  set_mem_budget(8);
  node* root = node_alloc();
  phase* p = root->php;
  *p = position_of({{55, PC_OR, YO}, {15, PC_HI, HI}, {56, PC_KI, HI}, {91, PC_OU, YO}, {99, PC_OU, HI}});
  for (auto& h : p->hi_hand) h = 0;
  for (auto& h : p->yo_hand) h = 0;
  ASSERT_EQ(slot.scan_analysis(p), 0);
  ASSERT_EQ(codes_of(*p, 1, PC_OR, 55), (std::vector<int>{PC_KI, PC_HI}));
  p->flags |= PF_HI_MOVED;
  p->nchild = 0;
  slot.yo_gen_moves(root, p);
  const auto moves = board_moves(root);
  EXPECT_EQ(std::adjacent_find(moves.begin(), moves.end()), moves.end()) << "a move made twice";
  const int orphan_moves = static_cast<int>(std::count_if(moves.begin(), moves.end(),
                                                          [](auto m) { return m.first == at(55); }));
  // Rook: 54..51, 56, 45..15, 65..95; gold (the defender's): 56, 46, 66, 45, 65, 54.
  EXPECT_EQ(orphan_moves, 4 + 1 + 4 + 4 + 2);
  EXPECT_EQ(p->nchild, count_children(root));
  free_children(root);
  phase_free(p);
  root->php = nullptr;
  node_free(root);
}

class OrphanFriendProblem : public ::testing::Test {
 protected:
  void SetUp() override { reset_problem_state(); }
  void TearDown() override {
    check_mode = 0;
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
  // The directmate's root search, without the post-processing.
  static node* search_root() {
    node* root = ndp_root;
    run_state = RS_SEARCH;
    build_ordering_bitboards();
    root->php = nullptr;
    path_node[0] = root;
    pn_thresh[0] = dn_thresh[0] = INFINITE;
    nodes_lo = 1;
    dfpn_count = 0;
    next_progress = 0xffffffff;
    hi_dfpn_direct(root);
    run_state = RS_SOLVE;
    return root;
  }
};

// A silver that promotes into an Orphan: the Orphan on the board is counted with the
// silver's code, so that its lists have an entry for it, and it moves like the knight that
// attacks it.
TEST_F(OrphanFriendProblem, PromotedSlotOrphanHasItsEntries) {
  ASSERT_TRUE(read("/EF1=GI@P\n/EP1=OR\n「t」\n最善 34OR33金, 11玉22桂 #1\n"));
  ASSERT_EQ(role_pc.orphan_pc, PC_P1);
  EXPECT_GE(orphan_row, 1);
  const orphan_entry* e = orphan_friend_entry(0, PC_P1, 0, at(34));
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->count, 1);
  EXPECT_EQ(e->pcs[0], PC_KE);
  node* root = search_root();
  EXPECT_TRUE(node_proven(root));
}

// Every reply is outside the prescribed line after 11飛打, among them 21谺 made
// with the rook's and with the gold's movement. The move made twice leaves the count with
// its child, so that the defender node is a dead end and not proven by the sum of dead
// children.
TEST_F(OrphanFriendProblem, DroppedDuplicateNeverProvesADefenderNode) {
  ASSERT_TRUE(read("/EF1=OR\n/EMOVES=-- 99歩\n「t」\n最善 23金92飛 +飛, 41玉22OR #3\n"));
  node* root = search_root();
  EXPECT_TRUE(node_disproven(root) || (root->PR_NO == 0 && root->DP_NO == 0));
  EXPECT_FALSE(node_proven(root));
}

}  // namespace
}  // namespace tovu
