/*
 * Builds small proven search trees by hand and checks how extraction turns them into solution
 * lines, ranks those lines and describes their differences as notes. The helpers chain nodes below
 * one root and build_msi_array collects the chains as records. The later stages (hand ranking,
 * mate classification, ply comparison, notes) then work on those records, so the array has to be
 * built before any of them runs. Records, note table, path pointers and rule settings are
 * process-wide, which is why the fixture resets them around each test and loops over cases reset
 * them between cases.
 */
#include "core/line.h"
#include "search/extract.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/problem.h"
#include "core/rule_words.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"
#include "run/option.h"
#include "search/node_hash.h"
#include "search/pool.h"
#include "search/post.h"

namespace tovu {
namespace {

std::uint8_t sq(int file, int rank) { return make_square(file, rank); }

// Starts from the empty move, so the origin keeps the template's value, and that is what makes the
// result print as a drop (打) rather than as a move from a square.
move drop(int pc, int to) {
  move m = no_move_template;
  m.pc = m.kind = static_cast<std::uint8_t>(pc);
  m.to = static_cast<std::uint8_t>(to);
  return m;
}

// A promotion is carried by the MV_PROMOTE flag alone: pc and kind both keep the code of the man
// before it promotes.
move step(int pc, int from, int to, std::uint8_t flags = 0) {
  move m = drop(pc, to);
  m.from = static_cast<std::uint8_t>(from);
  m.flags = flags;
  return m;
}

// The hand-built lines' positions are the nodes' own.
void copy_replay(node* ndp) {
  // Stands in for the real replay of a ply: no move is made on a board, the node's own position is
  // simply entered in the path. Depth 0 is left out because SetUp enters the root's position
  // itself.
  if (ndp->depth > 0) {
    path_node[ndp->depth] = ndp;
    path_phase[ndp->depth] = ndp->php;
  }
}

// One ply of a hand-built line: the move and the board key of the position after it. For the last
// ply, chain() replaces this key with the final key it is given.
struct ply_item {
  move mv;
  std::uint64_t key;
};

// Gives each test an empty pool, default rules, a declared length of 5 and a proven root at depth
// 0. A test with longer or shorter lines sets tree_depth itself before it builds the records.
class Extract : public testing::Test {
 protected:
  void SetUp() override {
    reset_pools();
    reset_rule_state();
    reset_options();
    reset_piece_state();
    // A problem set up earlier in this process may have left larger tables.
    ASSERT_TRUE(size_node_tables(NODE_HASH_MIN_HEADS));
    // The budget is in bytes, here 64 MiB, far more than these trees need; one test below lowers
    // it on purpose.
    mem_budget = 64u << 20;
    reset_msi_array();
    init_note_table();
    rule_kind = RK_DIRECT;
    length = decl_length = 5;
    tree_depth = 5;
    // The path arrays are indexed by depth, so this has to exceed the deepest tree built here (11
    // plies). The vectors get their size before data() is taken, since growing them later would
    // leave path_node and path_phase dangling.
    path_size = 40;
    path_nodes.assign(path_size, nullptr);
    path_phases.assign(path_size, nullptr);
    path_node = path_nodes.data();
    path_phase = path_phases.data();
    extract_replay_ply = copy_replay;
    // Needs the pools reset first, as the root comes from them.
    root = proven(0, no_move_template, 1);
    path_phase[0] = root->php;
  }
  // Puts the real replay function back and clears the path pointers, because the vectors they
  // point into die with the fixture while the globals live on for the next test. The records are
  // released before the pools they draw positions from are reset.
  void TearDown() override {
    extract_replay_ply = replay_path_ply;
    reset_msi_array();
    init_note_table();
    reset_pools();
    path_node = nullptr;
    path_phase = nullptr;
    path_size = 0;
    tree_depth = 0;
    cook_count = 0;
    reset_rule_state();
    reset_options();
  }

  // A proof number of zero with an infinite disproof number marks the node as proven. The keys are
  // written to both the node and its position so that the two agree, and the hand key is 7
  // everywhere, so positions differ by board key alone.
  node* proven(int depth, const move& mv, std::uint64_t key) {
    node* n = node_alloc();
    n->PR_NO = 0;
    n->DP_NO = INFINITE;
    n->depth = static_cast<std::uint16_t>(depth);
    n->mv = mv;
    n->board_key = key;
    n->hand_key = 7;
    n->steps = 0;
    n->php->board_key = key;
    n->php->hand_key = 7;
    n->php->depth = static_cast<std::uint16_t>(depth);
    n->php->mv = mv;
    return n;
  }

  // Appends a child at the end of the parent's list (extraction order = building order).
  node* append(node* parent, const move& mv, std::uint64_t key) {
    node* n = proven(parent->depth + 1, mv, key);
    // Walking a pointer to the link rather than to the node lets an empty child list and a filled
    // one take the same path: for a childless parent, tail still points at parent->next.
    node** tail = &parent->next;
    while (*tail) tail = &(*tail)->sibling;
    *tail = n;
    return n;
  }

  // A separate chain from the root; the leaf's position gets `final_key`.
  node* chain(const std::vector<ply_item>& plies, std::uint64_t final_key) {
    // Starts at the root each time, so two chains share no node but the root even when their first
    // moves are equal. The list of plies must not be empty, or the root's own key would be
    // overwritten by the final key.
    node* n = root;
    for (const ply_item& p : plies) n = append(n, p.mv, p.key);
    n->board_key = n->php->board_key = final_key;
    return n;
  }

  // Storage behind the global path_node and path_phase while a test runs.
  std::vector<node*> path_nodes;
  std::vector<phase*> path_phases;
  node* root = nullptr;
};

// The reference line of the note cases: 13飛打 22銀打 同飛成<13 31玉<41 32金打.
std::vector<ply_item> reference_line() {
  // Keys 11 to 15 belong to this line. The alternatives below use other keys for the plies they
  // change, so a changed ply is also a different position.
  return {{drop(PC_HI, sq(1, 3)), 11},
          {drop(PC_GI, sq(2, 2)), 12},
          {step(PC_HI, sq(1, 3), sq(2, 2), MV_PROMOTE), 13},
          {step(PC_OU, sq(4, 1), sq(3, 1)), 14},
          {drop(PC_KI, sq(3, 2)), 15}};
}

TEST_F(Extract, LinesAreCollectedLeafByLeaf) {
  node* first = append(root, drop(PC_HI, sq(1, 3)), 11);
  node* left = append(first, drop(PC_GI, sq(2, 2)), 12);
  node* right = append(first, drop(PC_KI, sq(2, 2)), 22);
  node* leaf1 = append(left, step(PC_HI, sq(1, 3), sq(2, 2)), 13);
  node* leaf2 = append(right, step(PC_HI, sq(1, 3), sq(2, 2)), 23);
  node* unproven = append(right, drop(PC_KI, sq(3, 2)), 24);
  // Nonzero proof and disproof numbers leave this node undecided. It sits beside leaf2 at ply 3
  // and must not yield a third line.
  unproven->PR_NO = 1;
  unproven->DP_NO = 1;
  tree_depth = 3;
  build_msi_array(root, 0);
  // msi_last is the index of the last record, not a count: 1 means two lines, and -1 would mean
  // none.
  ASSERT_EQ(msi_last, 1);
  // Each row runs from ply 0 to ply 4; the tree ends at ply 3, so the last entry is null. The
  // shared first move appears in both rows.
  const node* expected[2][5] = {{root, first, left, leaf1, nullptr}, {root, first, right, leaf2, nullptr}};
  for (int i = 0; i < 2; ++i) {
    const msi& m = msi_items[i];
    EXPECT_GE(m.nodev_size, path_size);
    for (int d = 0; d < 5; ++d) EXPECT_EQ(msi_node(m, d), expected[i][d]) << i << " " << d;
    EXPECT_EQ(m.final->board_key, expected[i][3]->board_key);
    EXPECT_EQ(m.final->depth, 3);
    EXPECT_EQ(m.first_left, 0xff);
    EXPECT_EQ(msi_node(m, m.nodev_size), nullptr);  // checked past the end
  }
}

TEST_F(Extract, LinesBeyondTheLengthAreCollectedWhole) {
  // A cook found beyond the length (XXD) is longer than length + 3 plies.
  length = decl_length = 3;
  std::vector<ply_item> plies;
  // The moves only need to differ from each other, so the ply number serves as the target square.
  // With a length of 3, length + 3 is 6 plies, and this line has 11.
  for (int d = 1; d <= 11; ++d) plies.push_back({drop(PC_FU, d), static_cast<std::uint64_t>(100 + d)});
  node* leaf = chain(plies, 999);
  tree_depth = 11;
  build_msi_array(root, 0);
  ASSERT_EQ(msi_last, 0);
  EXPECT_EQ(msi_node(msi_items[0], 11), leaf);
  EXPECT_EQ(msi_node(msi_items[0], 12), nullptr);
}

TEST_F(Extract, CookPassAppendsOnlyNewLines) {
  node* a = chain(reference_line(), 500);
  build_msi_array(root, 0);
  ASSERT_EQ(msi_last, 0);
  // The cook search leaves a second attacker move at ply 3.
  node* p2 = root->next->next;
  node* cook = append(p2, step(PC_HI, sq(1, 3), sq(1, 2)), 33);
  node* c4 = append(cook, step(PC_OU, sq(4, 1), sq(3, 1)), 34);
  append(c4, drop(PC_KI, sq(2, 1)), 600);
  build_msi_array(root, 1);
  // The main line is still in the tree during the second pass, so ending at index 1 rather than 2
  // shows that it was not collected again.
  ASSERT_EQ(msi_last, 1);
  EXPECT_TRUE(msi_items[0].line_flags & MSI_MAIN_PASS);
  EXPECT_FALSE(msi_items[1].line_flags & MSI_MAIN_PASS);
  EXPECT_EQ(msi_node(msi_items[1], 3), cook);
  EXPECT_TRUE(a->flags & 0x0001);
  EXPECT_FALSE(cook->flags & 0x0001);
}

// The search may leave the pools holding the whole budget and no position free: the records
// still get theirs.
TEST_F(Extract, RecordsGetTheirPositionsWhenThePoolsHoldTheBudget) {
  chain(reference_line(), 500);
  while (free_phases) phase_alloc();
  // Taken after the free positions are used up, since allocating them may itself add a block. The
  // budget then equals exactly what is in use, and any further block goes beyond it.
  mem_budget = pool_bytes(node_blocks, phase_blocks) + node_table_bytes();
  const std::uint32_t blocks = phase_blocks;
  build_msi_array(root, 0);
  ASSERT_EQ(msi_last, 0);
  EXPECT_EQ(msi_items[0].final->board_key, 500u);
  // The record's position comes from one extra block taken in spite of the exhausted budget.
  EXPECT_EQ(phase_blocks, blocks + 1);
}

// Fills just the four keys the comparison looks at; the rest of the record stays zero.
msi stats(int count, int area, int hi, int yo) {
  msi m{};
  m.board_count = static_cast<std::int16_t>(count);
  m.area = static_cast<std::int16_t>(area);
  m.hi_weight = static_cast<std::int16_t>(hi);
  m.yo_weight = static_cast<std::int16_t>(yo);
  return m;
}

TEST(BetterPhaseCandidate, WholeRecordsInOrderOfTheKeys) {
  struct row {
    msi candidate, best;
    bool wins;
  } rows[] = {
      {stats(3, 50, 0, 90), stats(4, 1, 90, 0), true},    // fewer men first
      {stats(4, 1, 90, 0), stats(3, 50, 0, 90), false},
      {stats(4, 10, 0, 90), stats(4, 12, 90, 0), true},   // then the area
      {stats(4, 12, 30, 90), stats(4, 12, 20, 0), true},  // then more attacker weight
      {stats(4, 12, 20, 10), stats(4, 12, 20, 11), true}, // then less defender weight
      {stats(4, 12, 20, 11), stats(4, 12, 20, 11), false},
  };
  // In the rows decided by area or attacker weight, a later key favours the loser, so a comparison
  // that adds the keys up or takes them in another order would fail. The last row is a complete
  // tie, which is no win: the record already in front stays there.
  for (const auto& r : rows) EXPECT_EQ(better_phase_candidate(r.candidate, r.best), r.wins);
}

class ExtractFinals : public Extract {
 protected:
  // A leaf per final board, each on its own chain of one ply.
  void lines(const std::vector<std::vector<std::pair<int, std::uint8_t>>>& boards,
             const std::vector<int>& hand_fu = {}) {
    tree_depth = 1;
    for (std::size_t i = 0; i < boards.size(); ++i) {
      // The index serves as the target square and is part of the key, so the lines are distinct
      // and each can still be recognised by its key after the records have been reordered.
      node* leaf = chain({{drop(PC_KI, static_cast<int>(i)), 1000 + i}}, 1000 + i);
      // Boards and hands have to be complete before build_msi_array runs, because the records take
      // their final positions from the leaves at that point.
      for (const auto& [s, b] : boards[i]) leaf->php->board[s] = b;
      if (i < hand_fu.size()) leaf->php->hi_hand[PC_FU] = static_cast<std::int16_t>(hand_fu[i]);
    }
    build_msi_array(root, 0);
  }
  std::uint64_t key_at(int i) { return msi_items[i].final->board_key; }
};

TEST_F(ExtractFinals, MainLineIsTheBestRecordNotAMixOfRunningValues) {
  const std::uint8_t OU = B_YO | PC_OU;
  // Line 0: five men over a wide area; line 1: four men, more attacker weight than line 2,
  // same area. Comparing line 2 with line 0's area (as a mix of running values would) picks it.
  lines({{{sq(1, 1), OU}, {sq(6, 5), B_HI | PC_FU}, {sq(2, 2), B_HI | PC_KI}, {sq(3, 3), B_YO | PC_FU}, {sq(1, 2), B_YO | PC_FU}},
         {{sq(1, 1), OU}, {sq(2, 2), B_HI | PC_HI}, {sq(5, 3), B_HI | PC_KA}, {sq(1, 2), B_YO | PC_FU}},
         {{sq(1, 1), OU}, {sq(2, 2), B_HI | PC_FU}, {sq(5, 3), B_HI | PC_KY}, {sq(2, 3), B_YO | PC_FU}}});
  // Read before ranking, while record i still belongs to line i.
  const std::uint64_t best = key_at(1);
  rank_leftover_hands();
  EXPECT_EQ(classify_mate_phases(), 3);
  EXPECT_EQ(msi_items[0].final->board_key, best);
  EXPECT_EQ(msi_items[0].board_count, 4);
  EXPECT_EQ(msi_items[0].area, 15);
  // Each attacker man weighs twice its piece code; here these are the 飛 on 22 and the 角 on 53.
  EXPECT_EQ(msi_items[0].hi_weight, 2 * PC_HI + 2 * PC_KA);
}

TEST_F(ExtractFinals, FirstRecordOfAGroupCompetesForRepresentative) {
  const std::uint8_t OU = B_YO | PC_OU;
  // Same attacker men: one group. The first line ends with fewer men and stays in front;
  // the third wins over the second on the defender weight alone.
  lines({{{sq(1, 1), OU}, {sq(2, 2), B_HI | PC_KI}},
         {{sq(1, 1), OU}, {sq(2, 2), B_HI | PC_KI}, {sq(1, 3), B_YO | PC_KY}},
         {{sq(1, 1), OU}, {sq(2, 2), B_HI | PC_KI}, {sq(1, 3), B_YO | PC_FU}}});
  const std::uint64_t first = key_at(0);
  rank_leftover_hands();
  // The defender's 香 or 歩 on 13 does not split the group, because grouping looks at the attacker's
  // men alone.
  EXPECT_EQ(classify_mate_phases(), 1);
  EXPECT_EQ(msi_items[0].final->board_key, first);
  EXPECT_TRUE(msi_items[0].line_flags & MSI_REPRESENTATIVE);
  EXPECT_FALSE(msi_items[0].line_flags & MSI_MEMBER);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(msi_items[i].mate_phase_id, msi_items[0].mate_phase_id);
    EXPECT_TRUE(msi_items[i].line_flags & MSI_MEMBER);
    EXPECT_FALSE(msi_items[i].line_flags & MSI_REPRESENTATIVE);
  }
  // One square differs with one side empty: 0.5, so "alike" (at most 1).
  EXPECT_EQ(msi_items[1].class_flags & 0x0f, 0x02);
}

TEST_F(ExtractFinals, BetterLaterRecordBecomesRepresentative) {
  const std::uint8_t OU = B_YO | PC_OU;
  lines({{{sq(1, 1), OU}, {sq(2, 2), B_HI | PC_KI}, {sq(1, 3), B_YO | PC_KY}, {sq(5, 5), B_YO | PC_FU},
          {sq(6, 6), B_YO | PC_FU}},
         {{sq(1, 1), OU}, {sq(2, 2), B_HI | PC_KI}}});
  const std::uint64_t better = key_at(1);
  rank_leftover_hands();
  classify_mate_phases();
  EXPECT_EQ(msi_items[0].final->board_key, better);
  EXPECT_TRUE(msi_items[0].line_flags & MSI_REPRESENTATIVE);
  EXPECT_TRUE(msi_items[1].line_flags & MSI_MEMBER);
  // Squares 13, 55 and 66 are each occupied in one of the two positions only, so the difference is
  // 3 x 0.5 = 1.5. That is above the limit of 1 for "alike" (0x02).
  EXPECT_EQ(msi_items[0].class_flags & 0x0f, 0x01);  // joined with a difference of 1.5
}

TEST_F(ExtractFinals, LeftoverHandsRankTheLines) {
  struct row {
    std::vector<int> fu;         // 歩 left per line
    std::vector<int> order;      // lines by index afterwards
    std::vector<int> flags;      // their leftover class
  } rows[] = {
      {{2, 0, 1, 0}, {1, 3, 2, 0}, {0, 0, 0x80, 0x80}},  // lines with nothing left first
      {{3, 1, 2, 1}, {1, 0, 2, 3}, {0, 0x20, 0x20, 0}},  // all leave some: the fewest first
  };
  for (const auto& r : rows) {
    reset_msi_array();
    // Cutting the child list gives the next case an empty root; the old nodes remain allocated
    // until the pools are reset.
    root->next = nullptr;
    lines({{}, {}, {}, {}}, r.fu);
    rank_leftover_hands();
    for (std::size_t i = 0; i < r.order.size(); ++i) {
      EXPECT_EQ(msi_items[i].final->board_key, 1000u + r.order[i]) << i;
      EXPECT_EQ(msi_items[i].class_flags, r.flags[i]) << i;
      EXPECT_EQ(msi_items[i].left_hand, r.fu[r.order[i]]) << i;
    }
  }
  // The same count with a stronger first piece left is marked 0x40.
  reset_msi_array();
  root->next = nullptr;
  lines({{}, {}}, {1, 0});
  // lines() can only leave 歩 in hand, so the 飛 is put straight into the record's final position.
  // It has to be there before ranking, which then finds one man left in both lines.
  msi_items[1].final->hi_hand[PC_HI] = 1;
  rank_leftover_hands();
  EXPECT_EQ(msi_items[0].first_left, PC_FU);
  EXPECT_EQ(msi_items[1].first_left, PC_HI);
  EXPECT_EQ(msi_items[1].class_flags, 0x40);
}

TEST(BoardComparison, DifferenceAndSideTexts) {
  phase a{};
  phase b{};
  EXPECT_EQ(board_difference(a.board, b.board), 0.0);
  a.board[sq(1, 1)] = B_YO | PC_OU;
  b.board[sq(1, 1)] = B_YO | PC_OU;
  a.board[sq(2, 2)] = B_HI | PC_KI;
  b.board[sq(2, 2)] = B_HI | PC_GI;   // both occupied: 1
  a.board[sq(3, 3)] = B_YO | PC_FU;   // one empty: 0.5
  b.board[sq(4, 4)] = B_HI | PC_TO;   // 0.5
  // The differing men on 22 count 1, and 33 and 44 count 0.5 each; the equal kings add nothing.
  // Halves are exact in floating point, so comparing with == is fine.
  EXPECT_EQ(board_difference(a.board, b.board), 2.0);

  reset_piece_state();
  ASSERT_NE(piece_cell[PC_KI], nullptr);
  EXPECT_FALSE(same_side_pieces(&a, &b, B_HI));
  b.board[sq(2, 2)] = B_HI | PC_KI;
  b.board[sq(4, 4)] = 0;
  // The defender's 歩 on 33 is still on one board only, which does not matter when the attacker's
  // side is asked for.
  EXPECT_TRUE(same_side_pieces(&a, &b, B_HI));
  EXPECT_FALSE(same_side_pieces(&a, &b, B_YO));  // the defender's 33歩
  b.board[sq(3, 3)] = B_YO | PC_FU;
  EXPECT_TRUE(same_side_pieces(&a, &b, B_YO));
  b.board[sq(3, 3)] = 0;
  b.board[sq(3, 4)] = B_YO | PC_FU;  // same man, another square
  EXPECT_FALSE(same_side_pieces(&a, &b, B_YO));
}

TEST_F(Extract, MoveComparisonClasses) {
  move gi = drop(PC_GI, sq(2, 2));
  move capture = step(PC_HI, sq(1, 3), sq(2, 2));
  capture.cap = PC_GI;
  move capture_other = capture;
  capture_other.cap = PC_KI;
  // This move has no captured man while the one it is compared with has; the class is still 1,
  // because the captured man plays no part in the comparison.
  move promoted = step(PC_HI, sq(1, 3), sq(2, 2), MV_PROMOTE);
  move other_origin = step(PC_HI, sq(2, 5), sq(2, 2));
  other_origin.cap = PC_GI;
  move prioritised = gi;
  prioritised.flags2 = 0x03;  // ordering priority only
  struct row {
    const char* what;
    move a, b;
    // 0 is the same move, 1 differs in promotion, 2 in the man dropped, 3 in the origin, 4 in the
    // target square. The square outweighs the rest: another man on another square is 4, not 2.
    int cls;
  } rows[] = {
      {"same drop", gi, gi, 0},
      {"search priority differs", gi, prioritised, 0},
      {"captured man differs", capture, capture_other, 0},
      {"promotion or not", capture, promoted, 1},
      {"another man interposed", gi, drop(PC_KI, sq(2, 2)), 2},
      {"another origin", capture, other_origin, 3},
      {"another square", gi, drop(PC_GI, sq(3, 2)), 4},
      {"another man, another square", gi, drop(PC_KI, sq(3, 2)), 4},
  };
  for (const auto& r : rows) {
    reset_msi_array();
    root->next = nullptr;
    tree_depth = 1;
    chain({{r.a, 2}}, 2);
    chain({{r.b, 3}}, 3);
    build_msi_array(root, 0);
    EXPECT_EQ(msi_compare_at_ply(0, 1, 1), r.cls) << r.what;
  }
}

TEST_F(Extract, ComparisonPastTheEndOfOneLine) {
  tree_depth = 2;
  chain({{drop(PC_HI, 1), 2}, {drop(PC_GI, 2), 3}}, 3);
  chain({{drop(PC_HI, 1), 2}}, 4);
  build_msi_array(root, 0);
  EXPECT_EQ(msi_compare_at_ply(0, 1, 2), -1);
  EXPECT_EQ(msi_compare_at_ply(0, 1, 1), 0);
}

// One alternative to the reference line and the single note expected for it. pass is 0 for the
// main lines and 1 for the cook search; end is nonzero only for a note that covers a range of
// plies.
struct note_case {
  const char* what;
  int pass;
  std::vector<std::pair<int, ply_item>> changes;  // ply, replacement
  std::uint64_t final_key;                        // 0: as the reference line
  int kind;                                       // 0: no note
  int ply;
  int end;
};

TEST_F(Extract, NotesOfTheAlternativeLines) {
  const move ki22 = drop(PC_KI, sq(2, 2));
  const move ry13 = step(PC_HI, sq(1, 3), sq(2, 2));
  const move other_king = step(PC_OU, sq(4, 1), sq(4, 2));
  // In the range case plies 1 and 2 differ and ply 3 is the same again, so the note runs from 1 to
  // 2. Final key 777 means the line ends in another position. A defence that varies at ply 2 with
  // such an end is noted in pass 0 but gives nothing in pass 1, whereas a new attacker move at ply
  // 3 is a cook.
  const note_case cases[] = {
      {"interposed piece", 0, {{2, {ki22, 92}}}, 0, NOTE_INTERPOSITION, 2, 0},
      {"promotion or not", 1, {{3, {ry13, 93}}}, 0, NOTE_PROMOTION, 3, 0},
      {"capture from another origin", 0, {{3, {step(PC_HI, sq(2, 5), sq(2, 2), MV_PROMOTE), 93}}}, 0,
       NOTE_CAPTURE_ORDER, 3, 0},
      {"lines differ over a range", 0,
       {{1, {drop(PC_HI, sq(1, 4)), 91}}, {2, {drop(PC_GI, sq(2, 3)), 92}}}, 0, NOTE_RANGE, 1, 2},
      {"other origin, then apart", 0,
       {{1, {step(PC_HI, sq(1, 9), sq(1, 3)), 91}}, {2, {drop(PC_GI, sq(2, 3)), 92}}}, 0, NOTE_RANGE, 1, 2},
      {"same end, last but one ply", 0, {{4, {other_king, 94}}}, 0, NOTE_PRE_LAST, 4, 0},
      {"defence varies", 0, {{2, {drop(PC_KA, sq(3, 1)), 92}}, {3, {ry13, 93}}, {4, {other_king, 94}}}, 777,
       NOTE_VARIATION, 2, 0},
      {"defence varies, cook pass", 1, {{2, {drop(PC_KA, sq(3, 1)), 92}}, {3, {ry13, 93}}, {4, {other_king, 94}}},
       777, 0, 0, 0},
      {"second mating move", 1, {{3, {drop(PC_KI, sq(3, 3)), 93}}, {4, {other_king, 94}}}, 777, NOTE_COOK, 3, 0},
      {"interposition, other end", 0, {{2, {ki22, 92}}}, 777, NOTE_INTERPOSITION, 2, 0},
      {"interposition, other end, cook pass", 1, {{2, {ki22, 92}}}, 777, 0, 0, 0},
      {"other end, last but one ply", 1, {{4, {other_king, 94}}}, 777, NOTE_PRE_LAST, 4, 0},
      {"other end, last ply", 1, {{5, {drop(PC_KI, sq(2, 1)), 95}}}, 777, NOTE_LAST, 5, 0},
  };
  for (const auto& c : cases) {
    reset_msi_array();
    init_note_table();
    root->next = nullptr;
    chain(reference_line(), 500);
    std::vector<ply_item> line = reference_line();
    // Plies count from 1, the vector from 0.
    for (const auto& [ply, item] : c.changes) line[ply - 1] = item;
    chain(line, c.final_key ? c.final_key : 500);
    build_msi_array(root, 0);
    ASSERT_EQ(msi_last, 1);
    // Record 0 is the reference that the other is measured against, so the chain built first has
    // to be the reference line.
    classify_alternative_lines(c.pass);
    if (c.kind == 0) {
      EXPECT_EQ(note_last, -1) << c.what;
      continue;
    }
    ASSERT_EQ(note_last, 0) << c.what;
    EXPECT_EQ(note_table[0].line, 1) << c.what;
    EXPECT_EQ(note_table[0].kind, c.kind) << c.what;
    EXPECT_EQ(note_table[0].ply, c.ply) << c.what;
    EXPECT_EQ(note_table[0].end, c.end) << c.what;
    // The note kinds are bits, which lets the record carry its kind in class_flags as well; the
    // reference record stays unmarked.
    EXPECT_TRUE(msi_items[1].class_flags & c.kind) << c.what;
    EXPECT_EQ(msi_items[0].class_flags, 0) << c.what;
  }
}

TEST_F(Extract, NoteTableReusesAndCountsWhatDoesNotFit) {
  tree_depth = 1;
  for (int i = 0; i < 3; ++i) chain({{drop(PC_KI, sq(1, 1 + i)), 2u + i}}, 2u + i);
  build_msi_array(root, 0);
  // add_note returns the index of the entry that holds the note, whether new or found, and -1 when
  // the table is full.
  EXPECT_EQ(add_note(1, NOTE_COOK, 1, 0), 0);
  EXPECT_EQ(add_note(1, NOTE_COOK, 1, 0), 0);   // the same note again
  EXPECT_EQ(add_note(2, NOTE_COOK, 1, 0), 1);   // another move at that ply
  EXPECT_EQ(add_note(1, NOTE_VARIATION, 1, 0), 2);
  while (note_last + 1 < NOTE_TABLE_SIZE) add_note(1, NOTE_RANGE, 1, note_last + 10);
  EXPECT_EQ(note_last, NOTE_TABLE_SIZE - 1);
  EXPECT_EQ(add_note(0, NOTE_COOK, 1, 0), -1);
  EXPECT_EQ(add_note(0, NOTE_COOK, 1, 0), -1);  // counted once
  EXPECT_EQ(add_note(0, NOTE_LAST, 1, 0), -1);
  EXPECT_EQ(add_note(1, NOTE_COOK, 1, 0), 0);   // still found in the table
  // Of the three calls that found no room, two were the same cook and count once; with the
  // NOTE_LAST that makes two notes left out, of which one is a cook. The lookup comes before the
  // test for a full table, so a note already stored is still found.
  EXPECT_EQ(notes_omitted, 2);
  EXPECT_EQ(cooks_omitted, 1);
  init_note_table();
  EXPECT_EQ(note_last, -1);
  EXPECT_EQ(notes_omitted, 0);
}

TEST_F(Extract, NotesSortByPlyPieceAndPromotion) {
  reset_piece_state();
  tree_depth = 2;
  const move first = drop(PC_HI, sq(1, 3));
  const int square = sq(2, 2);
  // Lines 0..5: the reference, 金 銀 飛 角 interposed at ply 2, and a ply-1 alternative.
  chain({{first, 2}, {drop(PC_FU, square), 3}}, 3);
  // Records 1 to 3 get these men in this order, and record 4 is the alternative at ply 1. The
  // order of adding differs from the expected order, so the sort has real work to do.
  const int pcs[] = {PC_KI, PC_HI, PC_KA};
  for (int i = 0; i < 3; ++i) chain({{first, 2}, {drop(pcs[i], square), 10u + i}}, 10u + i);
  chain({{drop(PC_HI, sq(1, 4)), 20}, {drop(PC_KI, square), 21}}, 21);
  build_msi_array(root, 0);
  for (int i = 1; i <= 3; ++i) add_note(i, NOTE_VARIATION, 2, 0);
  add_note(4, NOTE_COOK, 1, 0);
  sort_note_table();
  const int order[] = {4, 2, 3, 1};  // ply 1, then 飛 角 金
  for (int i = 0; i < 4; ++i) EXPECT_EQ(note_table[i].line, order[i]) << i;

  char text[NOTE_TEXT_SIZE];
  // Notes of one kind at one ply that drop different men on the same square are joined in one
  // bracket. The return value is the index of the last note used, here 3, and the joined ones are
  // marked as printed so that they do not appear again. A note standing alone returns its own
  // index.
  EXPECT_EQ(format_note_text(1, text, sizeof text), 3);
  EXPECT_STREQ(text, "変化：2手目〔22[飛角金]打〕以下\n");
  EXPECT_TRUE(note_table[2].kind & NOTE_PRINTED);
  EXPECT_TRUE(note_table[3].kind & NOTE_PRINTED);
  EXPECT_EQ(format_note_text(0, text, sizeof text), 0);
  EXPECT_STREQ(text, "余詰：1手目〔14飛打〕以下\n");

  // The same man to the same square: the promoting move after the other.
  reset_msi_array();
  init_note_table();
  root->next = nullptr;
  chain({{step(PC_KA, sq(5, 5), sq(2, 2), MV_PROMOTE), 2}}, 2);
  chain({{step(PC_KA, sq(5, 5), sq(2, 2)), 3}}, 3);
  build_msi_array(root, 0);
  add_note(0, NOTE_PROMOTION, 1, 0);
  add_note(1, NOTE_CAPTURE_ORDER, 1, 0);
  sort_note_table();
  // The promoting move was added first, so the sort has to exchange the two.
  EXPECT_EQ(note_table[0].line, 1);
  EXPECT_EQ(note_table[1].line, 0);
}

TEST_F(Extract, NoteTexts) {
  reset_piece_state();
  const move ka = step(PC_KA, sq(5, 5), sq(2, 2), MV_PROMOTE);
  const move cook_move = drop(PC_KI, sq(3, 3));
  tree_depth = 5;
  length = decl_length = 3;
  chain({{ka, 2}}, 2);
  node* leaf = chain({{cook_move, 3}}, 3);
  // The cook starts at ply 1 and mates 4 steps later, at 1 + 4 = 5. As this exceeds the declared
  // 3, its text ends with 5手; record 2 has no such steps and prints no length.
  leaf->steps = 4;  // mates at ply 5, beyond the declared 3
  chain({{cook_move, 4}}, 4);
  build_msi_array(root, 0);
  struct row {
    int line;
    std::uint16_t kind;
    int end;
    const char* text;
  } rows[] = {
      {0, NOTE_PROMOTION, 0, "非限定：1手目〔22角成<55〕成生\n"},
      {0, NOTE_INTERPOSITION, 0, "非限定：1手目〔22角成<55〕合駒\n"},
      {0, NOTE_CAPTURE_ORDER, 0, "非限定：1手目〔22角成<55〕獲順\n"},
      {0, NOTE_RANGE, 3, "非限定：1手目〔22角成<55〕から3手目まで\n"},
      {1, NOTE_COOK, 0, "余詰：1手目〔33金打〕以下 5手\n"},
      {2, NOTE_COOK, 0, "余詰：1手目〔33金打〕以下\n"},
      {0, NOTE_VARIATION, 0, "変化：1手目〔22角成<55〕以下\n"},
      {0, NOTE_PRE_LAST, 0, "最終手前変化〔22角成<55〕\n"},
      {0, NOTE_LAST, 0, "最終手余詰〔22角成<55〕\n"},
  };
  for (const auto& r : rows) {
    // Emptied for each row, so the note under test is always entry 0.
    init_note_table();
    add_note(r.line, r.kind, 1, r.end);
    char text[NOTE_TEXT_SIZE];
    format_note_text(0, text, sizeof text);
    EXPECT_STREQ(text, r.text);
  }
}

TEST(FormatNoteMove, SquarePieceAndOrigin) {
  reset_piece_state();
  ASSERT_NE(king_alt_name, nullptr);
  // The king has two names. The expected texts are put together from the current tables instead of
  // being spelled out.
  const std::string alt = king_alt_name;
  const std::string ou = piece_cell[PC_OU];
  move capture = step(PC_KI, sq(3, 2), sq(2, 2));
  // Ends on the square where the capture lands, which is what turns 22金 into 22同金 when it is
  // passed as the previous move.
  move before = drop(PC_HI, sq(2, 2));
  move other_side = step(PC_GI, sq(3, 1), sq(2, 2));
  other_side.flags = MV_OTHER_SIDE;
  move king = step(PC_OU, sq(4, 1), sq(3, 1));
  // MV_OTHER_SIDE says that the man belongs to the side not moving; it is printed with a v. The
  // king's name follows the owner, so with side 0 and this flag the defender's name appears, as it
  // does for side 1 without it.
  move other_king = king;
  other_king.flags = MV_OTHER_SIDE;
  struct row {
    move mv;
    const move* previous;
    int side;
    std::string text;
  } rows[] = {
      {drop(PC_HI, sq(1, 3)), nullptr, 0, "13飛打"},
      {capture, &before, 1, "22同金<32"},
      {capture, nullptr, 1, "22金<32"},
      {step(PC_KA, sq(5, 5), sq(2, 2), MV_PROMOTE), nullptr, 0, "22角成<55"},
      {other_side, &before, 0, "22同v銀<31"},
      {king, nullptr, 1, "31" + alt + "<41"},
      {king, nullptr, 0, "31" + ou + "<41"},
      {other_king, nullptr, 0, "31v" + alt + "<41"},
  };
  for (const auto& r : rows) {
    char text[NOTE_MOVE_TEXT_SIZE];
    int n = format_note_move(&r.mv, text, r.previous, r.side);
    EXPECT_EQ(std::string(text), r.text);
    // The result is the text's length in bytes without the terminating null, not its number of
    // characters.
    EXPECT_EQ(n, static_cast<int>(r.text.size()));
  }
}

TEST_F(Extract, PathNodeLookupMarksAndPrefersUnmarked) {
  phase position{};
  position.depth = 2;
  position.board_key = 42;
  // Has to equal the hand key that proven() gives its nodes, or no node would match.
  position.hand_key = 7;
  node* a = proven(2, no_move_template, 42);
  node* other = proven(2, no_move_template, 41);
  node* b = proven(2, no_move_template, 42);
  // The list is a, other, b: two nodes for the wanted position with a different one between them,
  // so the search must go on past a mismatch.
  a->sibling = other;
  other->sibling = b;
  path_node[2] = a;
  cook_count = 0;
  EXPECT_EQ(find_path_node(&position, 0), a);
  EXPECT_TRUE(a->flags & 0x8000);
  // With 0xff the marked node a is passed over in favour of b, which is marked in turn; the two
  // calls together count one cook.
  EXPECT_EQ(find_path_node(&position, 0xff), b);
  EXPECT_EQ(cook_count, 1);
  EXPECT_TRUE(b->flags & 0x8000);
  // Every match marked: the last one, unmarked again, and no cook counted.
  EXPECT_EQ(find_path_node(&position, 0xff), b);
  EXPECT_EQ(cook_count, 1);
  EXPECT_FALSE(b->flags & 0x8000);
  position.board_key = 43;
  EXPECT_EQ(find_path_node(&position, 0), nullptr);
}

}  // namespace
}  // namespace tovu
