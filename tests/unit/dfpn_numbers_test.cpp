/*
 * Checks the number arithmetic of the search and the square sets used to order moves, on records
 * built by hand. In the first part a family links plain nodes into a parent with a child list; the
 * functions walk that list and leave their results in the parent, a return value, an output
 * argument or the per-ply threshold arrays. In the second part SetUp builds the attack tables, and
 * a setup call then turns a position into global attack sets and king zones, which the class
 * lookups read. Both parts run on global rule state, which the fixtures reset around each test.
 */
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/node.h"
#include "core/position.h"
#include "core/rule_words.h"
#include "moves/rule_hooks.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"
#include "search/dfpn_numbers.h"

namespace tovu {
namespace {

constexpr std::uint32_t INF = INFINITE;

// Flags default to none and steps to unknown, so a case spells out the two numbers and what it is
// about. Two zeros make an empty child, {0, INF} a proven one and {INF, 0} a disproven one.
struct kid {
  std::uint32_t pn;
  std::uint32_t dn;
  std::uint16_t flags = 0;
  std::uint16_t steps = STEPS_UNKNOWN;
  std::uint8_t flags2 = 0;
};

// A parent with the given children in list order, on plain records.
struct family {
  node parent{};
  std::vector<node> kids;

  // The vector gets its final size here, before sibling and next take addresses inside it. In a
  // copy those links would still point at the first object's children, so a family is used where
  // it is built.
  explicit family(const std::vector<kid>& list) : kids(list.size()) {
    parent.PR_NO = parent.DP_NO = 1;
    parent.steps = STEPS_UNKNOWN;
    for (std::size_t i = 0; i < list.size(); ++i) {
      node& c = kids[i];
      c = node{};
      c.PR_NO = list[i].pn;
      c.DP_NO = list[i].dn;
      c.flags = list[i].flags;
      c.steps = list[i].steps;
      c.mv.flags2 = list[i].flags2;
      c.sibling = i + 1 < list.size() ? &kids[i + 1] : nullptr;
    }
    parent.next = list.empty() ? nullptr : &kids[0];
  }
  int index_of(const node* c) const {
    for (std::size_t i = 0; i < kids.size(); ++i)
      if (&kids[i] == c) return static_cast<int>(i);
    return -1;
  }
};

class DfpnNumbers : public testing::Test {
 protected:
  void SetUp() override { reset_rule_state(); }
  void TearDown() override {
    free_thresholds();
    reset_rule_state();
  }
};

// Sums and minima are symmetric in the two numbers: each case runs on the proof numbers
// and, with the numbers exchanged, on the disproof numbers.
struct sum_case {
  const char* name;
  std::vector<kid> kids;  // pn is the number summed; dn the other one
  std::uint32_t sum;
  std::uint32_t min;
};

std::vector<kid> exchanged(std::vector<kid> list) {
  for (kid& k : list) std::swap(k.pn, k.dn);
  return list;
}

TEST_F(DfpnNumbers, LimitedSumsAndMinima) {
  // The limit on a sum is 10000000: 9999998 + 2 reaches it and stays, while 2 + 9999999 passes it
  // and falls back to the largest child, 9999999. Shared children enter the sum once, by their
  // largest: 4 and 6 shared plus a plain 3 give 6 + 3 = 9. The minimum ignores sharing and skips
  // empty children, but a settled child's 0 counts. An infinite child makes the sum infinite.
  const sum_case cases[] = {
      {"no children", {}, 0, INF},
      {"plain", {{3, 1}, {4, 1}}, 7, 3},
      {"total at the limit stays", {{9999998, 1}, {2, 1}}, 10000000, 2},
      {"total above the limit gives the largest", {{2, 1}, {9999999, 1}}, 9999999, 2},
      {"shared count once by their largest", {{4, 1, NF_SHARED}, {6, 1, NF_SHARED}, {3, 1}}, 9, 3},
      {"largest shared above the limit", {{9000000, 1, NF_SHARED}, {2000000, 1}, {5, 1, NF_SHARED}}, 9000000, 5},
      {"largest plain above the limit", {{2000000, 1, NF_SHARED}, {9000000, 1}}, 9000000, 2000000},
      {"an infinite child", {{3, 1}, {INF, 0}, {2, 1}}, INF, 2},
      {"an infinite shared child", {{3, 1}, {INF, 0, NF_SHARED}}, INF, 3},
      {"empty children are skipped by the minimum", {{0, 0}, {5, 1}, {0, 0, NF_LOOP}}, 5, 5},
      {"only empty children", {{0, 0}, {0, 0}}, 0, INF},
      {"a settled child is the minimum", {{4, 1}, {0, INF}}, 4, 0},
      {"large numbers do not wrap",
       {{INF - 1, 1}, {INF - 1, 1}, {INF - 1, 1}, {INF - 1, 1}, {16, 1}}, INF - 1, 16},
  };
  for (const sum_case& c : cases) {
    SCOPED_TRACE(c.name);
    family pf(c.kids);
    EXPECT_EQ(sum_pn_children(&pf.parent), c.sum);
    EXPECT_EQ(min_pn_children(&pf.parent), c.min);
    family df(exchanged(c.kids));
    EXPECT_EQ(sum_dn_children(&df.parent), c.sum);
    EXPECT_EQ(min_dn_children(&df.parent), c.min);
  }
}

TEST_F(DfpnNumbers, AggregationAtOrAndAndNodes) {
  // An OR node takes the least proof number and the sum of the disproof numbers, an AND node the
  // reverse. The open case gives 2 and 3 + 1 = 4 at OR, then 2 + 4 = 6 and 1 at AND. With no
  // usable child the OR node comes out disproven and the AND node proven.
  struct agg_case {
    const char* name;
    std::vector<kid> kids;
    std::uint32_t or_pn, or_dn, and_pn, and_dn;
  } cases[] = {
      {"no children", {}, INF, 0, 0, INF},
      {"all empty", {{0, 0}, {0, 0, NF_DEAD}}, INF, 0, 0, INF},
      {"one proven", {{2, 3}, {0, INF}}, 0, INF, 2, 3},
      {"one disproven", {{2, 3}, {INF, 0}}, 2, 3, INF, 0},
      {"open", {{2, 3}, {4, 1}, {0, 0}}, 2, 4, 6, 1},
  };
  for (const agg_case& c : cases) {
    SCOPED_TRACE(c.name);
    family f(c.kids);
    aggregate_or_node(&f.parent);
    EXPECT_EQ(f.parent.PR_NO, c.or_pn);
    EXPECT_EQ(f.parent.DP_NO, c.or_dn);
    aggregate_and_node(&f.parent);
    EXPECT_EQ(f.parent.PR_NO, c.and_pn);
    EXPECT_EQ(f.parent.DP_NO, c.and_dn);
  }
}

struct select_case {
  const char* name;
  std::vector<kid> kids;  // pn is the number minimised
  int chosen;             // index, -1 for none
  std::uint32_t second;
};

// Among equal least numbers a later child wins if its other number is larger than that of the
// first one found. With others 2, 7 and 5, index 1 beats index 0 and index 2 then wins as well,
// since 5 is compared with 2 and not with 7. A tie also makes second equal to the least. The scan
// ends at a settled child, so the 1 listed after it changes neither the choice nor second, which
// stays 3.
const select_case select_cases[] = {
    {"least first", {{2, 1}, {4, 1}, {6, 1}}, 0, 4},
    {"least in the middle", {{4, 1}, {2, 3}, {6, 1}}, 1, 4},
    {"a tie makes second the least", {{5, 1}, {5, 1}}, 0, 5},
    {"tie goes to a larger other number", {{3, 2}, {3, 7}}, 1, 3},
    {"tie value stays that of the first", {{3, 2}, {3, 7}, {3, 5}}, 2, 3},
    {"tie with a smaller other number", {{3, 5}, {3, 2}}, 0, 3},
    {"new least after a tie", {{3, 1}, {3, 1}, {1, 1}}, 2, 3},
    {"empty children skipped", {{0, 0}, {2, 1}, {0, 0, NF_LOOP}}, 1, INF},
    {"only empty children", {{0, 0}, {0, 0}}, -1, INF},
    {"no children", {}, -1, INF},
    {"stops at a settled child", {{3, 1}, {0, INF}, {1, 1}}, 1, 3},
};

TEST_F(DfpnNumbers, SelectionByLeastNumber) {
  for (const select_case& c : select_cases) {
    SCOPED_TRACE(c.name);
    // No case expects this value, so a selection that leaves second unwritten shows up.
    std::uint32_t second = 12345;
    family pf(c.kids);
    EXPECT_EQ(pf.index_of(select_child_min_pn(&pf.parent, second)), c.chosen);
    EXPECT_EQ(second, c.second);
    family df(exchanged(c.kids));
    second = 12345;
    EXPECT_EQ(df.index_of(select_child_min_dn(&df.parent, second)), c.chosen);
    EXPECT_EQ(second, c.second);
    family dv(exchanged(c.kids));
    second = 12345;
    EXPECT_EQ(dv.index_of(select_child_min_dn_devil(&dv.parent, second)), c.chosen);
    EXPECT_EQ(second, c.second);
  }
}

TEST_F(DfpnNumbers, DevilSelectionSkipsExcludedChildren) {
  // Disproof numbers 1 (excluded), 3, 2 (excluded), 4.
  family f({{1, 1, NF_EXCLUDED}, {1, 3}, {1, 2, NF_EXCLUDED}, {1, 4}});
  std::uint32_t second = 0;
  EXPECT_EQ(f.index_of(select_child_min_dn_devil(&f.parent, second)), 1);
  EXPECT_EQ(second, 4u);
  EXPECT_EQ(f.index_of(select_child_min_dn(&f.parent, second)), 0);
  EXPECT_EQ(second, 2u);
}

TEST_F(DfpnNumbers, ChildThresholds) {
  alloc_thresholds(4);
  // At an OR node the child's proof threshold is the smaller of the ply's own and second + 1, so
  // min(100, 5 + 1) = 6. Its disproof threshold replaces the parent's number by the child's, 10 -
  // 4 + 2 = 8, cut at INF. An AND node exchanges the roles: 20 - 9 + 4 = 15 and min(30, 2 + 1) =
  // 3. With growth 4 the margin over second is a quarter of it, 40 + 10 = 50, and a second of 5
  // still gives 6.
  struct thr_case {
    const char* name;
    bool or_node;
    std::uint32_t growth;
    std::uint32_t pn_t, dn_t;       // thresholds of ply 1
    kid parent, child;
    std::uint32_t second;
    std::uint32_t pn_next, dn_next;  // thresholds of ply 2
  } cases[] = {
      {"OR: bounded by the second", true, 0, 100, 10, {5, 4}, {5, 2}, 5, 6, 8},
      {"OR: bounded by its own threshold", true, 0, 3, 10, {2, 4}, {2, 2}, 5, 3, 8},
      {"OR: infinite stays infinite", true, 0, INF, INF, {2, 4}, {2, 4}, INF, INF, INF},
      {"OR: sum threshold cut", true, 0, INF, INF, {2, 4}, {2, 9}, 7, 8, INF},
      {"AND: bounded by the second", false, 0, 20, 30, {9, 2}, {4, 2}, 2, 15, 3},
      {"AND: bounded by its own threshold", false, 0, 20, 2, {9, 1}, {4, 1}, 6, 15, 2},
      {"AND: infinite stays infinite", false, 0, INF, INF, {9, 1}, {9, 1}, INF, INF, INF},
      {"OR, growing: a quarter past the second", true, 4, 100, 10, {5, 4}, {5, 2}, 40, 50, 8},
      {"OR, growing: a small second passed by 1", true, 4, 100, 10, {5, 4}, {5, 2}, 5, 6, 8},
      {"OR, growing: still bounded by its own threshold", true, 4, 45, 10, {5, 4}, {5, 2}, 40, 45, 8},
      {"OR, growing: infinite stays infinite", true, 4, INF, INF, {2, 4}, {2, 4}, INF, INF, INF},
      {"AND, growing: a quarter past the second", false, 4, 20, 100, {9, 2}, {4, 2}, 40, 15, 50},
      {"AND, growing: infinite stays infinite", false, 4, INF, INF, {9, 1}, {9, 1}, INF, INF, INF},
  };
  for (const thr_case& c : cases) {
    SCOPED_TRACE(c.name);
    family f({c.child});
    f.parent.PR_NO = c.parent.pn;
    f.parent.DP_NO = c.parent.dn;
    pn_thresh[1] = c.pn_t;
    dn_thresh[1] = c.dn_t;
    {
      // The growth holds for this block alone; the check after it needs the scope's end to have
      // put back 0.
      const threshold_growth_scope growth(c.growth);
      if (c.or_node)
        set_or_child_thresholds(1, &f.parent, &f.kids[0], c.second);
      else
        set_and_child_thresholds(1, &f.parent, &f.kids[0], c.second);
    }
    EXPECT_EQ(threshold_growth, 0u);
    EXPECT_EQ(pn_thresh[2], c.pn_next);
    EXPECT_EQ(dn_thresh[2], c.dn_next);
  }
}

TEST_F(DfpnNumbers, SearchedWhileBelowBothThresholds) {
  alloc_thresholds(2);
  pn_thresh[1] = 5;
  dn_thresh[1] = 3;
  node n{};
  n.PR_NO = 4, n.DP_NO = 2;
  EXPECT_TRUE(below_thresholds(1, &n));
  n.PR_NO = 5;
  EXPECT_FALSE(below_thresholds(1, &n));
  n.PR_NO = 4, n.DP_NO = 3;
  EXPECT_FALSE(below_thresholds(1, &n));
}

TEST_F(DfpnNumbers, ThresholdsAreZeroFilledAndResized) {
  alloc_thresholds(3);
  pn_thresh[2] = 7;
  // Allocates again with no free in between; the 7 stored at ply 2 must not carry over.
  alloc_thresholds(5);
  EXPECT_EQ(thresh_size, 5);
  for (int d = 0; d < 5; ++d) EXPECT_EQ(pn_thresh[d] | dn_thresh[d], 0u);
}

using DfpnNumbersDeathTest = DfpnNumbers;

TEST_F(DfpnNumbersDeathTest, ThresholdBeyondTheLastPlyFailsTheCheck) {
  alloc_thresholds(3);
  family f({{1, 1}});
  // The call runs in a child process, which has to exit with code 255 and print the failed
  // condition. With three entries the last valid ply is 2, so thresholds for a child of ply 2
  // would land at index 3. below_thresholds looks at its own ply, hence the 3 passed to it further
  // down.
  EXPECT_EXIT(set_or_child_thresholds(2, &f.parent, &f.kids[0], 1), testing::ExitedWithCode(255),
              "d \\+ 1 < thresh_size");
  EXPECT_EXIT(set_and_child_thresholds(2, &f.parent, &f.kids[0], 1), testing::ExitedWithCode(255),
              "d \\+ 1 < thresh_size");
  EXPECT_EXIT(below_thresholds(3, &f.parent), testing::ExitedWithCode(255), "d < thresh_size");
}

TEST_F(DfpnNumbers, StepsOfSettledChildren) {
  constexpr std::uint16_t U = STEPS_UNKNOWN;
  length = 11;
  // With no qualifying child the least proven steps fall back to length, 11 here, and the other
  // three results to unknown. The same 11 caps that minimum, so a lone proven child with 13 steps
  // gives 13 as maximum and 11 as minimum. Open and empty children are passed over even when their
  // steps are fewer.
  struct steps_case {
    const char* name;
    std::vector<kid> kids;
    std::uint16_t max_proven, min_proven, max_disproven, min_disproven;
  } cases[] = {
      {"no children", {}, U, 11, U, U},
      {"mixed",
       {{0, INF, 0, 3}, {INF, 0, 0, 8}, {0, INF, 0, 7}, {INF, 0, 0, 2}, {2, 2, 0, 1}, {0, 0, 0, 0}},
       7, 3, 8, 2},
      {"unknown steps are ignored", {{0, INF, 0, U}, {INF, 0, 0, U}, {0, INF, 0, 4}}, 4, 4, U, U},
      {"only unknown", {{0, INF, 0, U}, {INF, 0, 0, U}}, U, 11, U, U},
      {"proven beyond the length", {{0, INF, 0, 13}}, 13, 11, U, U},
      {"zero steps", {{0, INF, 0, 0}, {INF, 0, 0, 0}}, 0, 0, 0, 0},
  };
  for (const steps_case& c : cases) {
    SCOPED_TRACE(c.name);
    family f(c.kids);
    EXPECT_EQ(max_steps_proven(&f.parent), c.max_proven);
    EXPECT_EQ(min_steps_proven(&f.parent), c.min_proven);
    EXPECT_EQ(max_steps_disproven(&f.parent), c.max_disproven);
    EXPECT_EQ(min_steps_disproven(&f.parent), c.min_disproven);
  }
}

TEST_F(DfpnNumbers, SortByPriorityIsStable) {
  // Equal keys keep their list order in both directions: 1, 3, 3, 2 sorted descending gives
  // indexes 1, 2, 3, 0. Bits 6 and 7 are not part of the key, so 0x41 counts as 1 and goes before
  // 0x83, which counts as 3.
  struct sort_case {
    const char* name;
    std::uint64_t conds;
    std::vector<std::uint8_t> flags2;
    std::vector<int> order;  // indexes in the generated list
  } cases[] = {
      {"no children", 0, {}, {}},
      {"one child", 0, {5}, {0}},
      {"ascending", 0, {5, 1, 3, 1, 2}, {1, 3, 4, 2, 0}},
      {"already sorted", 0, {1, 2, 2, 9}, {0, 1, 2, 3}},
      {"reversed", 0, {9, 7, 4, 1}, {3, 2, 1, 0}},
      {"high bits do not count", 0, {0x83, 0x41, 0x23}, {1, 0, 2}},
      {"descending under Maxi", COND_MX, {1, 3, 3, 2}, {1, 2, 3, 0}},
      {"descending under Mini", COND_MN, {1, 3, 3, 2}, {1, 2, 3, 0}},
      {"descending, equal first", COND_MX, {2, 2, 5, 2}, {2, 0, 1, 3}},
  };
  for (const sort_case& c : cases) {
    SCOPED_TRACE(c.name);
    cond_bits = c.conds;
    std::vector<kid> list;
    for (std::uint8_t f2 : c.flags2) list.push_back({1, 1, 0, STEPS_UNKNOWN, f2});
    family f(list);
    sort_children_by_priority(&f.parent);
    std::vector<int> got;
    // The size bound stops one child past the expected count, so a list linked into a ring fails
    // the comparison instead of looping forever.
    for (const node* n = f.parent.next; n && got.size() <= c.flags2.size(); n = n->sibling)
      got.push_back(f.index_of(n));
    EXPECT_EQ(got, c.order);
    for (std::size_t i = 0; i < c.flags2.size(); ++i) EXPECT_EQ(f.kids[i].mv.flags2, c.flags2[i]);
  }
}

// Squares written as file * 10 + rank.
int at(int fr) { return (fr / 10 - 1) * 9 + (fr % 10 - 1); }

int count(const square_set& s) { return std::popcount(s.lo) + std::popcount(s.hi); }

std::vector<int> squares_of(const square_set& s) {
  std::vector<int> out;
  for (int sq = 0; sq < 81; ++sq)
    if (in_set(s, sq)) out.push_back((sq / 9 + 1) * 10 + sq % 9 + 1);
  return out;
}

class OrderingSets : public testing::Test {
 protected:
  // The rule kind is set after the reset and before the hooks are chosen, and the tables are
  // cleared before the build, which ORs into them.
  void SetUp() override {
    reset_piece_state();
    reset_rule_state();
    rule_kind = RK_DIRECT;
    set_rule_hooks();
    clear_ordering_bitboards();
    build_ordering_bitboards();
  }
  void TearDown() override {
    clear_ordering_bitboards();
    reset_piece_state();
    reset_rule_state();
  }
  // A king has to be given twice: among the men for its board byte, and as a king square. Passing
  // 0 for the king square means that side has no king.
  static phase position_of(std::vector<std::pair<int, int>> men, int hi_king, int yo_king) {
    phase p{};
    p.mv = no_move_template;
    for (auto [fr, byte] : men) p.board[at(fr)] = static_cast<std::uint8_t>(byte);
    p.hi_king = static_cast<std::uint8_t>(hi_king ? at(hi_king) : NOP);
    p.yo_king = static_cast<std::uint8_t>(yo_king ? at(yo_king) : NOP);
    return p;
  }
};

TEST_F(OrderingSets, AttackTablesOnAnEmptyBoard) {
  // HI's men advance toward rank 1 and YO's toward rank 9, so the same piece on 55 reaches 54 or
  // 56. With nothing in the way the rook has 8 + 8 = 16 squares.
  EXPECT_EQ(squares_of(hi_attack_table[PC_FU][at(55)]), std::vector<int>{54});
  EXPECT_EQ(squares_of(yo_attack_table[PC_FU][at(55)]), std::vector<int>{56});
  EXPECT_EQ(squares_of(hi_attack_table[PC_KE][at(55)]), (std::vector<int>{43, 63}));
  EXPECT_EQ(squares_of(yo_attack_table[PC_KY][at(13)]), (std::vector<int>{14, 15, 16, 17, 18, 19}));
  EXPECT_EQ(count(hi_attack_table[PC_HI][at(55)]), 16);
  EXPECT_EQ(count(yo_attack_table[PC_KA][at(11)]), 8);
  // Leaps and rides together.
  EXPECT_EQ(count(hi_attack_table[PC_RY][at(55)]), 20);
  EXPECT_EQ(squares_of(yo_attack_table[PC_OU][at(51)]), (std::vector<int>{41, 42, 52, 61, 62}));
  EXPECT_EQ(count(hi_attack_table[PC_OU][at(99)]), 3);
  // Building again changes nothing: entries are only ORed.
  square_set before = hi_attack_table[PC_HI][at(55)];
  build_ordering_bitboards();
  EXPECT_EQ(std::memcmp(&before, &hi_attack_table[PC_HI][at(55)], sizeof before), 0);
}

TEST_F(OrderingSets, SquareClassesOfAPosition) {
  // Defender king 51 and gold 72, attacker rook 28 and king 99.
  phase p = position_of({{51, PC_OU | B_YO}, {72, PC_KI | B_YO}, {28, PC_HI | B_HI}, {99, PC_OU | B_HI}}, 99, 51);
  setup_ordering_bitboards(&p);
  // A class adds 1 for a square next to the side's king and 2 for one attacked by its other men; o
  // is the defender's class, m the attacker's. 62 touches the king on 51 and is covered by the
  // gold on 72, giving 1 + 2 = 3.
  struct class_case {
    int fr;
    int o, m;
  } cases[] = {
      {62, 3, 0},  // next to the defender king and covered by the gold
      {61, 1, 0},  // next to the king only
      {41, 1, 0},  // the kings' own moves do not count as attacks
      {51, 0, 0},  // a king's square is not next to itself
      {73, 2, 0},  // files 7 to 9 from the same sets
      {83, 2, 0},  {71, 2, 0},  {24, 0, 2},  {78, 0, 2},
      {88, 0, 3},  // on the rook's rank and next to the attacker king
      {89, 0, 1},  {99, 0, 0},  {55, 0, 0},
  };
  for (const class_case& c : cases) {
    SCOPED_TRACE(c.fr);
    EXPECT_EQ(dfpn_square_class(at(c.fr)), c.o);
    EXPECT_EQ(dfpn_hi_square_class(at(c.fr)), c.m);
  }

  // Without kings the zones are empty; a neutral man attacks for both sides.
  phase q = position_of({{55, PC_FU | B_HI | B_YO}}, 0, 0);
  setup_ordering_bitboards(&q);
  EXPECT_EQ(squares_of(hi_attack_set), std::vector<int>{54});
  EXPECT_EQ(squares_of(yo_attack_set), std::vector<int>{56});
  EXPECT_EQ(count(hi_king_zone) + count(yo_king_zone), 0);
}

TEST_F(OrderingSets, AddedAttackClearsTheAttackerSet) {
  phase p = position_of({{51, PC_OU | B_YO}, {72, PC_KI | B_YO}, {28, PC_HI | B_HI}, {99, PC_OU | B_HI}}, 99, 51);
  setup_ordering_bitboards(&p);
  // The silver on 52 covers 41, which touches the king on 51, so that square rises from 1 to 3. On
  // 88 the rook's 2 is gone and the king's 1 is left.
  add_attack_bitboard(at(52), PC_GI, B_YO);
  EXPECT_EQ(count(hi_attack_set), 0);
  EXPECT_EQ(dfpn_square_class(at(53)), 2);  // the silver's
  EXPECT_EQ(dfpn_square_class(at(62)), 3);  // the gold's stays
  EXPECT_EQ(dfpn_square_class(at(41)), 3);
  EXPECT_EQ(dfpn_hi_square_class(at(88)), 1);
  add_attack_bitboard(at(55), PC_FU, B_HI);
  EXPECT_EQ(squares_of(hi_attack_set), std::vector<int>{54});
  EXPECT_EQ(dfpn_square_class(at(53)), 2);
}

// Sets derived from a base position against the full rebuild of the child, where a
// neutral lance takes a neutral gold: both leave, counted for the same sides.
TEST_F(OrderingSets, DerivedSetsOfATwoMenRemoval) {
  const int N = B_HI | B_YO;
  // Take 53 for HI: the lance on 59 reaches it up the file and the gold on 52 steps back to it.
  // Once the lance has taken the gold neither covers it, so both have to be taken off; with the
  // silver on 44 one attacker is left and 53 stays. The third case also changes a square the move
  // does not name. In the drop, from is 0 and the knight on 57 shortens the lance's reach.
  struct derive_case {
    const char* name;
    std::vector<std::pair<int, int>> men;      // the base's, kings 51 and 99 added
    std::vector<std::pair<int, int>> changes;  // the child's squares that differ
    int from, to;
  } cases[] = {
      // 53 was covered by the lance and the gold alone.
      {"square of both leaving men", {{59, PC_KY | N}, {52, PC_KI | N}}, {{59, 0}, {52, PC_KY | N}}, 59, 52},
      {"square kept by a third man",
       {{59, PC_KY | N}, {52, PC_KI | N}, {44, PC_GI | B_HI}},
       {{59, 0}, {52, PC_KY | N}},
       59,
       52},
      {"a man moved elsewhere too",
       {{59, PC_KY | N}, {52, PC_KI | N}},
       {{59, 0}, {52, PC_KY | N}, {28, PC_KI | N}},
       59,
       52},
      {"a drop", {{59, PC_KY | N}, {52, PC_KI | N}}, {{57, PC_KE | B_YO}}, 0, 57},
  };
  for (const derive_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<int, int>> men = c.men;
    men.push_back({51, PC_OU | B_YO});
    men.push_back({99, PC_OU | B_HI});
    phase p = position_of(men, 99, 51);
    phase q = p;
    for (auto [fr, byte] : c.changes) q.board[at(fr)] = static_cast<std::uint8_t>(byte);
    q.mv.from = static_cast<std::uint8_t>(c.from ? at(c.from) : NOP);
    q.mv.to = static_cast<std::uint8_t>(at(c.to));
    setup_ordering_bitboards(&q);
    // Copied out before the derived setup runs, since both setups write the same global sets.
    const std::vector<int> yo = squares_of(yo_attack_set), hi = squares_of(hi_attack_set);
    ordering_base base;
    setup_ordering_base(base, &p);
    setup_ordering_bitboards(base, &q);
    EXPECT_EQ(squares_of(yo_attack_set), yo);
    EXPECT_EQ(squares_of(hi_attack_set), hi);
  }
}

}  // namespace
}  // namespace tovu
