/*
 * Builds short synthetic lines of positions by hand and checks what the repetition and loop tests
 * answer for a child about to join them. The fixture points the global path arrays at its own
 * records, so a test lays down earlier plies with set_line or put, makes the child apart from
 * them, and calls the check while the child is still off the line. Calling enter then puts it on
 * the line for deeper plies. The repetition tests depend on rep_limit and the check bits, the loop
 * test on what is registered in the defender's table.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/line.h"
#include "core/node.h"
#include "core/position.h"
#include "core/rule_words.h"
#include "moves/legality.h"
#include "search/dfpn_loop.h"
#include "search/node_hash.h"
#include "search/pool.h"

namespace tovu {
namespace {

constexpr std::uint64_t KEY_X = 0x1234567800000011ULL;
constexpr std::uint64_t KEY_Y = 0x0badcafe00000022ULL;
constexpr std::uint64_t KEY_Z = 0x0fedcba900000033ULL;
constexpr std::uint32_t HAND_X = 0x00005a5a;
constexpr int PLIES = 16;
constexpr int OFF = 0x7fffffff;

// One ply of a synthetic current line.
struct line_ply {
  std::uint64_t board_key;
  std::uint32_t hand_key;
  std::uint16_t rep;
  bool check;
};

// Holds the line as phases and nodes indexed by ply, with child records in separate arrays so that
// a check cannot find the child itself on the line.
class LineTest : public testing::Test {
 protected:
  void SetUp() override {
    reset_pools();
    saved_limit = rep_limit;
    std::memset(phases, 0, sizeof phases);
    std::memset(nodes, 0, sizeof nodes);
    for (int k = 0; k < PLIES; ++k) {
      line_phases[k] = nullptr;
      line_nodes[k] = nullptr;
    }
    path_phase = line_phases;
    path_node = line_nodes;
    path_size = PLIES;
  }
  void TearDown() override {
    reset_pools();
    // The globals point into this fixture object, so they are cleared before it is destroyed.
    path_phase = nullptr;
    path_node = nullptr;
    path_size = 0;
    rep_limit = saved_limit;
  }

  // Puts plies 0.. of the line in place, with the check bit of `mask` where asked.
  void set_line(const std::vector<line_ply>& plies, int mask) {
    for (std::size_t k = 0; k < plies.size(); ++k) put(static_cast<int>(k), plies[k], mask);
  }
  void put(int k, const line_ply& s, int mask) {
    phase& p = phases[k];
    p.board_key = s.board_key;
    p.hand_key = s.hand_key;
    p.depth = static_cast<std::uint16_t>(k);
    p.check_state = s.check ? static_cast<std::uint8_t>(mask) : 0;
    node& n = nodes[k];
    n.board_key = s.board_key;
    n.hand_key = s.hand_key;
    n.depth = static_cast<std::uint16_t>(k);
    n.rep = s.rep;
    line_phases[k] = &p;
    line_nodes[k] = &n;
  }
  // A new child at ply d with its own position (not on the line yet).
  node* child(int d, std::uint64_t board_key, std::uint32_t hand_key, bool check, int mask) {
    node& n = children[d];
    n = node{};
    n.PR_NO = n.DP_NO = 1;
    n.steps = 0xffff;
    n.board_key = board_key;
    n.hand_key = hand_key;
    n.depth = static_cast<std::uint16_t>(d);
    phase& p = child_phases[d];
    p = phase{};
    p.board_key = board_key;
    p.hand_key = hand_key;
    p.depth = static_cast<std::uint16_t>(d);
    p.check_state = check ? static_cast<std::uint8_t>(mask) : 0;
    return &n;
  }
  // The child takes its place on the line, as the search does before going down.
  void enter(int d) {
    // Copying the child carries along the rep that the check has just stored in it, so the next
    // occurrence counts on from there.
    nodes[d] = children[d];
    phases[d] = child_phases[d];
    line_nodes[d] = &nodes[d];
    line_phases[d] = &phases[d];
  }

  phase phases[PLIES];
  node nodes[PLIES];
  phase child_phases[PLIES];
  node children[PLIES];
  phase* line_phases[PLIES];
  node* line_nodes[PLIES];
  std::int32_t saved_limit = 0;
};

using PathRepetition = LineTest;

// X recurs every second ply; the second and third occurrence count up, the fourth is at the
// limit and tells a perpetual check from a plain repetition by the stretch back to the
// nearest occurrence only.
TEST_F(PathRepetition, CountsFromTheNearestOccurrenceAndJudgesTheStretch) {
  // With rep_limit 2, X stands at ply 0 with rep 0, and the children at plies 2, 4 and 6 get rep
  // 1, 2 and 3. The first two answer 0. At ply 6 the nearest occurrence, ply 4, already has rep 2,
  // so a verdict is due: -1 if that ply and the child are both in check, -2 if either is not.
  // Plies 2 and 5 have no say in it.
  struct test_case {
    const char* name;
    int unchecked_ply;    // a line position without the check bit (-1 none)
    bool child_checked;
    int fourth;           // answer for the fourth occurrence
  } cases[] = {
      {"all checks", -1, true, -1},
      {"stretch broken at the nearest occurrence", 4, true, -2},
      {"child itself not in check", -1, false, -2},
      {"unchecked position beyond the nearest occurrence", 2, true, -1},
      {"unchecked odd ply is not looked at", 5, true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_pools();
    rep_limit = 2;
    const int mask = CS_YO_CHECKED;
    set_line({{KEY_X, HAND_X, 0, true}, {KEY_Y, 0, 0, true}}, mask);
    for (int d = 2; d <= 6; d += 2) {
      if (d > 2) put(d - 1, {KEY_Y, 0, 0, d - 1 != c.unchecked_ply}, mask);
      const bool checked = d < 6 || c.child_checked;
      node* n = child(d, KEY_X, HAND_X, checked, mask);
      const int answer = path_repetition_check(n, &child_phases[d], mask);
      EXPECT_EQ(n->rep, d / 2) << "occurrence " << d / 2 + 1;
      EXPECT_TRUE(n->flags & NF_LOOP);
      EXPECT_EQ(answer, d == 6 ? c.fourth : 0) << "occurrence " << d / 2 + 1;
      enter(d);
      // Cleared after the check at this ply, so the child itself was judged as checked and the
      // missing bit is seen from deeper plies alone.
      if (d == c.unchecked_ply) phases[d].check_state = 0;
    }
  }
}

TEST_F(PathRepetition, OnlyAnEqualBoardAndHandIsARepetition) {
  rep_limit = 2;
  const int mask = CS_HI_CHECKED;
  // Ply 0 matches the child's board but not its hand, ply 2 its hand but not its board. Their rep
  // of 5 is over the limit, so a match on half the key would show in both the answer and the
  // count.
  set_line({{KEY_X, HAND_X + 1, 5, true}, {KEY_Y, 0, 0, true}, {KEY_Z, HAND_X, 5, true}, {KEY_Y, 0, 0, true}},
           mask);
  node* n = child(4, KEY_X, HAND_X, true, mask);
  EXPECT_EQ(path_repetition_check(n, &child_phases[4], mask), 0);
  EXPECT_EQ(n->rep, 0);
  EXPECT_FALSE(n->flags & NF_LOOP);
}

TEST_F(PathRepetition, LargestLimitSwitchesBothTestsOff) {
  rep_limit = OFF;
  const int mask = CS_YO_CHECKED;
  set_line({{KEY_X, HAND_X, 9, true}, {KEY_Y, 0, 0, true}, {KEY_X, HAND_X, 9, true}, {KEY_Y, 0, 0, true}}, mask);
  node* n = child(4, KEY_X, HAND_X, true, mask);
  EXPECT_EQ(path_repetition_check(n, &child_phases[4], mask), 0);
  EXPECT_EQ(n->rep, 0);
  EXPECT_FALSE(n->flags & NF_LOOP);
  EXPECT_EQ(phase_repetition_check(&child_phases[4], mask), 0);

  rep_limit = 0;  // the same line with the tests on: both answer
  EXPECT_EQ(path_repetition_check(n, &child_phases[4], mask), -1);
  EXPECT_EQ(phase_repetition_check(&child_phases[4], mask), -1);
}

using PhaseRepetition = LineTest;

TEST_F(PhaseRepetition, RepeatsAPositionAtTheLimitWithinTheChecks) {
  // Here the counts on the line are given, not built up. The walk goes back two plies at a time:
  // the unchecked Y plies do not stop it, but an unchecked Z at ply 2 does, before X at ply 0 is
  // reached. An occurrence with rep 1 is passed by, while one with rep 2 meets the limit and
  // answers -1.
  struct test_case {
    const char* name;
    std::vector<line_ply> line;
    int depth;
    int expected;
  } cases[] = {
      {"nearest occurrence at the limit",
       {{KEY_X, HAND_X, 1, true}, {KEY_Y, 0, 0, false}, {KEY_X, HAND_X, 2, true}, {KEY_Y, 0, 0, false}}, 4, -1},
      {"nearest occurrence under the limit, an earlier one at it",
       {{KEY_X, HAND_X, 2, true}, {KEY_Y, 0, 0, false}, {KEY_X, HAND_X, 1, true}, {KEY_Y, 0, 0, false}}, 4, -1},
      {"every occurrence under the limit",
       {{KEY_X, HAND_X, 1, true}, {KEY_Y, 0, 0, false}, {KEY_X, HAND_X, 1, true}, {KEY_Y, 0, 0, false}}, 4, 0},
      {"other positions in between are passed",
       {{KEY_X, HAND_X, 2, true}, {KEY_Y, 0, 0, false}, {KEY_Z, HAND_X, 0, true}, {KEY_Y, 0, 0, false}}, 4, -1},
      {"a position without check breaks the stretch",
       {{KEY_X, HAND_X, 2, true}, {KEY_Y, 0, 0, false}, {KEY_Z, HAND_X, 0, false}, {KEY_Y, 0, 0, false}}, 4, 0},
      {"another hand is another position",
       {{KEY_X, HAND_X + 1, 2, true}, {KEY_Y, 0, 0, false}, {KEY_Z, HAND_X, 0, true}, {KEY_Y, 0, 0, false}}, 4, 0},
      {"depth below two", {{KEY_X, HAND_X, 2, true}}, 1, 0},
  };
  rep_limit = 2;
  const int mask = CS_YO_CHECKED;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k = 0; k < PLIES; ++k) line_phases[k] = nullptr, line_nodes[k] = nullptr;
    set_line(c.line, mask);
    child(c.depth, KEY_X, HAND_X, true, mask);
    EXPECT_EQ(phase_repetition_check(&child_phases[c.depth], mask), c.expected);
  }
}

using LoopCheck = LineTest;

// The child at ply 7 has the defender to move; the line's positions at plies 5, 3, 1 have
// the same side to move. The defender table decides how far back the line is walked.
TEST_F(LoopCheck, FindsTheLineOnlyDownToTheShallowestTableEntry) {
  // Entries above ply 7 with the child's keys set how far back the walk goes. In the second case
  // the shallowest of 1 and 5 is 1, so plies 5, 3 and 1 are tried and the match at 1 is found. In
  // the fifth the walk ends at 3 and the match at ply 1 is missed.
  struct table_entry {
    int depth;
    std::uint32_t hand_key;
  };
  struct test_case {
    const char* name;
    int line_ply;  // the ply of the line that holds the child's position
    std::vector<table_entry> entries;
    int expected;
  } cases[] = {
      {"four plies up, registered there", 3, {{3, HAND_X}}, -1},
      {"six plies up, a shallower entry than needed", 1, {{1, HAND_X}, {5, HAND_X}}, -1},
      {"on the line but not in the table", 3, {}, 0},
      {"table entry with another hand", 3, {{3, HAND_X + 1}}, 0},
      {"not walked below the shallowest entry", 1, {{3, HAND_X}}, 0},
      {"entries at the child's ply or deeper do not count", 3, {{7, HAND_X}, {9, HAND_X}}, 0},
      {"in the table but not on the line", -1, {{1, HAND_X}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_pools();
    std::vector<line_ply> line;
    // Adding k gives the other plies distinct keys, so the child's position occurs at line_ply and
    // nowhere else; -1 leaves it out.
    for (int k = 0; k < 7; ++k) line.push_back({k == c.line_ply ? KEY_X : KEY_Y + k, HAND_X, 0, false});
    set_line(line, 0);
    node entries[4] = {};
    int i = 0;
    for (const auto& e : c.entries) {
      entries[i].board_key = KEY_X;
      entries[i].hand_key = e.hand_key;
      entries[i].depth = static_cast<std::uint16_t>(e.depth);
      entries[i].PR_NO = entries[i].DP_NO = 1;
      yo_node_hash_register(&entries[i]);
      ++i;
    }
    node* n = child(7, KEY_X, HAND_X, false, 0);
    EXPECT_EQ(dfpn_loop_check(n), c.expected);
    // The registered records are locals of this iteration, so the pools are reset before they go
    // out of scope.
    reset_pools();
  }
}

}  // namespace
}  // namespace tovu
