// Differential checks of the generation on real problem positions: the pre-filtered
// checking emitters against every move filtered by check afterwards, the defender's
// no-move tests against its generation, the replies and mates of children made without
// their analysis, and the checks from positions rebuilt without it, against those analysed
// in full; the children's ordering sets derived from their parent's against those rebuilt
// from the whole board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "moves/emit.h"
#include "moves/make_move.h"
#include "moves/rule_hooks.h"
#include "moves/scan.h"
#include "run/arrange.h"
#include "search/dfpn_numbers.h"
#include "search/pool.h"

namespace tovu {
namespace {

std::uint64_t key_of(const move& m) {
  return (std::uint64_t{m.from} << 32) | (std::uint64_t{m.to} << 24) | (std::uint64_t{m.pc} << 16) |
         (std::uint64_t{m.flags} << 8) | m.flags2;
}

// Generates from the node into a scratch node and returns the moves of the children that
// pass `keep`; the children are freed again.
template <typename Keep>
std::vector<std::uint64_t> moves_of(node* ndp, int side, Keep keep) {
  node scratch{};
  scratch.php = ndp->php;
  const std::int16_t nchild = ndp->php->nchild;
  ndp->php->nchild = 0;
  (side == 0 ? slot.hi_gen_moves : slot.yo_gen_moves)(&scratch, ndp->php);
  std::vector<std::uint64_t> out;
  int listed = 0;
  for (node* c = scratch.next; c;) {
    node* next = c->sibling;
    ++listed;
    if (keep(c->php)) out.push_back(key_of(c->php->mv));
    phase_free(c->php);
    c->php = nullptr;
    node_free(c);
    c = next;
  }
  EXPECT_EQ(listed, ndp->php->nchild);
  ndp->php->nchild = nchild;
  std::sort(out.begin(), out.end());
  return out;
}

struct walk_stats {
  int attacker_nodes = 0, defender_nodes = 0, mates = 0, counter_checks = 0, checks = 0, unanalysed = 0,
      unanalysed_mates = 0, unanalysed_entries = 0;
};

// The attacker's checks from its position rebuilt without the analysis, as the directmate
// search enters it after the defender's reply `p->mv` from `parent`, against those from the
// analysed position.
void compare_unanalysed_entry(node* ndp, const phase* parent, const std::vector<std::uint64_t>& checks,
                              walk_stats& st) {
  phase rebuilt{};
  yo_apply_move_record_unanalysed(parent, &ndp->php->mv, &rebuilt);
  node n{};
  n.php = &rebuilt;
  check_mode = 0;
  EXPECT_EQ(moves_of(&n, 0, [](const phase*) { return true; }), checks)
      << "the checks changed from the unanalysed position at depth " << ndp->php->depth;
  ++st.unanalysed_entries;
}

// The mate test on the attacker's checks made without their analysis, as the directmate
// search makes them, against the test on the same checks analysed in full.
void compare_unanalysed_mate_tests(node* ndp, walk_stats& st) {
  auto mates = [](phase* p) { return (p->check_state & CS_YO_CHECKED) && slot.yo_mated(p) == 1; };
  check_mode = 0;
  const std::vector<std::uint64_t> full = moves_of(ndp, 0, mates);
  int unanalysed = 0;
  defer_analysis = 0xff;
  const std::vector<std::uint64_t> lazy = moves_of(ndp, 0, [&](phase* p) {
    if (p->flags & PF_UNANALYSED) ++unanalysed;
    return mates(p);
  });
  defer_analysis = 0;
  EXPECT_EQ(lazy, full) << "the mates changed without the checks' analysis at depth " << ndp->php->depth;
  st.unanalysed += unanalysed;
  st.unanalysed_mates += static_cast<int>(lazy.size());
}

// The defender's replies made with their analysis left out, as the directmate search makes
// them, against those made and analysed in full.
void compare_unanalysed_replies(node* ndp, walk_stats& st) {
  const std::vector<std::uint64_t> full = moves_of(ndp, 1, [](const phase*) { return true; });
  int unanalysed = 0;
  defer_analysis = 0xff;
  const std::vector<std::uint64_t> lazy = moves_of(ndp, 1, [&](const phase* p) {
    if (p->flags & PF_UNANALYSED) ++unanalysed;
    return true;
  });
  defer_analysis = 0;
  EXPECT_EQ(lazy, full) << "the replies changed without their analysis at depth " << ndp->php->depth;
  st.unanalysed += unanalysed;
}

// Walks attacker checks and defender replies to `depth` plies, comparing at every node;
// without `defender_tests` only the attacker's checks are compared.
void walk(node* ndp, int side, int depth, walk_stats& st, bool defender_tests = true,
          const phase* parent = nullptr) {
  auto all = [](const phase*) { return true; };
  std::vector<std::uint64_t> children;
  if (side == 0) {
    ++st.attacker_nodes;
    check_mode = 0;
    children = moves_of(ndp, 0, all);
    check_mode = 0xff;
    auto checking = moves_of(ndp, 0, [](const phase* p) { return (p->check_state & CS_YO_CHECKED) != 0; });
    check_mode = 0;
    EXPECT_EQ(children, checking) << "the pre-filter changed the checks at depth " << ndp->php->depth;
    st.checks += static_cast<int>(checking.size());
    if (lazy_child_analysis) compare_unanalysed_mate_tests(ndp, st);
    if (lazy_child_analysis && parent && parent->hi_king == NOP) compare_unanalysed_entry(ndp, parent, children, st);
  } else if (lazy_child_analysis) {
    compare_unanalysed_replies(ndp, st);
  }
  if (side == 1 && defender_tests) {
    ++st.defender_nodes;
    children = moves_of(ndp, 1, all);
    const bool in_check = (ndp->php->check_state & CS_YO_CHECKED) != 0;
    const int no_move = in_check ? slot.yo_mated(ndp->php) : slot.yo_stalemated(ndp->php);
    EXPECT_EQ(no_move, children.empty() ? 1 : 0) << "no-move test and generation disagree at depth "
                                                  << ndp->php->depth;
    if (children.empty()) ++st.mates;
    // The drops a defender in check is offered are all it may play: every drop, validated,
    // gives the same replies.
    const emitter_fn drop_generator = slot.yo_gen_drops;
    slot.yo_gen_drops = yo_gen_drops;
    EXPECT_EQ(moves_of(ndp, 1, all), children) << "a drop left out at depth " << ndp->php->depth;
    slot.yo_gen_drops = drop_generator;
    // The counter-checking emitters only pre-filter (the search tests the check itself):
    // among their children are exactly the replies that check the attacker.
    auto checks_attacker = [](const phase* p) { return (p->check_state & CS_HI_CHECKED) != 0; };
    const emitter_fn move_emitter = slot.yo_try_move, drop_emitter = slot.yo_try_drop;
    slot.yo_try_move = slot.yo_try_move_checking;
    slot.yo_try_drop = slot.yo_try_drop_checking;
    auto counter = moves_of(ndp, 1, checks_attacker);
    slot.yo_try_move = move_emitter;
    slot.yo_try_drop = drop_emitter;
    auto checking = moves_of(ndp, 1, checks_attacker);
    EXPECT_EQ(counter, checking) << "the counter-check filter changed the replies at depth " << ndp->php->depth;
    st.counter_checks += static_cast<int>(counter.size());
  }
  if (depth <= 1) return;
  // Recurse through real children, a few of them at the deeper plies.
  ndp->php->nchild = 0;
  (side == 0 ? slot.hi_gen_moves : slot.yo_gen_moves)(ndp, ndp->php);
  int taken = 0;
  for (node* c = ndp->next; c;) {
    node* next = c->sibling;
    if (taken++ < (depth > 2 ? 8 : 40)) walk(c, 1 - side, depth - 1, st, defender_tests, ndp->php);
    phase_free(c->php);
    c->php = nullptr;
    node_free(c);
    c = next;
  }
  ndp->next = nullptr;
}

class GenerationDiff : public ::testing::TestWithParam<const char*> {
 protected:
  void TearDown() override {
    check_mode = 0;
    reset_problem_state();
  }
};

TEST_P(GenerationDiff, FilteredChecksAndNoMoveTestsAgreeWithGeneration) {
  reset_problem_state();
  std::string path = std::string(TOVU_TEST_DATA) + "/unit/data/" + GetParam();
  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr) << path;
  ASSERT_EQ(arrange_problem(f), 0);
  std::fclose(f);
  walk_stats st;
  walk(ndp_root, 0, 5, st);
  EXPECT_GT(st.attacker_nodes, 1);
  EXPECT_GT(st.defender_nodes, 10);
  if (std::string(GetParam()) == "both_kings.txt") {
    EXPECT_GT(st.counter_checks, 0);
  } else {
    EXPECT_GT(st.unanalysed, 100);
    EXPECT_GT(st.unanalysed_entries, 10);
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, GenerationDiff,
                         ::testing::Values("zukou_002.txt", "zukou_010.txt", "zukou_050.txt", "both_kings.txt"));

// The same walk under the transformation conditions, where the drop emitters pre-filter
// by the movements a drop borrows or lends, and the defender's drops in check include the
// squares that change the checker's movement.
TEST_F(GenerationDiff, TransformationConditions) {
  const char* both_kings = "59玉44銀35角28飛 +金銀歩, 51玉62銀73香81桂 +飛金歩";
  const char* zukou_002 = "63角47角37香23金28金29龍 +桂歩2, 34と25と26玉14桂17歩19龍";
  const char* zukou_050 = "26銀28桂19龍 +飛角2, 57と47歩33桂35と25香27玉29銀14桂16桂";
  const struct {
    const char* cond;
    const char* position;
  } rows[] = {
      {"安南", both_kings},   {"安南", zukou_050},   {"安北", both_kings},       {"安北", zukou_002},
      {"対面", both_kings},   {"対面", zukou_002},   {"背面", both_kings},       {"背面", zukou_002},
      {"ネコ鮮", both_kings}, {"ネコ鮮", zukou_050}, {"ネコネコ鮮", both_kings}, {"点鏡", both_kings},
      {"点鏡", zukou_050},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.cond) + " " + r.position);
    reset_problem_state();
    std::string text = std::string("「t」\n最善") + r.cond + " " + r.position + " #5\n";
    FILE* f = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(arrange_problem(f), 0);
    std::fclose(f);
    walk_stats st;
    walk(ndp_root, 0, 4, st);
    EXPECT_GT(st.defender_nodes, 10);
  }
}

// The square text of file f and rank r (1..9).
std::string square_text(int f, int r) { return std::to_string(f * 10 + r); }

// A random directmate position: the defender king, lines from it holding a man and a rider
// of the attacker's behind (the lines of the Nightrider too), men around it of both sides,
// now and then a rock or a pit on a line, and a few men in the attacker's hand.
std::string random_problem(std::mt19937& random, const char* condition) {
  static const char* const men[] = {"歩", "香", "桂", "銀", "金", "角", "飛", "と", "馬", "龍", "全",
                                    "NR", "KN", "AM", "ZR", "LR", "金", "銀"};
  static const char* const riders[] = {"香", "角", "飛", "馬", "龍", "NR", "AM", "ZR", "LR"};
  static const char* const hand[] = {"歩", "香", "桂", "銀", "金", "角", "飛", "NR", "KN"};
  static const int dirs[][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1},
                                {1, 2}, {-1, 2}, {2, 1}, {-2, -1}, {1, -2}, {2, -1}, {2, 3}, {-3, 2}};
  bool used[10][10] = {};
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string hi, yo;
  const int kf = 1 + pick(9), kr = 1 + pick(6);
  used[kf][kr] = true;
  yo += square_text(kf, kr) + "玉";
  auto put = [&](int f, int r, const std::string& man, bool attacker) {
    if (f < 1 || f > 9 || r < 1 || r > 9 || used[f][r]) return;
    used[f][r] = true;
    (attacker ? hi : yo) += square_text(f, r) + man;
  };
  const int lines = 1 + pick(3);
  for (int i = 0; i < lines; ++i) {
    const int* d = dirs[pick(16)];
    const int near = 1 + pick(3), far = near + 1 + pick(3);
    const int kind = pick(8);
    const std::string between = kind == 0 ? "岩" : kind == 1 ? "穽" : men[pick(18)];
    put(kf + d[0] * near, kr + d[1] * near, between, kind < 2 || pick(4) != 0);
    put(kf + d[0] * far, kr + d[1] * far, riders[pick(9)], true);
  }
  for (int i = 2 + pick(5); i > 0; --i) put(kf + pick(7) - 3, kr + pick(7) - 3, men[pick(18)], pick(3) != 0);
  std::string held;
  for (int i = pick(4); i > 0; --i) held += hand[pick(9)];
  return "/EF1=NR\n/EF2=KN\n/EF3=AM\n/EF4=ZR\n"
         "/EF5=F*{+1+1R2|-1+1R2|+1-1R2|-1-1R2|+0+1R3|+0-1R3|+1+0R3|-1+0R3}/LR\n"
         "最善" + std::string(condition) + " " + hi + (held.empty() ? "" : " +" + held) + ", " + yo + " + #3\n";
}

// Sets up the problem of `text`, its console output swallowed; false when it does not read.
bool read_quietly(const std::string& text) {
  std::string copy = text;  // read in place
  reset_problem_state();
  FILE* f = fmemopen(copy.data(), copy.size(), "r");
  if (f == nullptr) {
    ADD_FAILURE() << "no stream for " << text;
    return false;
  }
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int rc = arrange_problem(f);
  ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  std::fclose(f);
  return rc == 0;
}

// The exact check pre-filters read a rider's reach on the board without making the move:
// on random positions with fairy leapers and riders (a limited one among them), rocks and
// pits, and discovered lines, under each rule set that installs them, they let through
// every check that full generation finds. The defender's replies made without their
// analysis are those made with it, and the checks made so mate where they mate analysed.
TEST_F(GenerationDiff, ExactCheckFiltersOnRandomPositions) {
  std::mt19937 random(2718);
  for (const char* condition : {"", "取禁", "打歩", "マキシ"}) {
    int positions = 0;
    walk_stats st;
    for (int round = 0; round < 120; ++round) {
      const std::string text = random_problem(random, condition);
      if (!read_quietly(text)) continue;
      ASSERT_EQ(std::string(handler_name(slot.hi_try_move)), "hi_try_move_checking_exact") << text;
      ASSERT_EQ(std::string(handler_name(slot.hi_try_drop)), "hi_try_drop_checking_exact") << text;
      ++positions;
      SCOPED_TRACE(text);
      walk(ndp_root, 0, 3, st, false);
    }
    SCOPED_TRACE(condition);
    EXPECT_GT(positions, 40);
    EXPECT_GT(st.checks, 10 * positions);
    // Without a condition the replies are also made without their analysis.
    if (*condition == '\0') {
      EXPECT_GT(st.unanalysed, 10 * positions);
      EXPECT_GT(st.unanalysed_mates, 10);
      EXPECT_GT(st.unanalysed_entries, positions);
    }
  }
}

struct royal_test_stats {
  int positions = 0, checks = 0, refused_replies = 0;
};
royal_test_stats royal_stats;

// The make-moves that the emitters and the no-move tests call, each followed by the check
// test on the defender's king by the reach tables and by the men's handlers, on two copies
// of the position it left: the same answer, checker and position.
make_move_fn royal_real_make[3];

template <int I>
int make_and_compare_royal_tests(phase* parent, move* m, phase* child) {
  const int rc = royal_real_make[I](parent, m, child);
  if (rc != 0) return rc;
  const bool defender = I != 0;
  const int king = defender ? yo_king_after(parent->yo_king, *m, child) : parent->yo_king;
  phase scanned, looked;
  std::memcpy(&scanned, child, sizeof scanned);
  std::memcpy(&looked, child, sizeof looked);
  int scan_checker = -7, look_checker = -7;
  royal_test_by_reach = false;
  const int scan = attacker_checks_royal(&scanned, king, &scan_checker);
  royal_test_by_reach = true;
  const int look = attacker_checks_royal(&looked, king, &look_checker);
  EXPECT_EQ(look, scan) << "move " << int{m->from} << "-" << int{m->to} << " at depth " << child->depth;
  EXPECT_EQ(look_checker, scan_checker) << "move " << int{m->from} << "-" << int{m->to};
  EXPECT_EQ(std::memcmp(&looked, &scanned, sizeof looked), 0) << "move " << int{m->from} << "-" << int{m->to};
  ++royal_stats.positions;
  royal_stats.checks += scan == 1;
  royal_stats.refused_replies += defender && scan == 1;
  return rc;
}

// Every move of the node's side (the attacker's checking or not) and, at the defender's
// nodes in check, the mate test; then on through a few checking children.
void walk_royal_tests(node* ndp, int side, int depth) {
  phase* const parent = ndp->php;
  if (side == 1 && (parent->check_state & CS_YO_CHECKED)) slot.yo_mated(parent);
  parent->nchild = 0;
  check_mode = 0xff;
  (side == 0 ? slot.hi_gen_moves : slot.yo_gen_moves)(ndp, parent);
  check_mode = 0;
  int taken = 0;
  for (node* c = ndp->next; c;) {
    node* next = c->sibling;
    const bool checking = (c->php->check_state & CS_YO_CHECKED) != 0;
    if (depth > 1 && (side == 1 || checking) && taken++ < 6) walk_royal_tests(c, 1 - side, depth - 1);
    phase_free(c->php);
    c->php = nullptr;
    node_free(c);
    c = next;
  }
  ndp->next = nullptr;
}

// Along walks of corpus problems: the check test by the reach tables agrees with the
// handlers on the positions that the make-moves leave, the defender's refused replies
// among them.
TEST_F(GenerationDiff, RoyalTestByReachOnCorpusWalks) {
  royal_stats = {};
  for (const char* name : {"zukou_002.txt", "zukou_010.txt", "zukou_050.txt", "zukou_092.txt", "both_kings.txt"}) {
    SCOPED_TRACE(name);
    reset_problem_state();
    std::string path = std::string(TOVU_TEST_DATA) + "/unit/data/" + name;
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr) << path;
    ::testing::internal::CaptureStdout();
    const int rc = arrange_problem(f);
    ::testing::internal::GetCapturedStdout();
    std::fclose(f);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(royal_test_by_reach);
    royal_real_make[0] = slot.hi_make_move;
    royal_real_make[1] = slot.yo_make_move;
    royal_real_make[2] = slot.yo_make_move_test;
    slot.hi_make_move = make_and_compare_royal_tests<0>;
    slot.yo_make_move = make_and_compare_royal_tests<1>;
    slot.yo_make_move_test = make_and_compare_royal_tests<2>;
    walk_royal_tests(ndp_root, 0, 5);
    slot.hi_make_move = royal_real_make[0];
    slot.yo_make_move = royal_real_make[1];
    slot.yo_make_move_test = royal_real_make[2];
  }
  EXPECT_GT(royal_stats.checks, 1000);
  EXPECT_GT(royal_stats.positions - royal_stats.checks, 1000);
  EXPECT_GT(royal_stats.refused_replies, 100);
}

struct ordering_stats {
  int children = 0, captures = 0, promotions = 0, drops = 0, king_moves = 0, rebuilt = 0;
};

// The four ordering sets as one byte string.
std::string ordering_sets() {
  std::string out;
  for (const square_set* s : {&yo_attack_set, &hi_attack_set, &yo_king_zone, &hi_king_zone})
    out.append(reinterpret_cast<const char*>(s), sizeof *s);
  return out;
}

// Every move of the node's side, each child's sets derived from the node's counted ones
// against those of the full rebuild; then on through a few children.
void compare_ordering_sets(node* ndp, int side, int depth, ordering_stats& st) {
  ndp->php->nchild = 0;
  (side == 0 ? slot.hi_gen_moves : slot.yo_gen_moves)(ndp, ndp->php);
  ordering_base base;
  setup_ordering_base(base, ndp->php);
  int taken = 0;
  for (node* c = ndp->next; c;) {
    node* next = c->sibling;
    const phase* cp = c->php;
    const move& mv = cp->mv;
    setup_ordering_bitboards(cp);
    const std::string full = ordering_sets();
    for (square_set* s : {&yo_attack_set, &hi_attack_set, &yo_king_zone, &hi_king_zone})
      std::memset(s, 0xff, sizeof *s);  // nothing left from the rebuild
    setup_ordering_bitboards(base, cp);
    EXPECT_EQ(ordering_sets(), full) << "move " << int{mv.from} << "-" << int{mv.to} << " at depth " << cp->depth;
    ++st.children;
    if (mv.cap != 0xff) ++st.captures;
    if (mv.flags & MV_PROMOTE) ++st.promotions;
    if (mv.from == NOP) ++st.drops;
    if ((mv.pc & B_PC_MASK) == PC_OU) ++st.king_moves;
    int changed = 0;
    for (int sq = 0; sq < BOARD_SQUARES; ++sq) changed += base.board[sq] != cp->board[sq];
    if (changed > 2) ++st.rebuilt;
    if (depth > 1 && taken++ < 6) compare_ordering_sets(c, 1 - side, depth - 1, st);
    phase_free(c->php);
    c->php = nullptr;
    node_free(c);
    c = next;
  }
  ndp->next = nullptr;
}

// A child's ordering sets come from its parent's where the board changed on the squares
// of its move alone (board moves, captures, promotions, drops, king moves), and from the
// whole board where more changed (rebirths): the same sets either way, on the corpus,
// random fairy positions and under rebirth and recolouring.
TEST_F(GenerationDiff, OrderingSetsDerivedFromTheParent) {
  auto solve = [](const std::string& text, ordering_stats& st) {
    if (!read_quietly(text)) return;
    build_ordering_bitboards();
    SCOPED_TRACE(text);
    check_mode = 0;  // every move of the attacker too
    compare_ordering_sets(ndp_root, 0, 4, st);
  };
  auto file_text = [](const char* name) {
    std::string path = std::string(TOVU_TEST_DATA) + "/unit/data/" + name, text;
    FILE* f = std::fopen(path.c_str(), "r");
    EXPECT_NE(f, nullptr) << path;
    if (!f) return text;
    for (int ch; (ch = std::fgetc(f)) != EOF;) text += static_cast<char>(ch);
    std::fclose(f);
    return text;
  };
  ordering_stats corpus;
  for (const char* name : {"zukou_002.txt", "zukou_010.txt", "zukou_018.txt", "zukou_050.txt", "zukou_092.txt",
                           "both_kings.txt"})
    solve(file_text(name), corpus);
  EXPECT_GT(corpus.captures, 500);
  EXPECT_GT(corpus.promotions, 100);
  EXPECT_GT(corpus.drops, 1000);
  EXPECT_GT(corpus.king_moves, 500);

  const char* both_kings = "59玉44銀35角28飛 +金銀歩, 51玉62銀73香81桂 +飛金歩";
  const char* zukou_050 = "26銀28桂19龍 +飛角2, 57と47歩33桂35と25香27玉29銀14桂16桂";
  ordering_stats rebirth;
  for (const char* cond : {"キルケ", "アンチキルケ", "PWC"})
    for (const char* position : {both_kings, zukou_050})
      solve(std::string("「t」\n最善") + cond + " " + position + " #5\n", rebirth);
  EXPECT_GT(rebirth.captures, 1000);
  EXPECT_GT(rebirth.rebuilt, 500);
  ordering_stats recolour;
  for (const char* cond : {"ANDERNACH", "ANTIANDERNACH"})
    for (const char* position : {both_kings, zukou_050})
      solve(std::string("「t」\n最善") + cond + " " + position + " #5\n", recolour);
  EXPECT_GT(recolour.captures, 500);

  std::mt19937 random(1414);
  ordering_stats fairy;
  for (int round = 0; round < 60; ++round) solve(random_problem(random, ""), fairy);
  EXPECT_GT(fairy.children, 10000);
  EXPECT_GT(fairy.captures, 1000);
}

}  // namespace
}  // namespace tovu
