// Differential checks of the generation on real problem positions: the pre-filtered
// checking emitters against every move filtered by check afterwards, and the defender's
// no-move tests against its generation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "moves/emit.h"
#include "moves/rule_hooks.h"
#include "run/arrange.h"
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
  int attacker_nodes = 0, defender_nodes = 0, mates = 0, counter_checks = 0;
};

// Walks attacker checks and defender replies to `depth` plies, comparing at every node.
void walk(node* ndp, int side, int depth, walk_stats& st) {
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
  } else {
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
    if (taken++ < (depth > 2 ? 8 : 40)) walk(c, 1 - side, depth - 1, st);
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

}  // namespace
}  // namespace tovu
