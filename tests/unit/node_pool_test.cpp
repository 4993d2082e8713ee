/*
 * Exercises the node and position pools, the two node hash tables, the memory budget and the
 * reclaiming of nodes when the pool runs dry. The code under test keeps its state in globals, so
 * the NodePool fixture resets pools, rule, options and table size around a test, and NodeShortage
 * builds a small tree and a current line on top of it. Most tests make bare nodes with hashable(),
 * give them a result with settle(), and then look at return values, flags and list links. Paths
 * that end the process run in a death test's child, where the exit status and the start of the
 * output are compared.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/line.h"
#include "core/option_words.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/goal.h"
#include "moves/hash_keys.h"
#include "pieces/piece.h"
#include "platform/os.h"
#include "run/option.h"
#include "search/node_hash.h"
#include "search/pool.h"
#include "search/post.h"

namespace tovu {
namespace {

// A plain string given to EXPECT_EXIT is taken as a regular expression that may match anywhere.
// This matcher compares literally and from the first byte, so output ahead of the report fails the
// test while text after it is accepted.
class starts_with_matcher : public testing::MatcherInterface<const std::string&> {
 public:
  explicit starts_with_matcher(std::string prefix) : prefix_(std::move(prefix)) {}
  // When s is shorter than the prefix, compare() looks at the characters there are and returns
  // nonzero, so a truncated report does not match.
  bool MatchAndExplain(const std::string& s, testing::MatchResultListener*) const override {
    return s.compare(0, prefix_.size(), prefix_) == 0;
  }
  void DescribeTo(std::ostream* os) const override { *os << "starts with the expected report"; }

 private:
  std::string prefix_;
};

// MakeMatcher takes ownership of the new object, so no caller has to delete it.
testing::Matcher<const std::string&> starts_with(std::string prefix) {
  return testing::MakeMatcher(new starts_with_matcher(std::move(prefix)));
}

// Both streams of a death test's child into the one the test reads.
void join_stdout_to_stderr() {
  // The flush has to come before dup2: text still buffered for the old stdout would otherwise be
  // written to the joined stream and could stand ahead of the expected report.
  std::fflush(stdout);
  dup2(2, 1);
}

// Gives a test empty pools, the smallest node tables and default rule and options, and undoes the
// global changes afterwards. The death test suites use it too, through an alias or a derived
// fixture.
class NodePool : public testing::Test {
 protected:
  void SetUp() override {
    reset_pools();
    reset_rule_state();
    reset_options();
    // A problem set up earlier in this process may have left larger tables.
    ASSERT_TRUE(size_node_tables(NODE_HASH_MIN_HEADS));
    // 64 MiB holds several blocks of both pools, so a test that wants a shortage has to lower the
    // budget itself.
    mem_budget = 64u << 20;
    // Tests point ply_key_salts at arrays on their own stack. The old pointer and count are kept
    // so that TearDown can put them back before anything reads a dead array.
    saved_salts = ply_key_salts;
    saved_salt_count = ply_key_salt_count;
  }
  void TearDown() override {
    reset_pools();
    // The path pointers may refer to a member array of the fixture or to a local of the test, both
    // gone soon after this, so they are cleared and not left dangling.
    path_node = nullptr;
    path_phase = nullptr;
    path_size = 0;
    ply_key_salts = saved_salts;
    ply_key_salt_count = saved_salt_count;
    reset_rule_state();
    reset_options();
  }

  // A node as the df-pn searches hash it: keys set, no position of its own.
  static node* hashable(std::uint16_t depth, std::uint64_t board_key, std::uint16_t rep = 0) {
    // The position that node_alloc() attaches goes straight back to its pool, so thousands of
    // these nodes need no second block of positions. Numbers, steps and flags stay as allocated:
    // 1, 1, 0xffff and 0. With hand_key the same throughout, two such nodes differ for the tables
    // just by depth, board_key and rep.
    node* n = node_alloc();
    phase_free(n->php);
    n->php = nullptr;
    n->depth = depth;
    n->board_key = board_key;
    n->hand_key = 0x55;
    n->rep = rep;
    return n;
  }
  // Flags are added to those already set, so a node that is in a table keeps its table bit when it
  // is settled again.
  static void settle(node* n, std::uint32_t pr, std::uint32_t dn, std::uint16_t steps,
                     std::uint16_t flags) {
    n->PR_NO = pr;
    n->DP_NO = dn;
    n->steps = steps;
    n->flags = static_cast<std::uint16_t>(n->flags | flags);
  }

  std::uint32_t* saved_salts = nullptr;
  int saved_salt_count = 0;
};

// A proven node has PR_NO 0 and DP_NO INFINITE, a disproven one the reverse. The flags go with
// those numbers but do not set them, so the tests pass both to settle().
constexpr std::uint16_t MATE = NF_PROVEN | NF_SETTLED;
constexpr std::uint16_t ESCAPE = NF_DISPROVEN | NF_SETTLED;

// ---- node tables ----

TEST_F(NodePool, StoreKeepsTheShorterMateAndTheLongerEscape) {
  // The e_ values belong to the entry already in the table, the n_ values to the node stored over
  // it. In the first case an entry proven in 7 steps meets a proof in 5, so the entry ends with 5
  // steps and the flags MATE. In the second the newcomer needs 9 and the entry stays as it was.
  struct store_case {
    const char* what;
    std::uint32_t e_pr, e_dn;
    std::uint16_t e_steps;
    std::uint32_t n_pr, n_dn;
    std::uint16_t n_steps, n_flags;
    bool updated;
  } cases[] = {
      {"proven 5 over proven 7", 0, INFINITE, 7, 0, INFINITE, 5, MATE, true},
      {"proven 9 over proven 7", 0, INFINITE, 7, 0, INFINITE, 9, MATE, false},
      {"disproven 9 over disproven 7", INFINITE, 0, 7, INFINITE, 0, 9, ESCAPE, true},
      {"disproven 7 over disproven 9", INFINITE, 0, 9, INFINITE, 0, 7, ESCAPE, false},
      {"anything over unknown steps", 1, 1, 0xffff, INFINITE, 0, 3, ESCAPE, true},
      {"disproven over proven", 0, INFINITE, 7, INFINITE, 0, 9, ESCAPE, false},
  };
  // Incremented before use, so the twelve rounds get keys 2 to 13 and none of them meets an entry
  // left by an earlier round.
  std::uint64_t key = 1;
  for (int table = 0; table < 2; ++table) {
    // The same cases run against both tables; the function and the flag bit have to be chosen
    // together, because the bit tells which table a node is in.
    auto store = table == 0 ? hi_node_hash_store : yo_node_hash_store;
    std::uint16_t bit = table == 0 ? NF_HI_HASHED : NF_YO_HASHED;
    for (const store_case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (table == 0 ? " (hi)" : " (yo)"));
      node* e = hashable(3, ++key);
      settle(e, c.e_pr, c.e_dn, c.e_steps, 0);
      // A store returns 0 when the node itself became an entry and 1 when an entry for the same
      // position was already there, whether or not that entry was changed.
      ASSERT_EQ(store(e), 0);
      ASSERT_EQ(e->flags, bit);
      node* n = hashable(3, key);
      settle(n, c.n_pr, c.n_dn, c.n_steps, c.n_flags);
      EXPECT_EQ(store(n), 1);
      EXPECT_EQ(n->flags & NF_HASHED, 0) << "the node itself stays out";
      EXPECT_EQ(e->steps, c.updated ? c.n_steps : c.e_steps);
      EXPECT_EQ(e->PR_NO, c.updated ? c.n_pr : c.e_pr);
      // An update replaces the entry's result flags with those of the node, but the table bit has
      // to survive, since the entry is still chained.
      EXPECT_EQ(e->flags, c.updated ? (c.n_flags | bit) : bit);
    }
  }
}

TEST_F(NodePool, RegisterLeavesOutAPositionAlreadyThere) {
  // The salted calls below use depth 4, which lies within the eight salts given here.
  std::uint32_t salts[8] = {0, 0x1234, 0x99, 0x777, 0xabcde, 0x5, 0x1fffff, 0x42};
  ply_key_salts = salts;
  ply_key_salt_count = 8;

  node* e = hashable(3, 10, 1);
  hi_node_hash_register(e);
  EXPECT_EQ(e->flags, NF_HI_HASHED);
  node* twin = hashable(3, 10, 2);  // same ply and keys, another repetition count
  hi_node_hash_register(twin);
  EXPECT_EQ(twin->flags, 0);
  // The depth is part of the match: the same keys two plies further down make a separate entry.
  node* deeper = hashable(5, 10, 2);
  hi_node_hash_register(deeper);
  EXPECT_EQ(deeper->flags, NF_HI_HASHED);

  node* s = hashable(4, 20);
  EXPECT_EQ(yo_node_hash_register_salted(s), 0);
  // Registering a node a second time must not chain it again, which would make the list run in a
  // circle.
  EXPECT_EQ(yo_node_hash_register_salted(s), 1) << "already in the table";
  node* s_twin = hashable(4, 20, 3);
  EXPECT_EQ(yo_node_hash_register_salted(s_twin), 1);
  EXPECT_EQ(s_twin->flags, 0);
}

TEST_F(NodePool, FindCopiesTheMatchingEntry) {
  node* e = hashable(2, 30, 1);
  settle(e, 0, INFINITE, 5, MATE | NF_LOOP);
  ASSERT_EQ(yo_node_hash_store(e), 0);

  // Depth, keys and repetition count equal those of the entry, so the find returns it and also
  // writes its result into n.
  node* n = hashable(2, 30, 1);
  EXPECT_EQ(yo_node_hash_find(n), e);
  EXPECT_EQ(n->PR_NO, 0u);
  EXPECT_EQ(n->DP_NO, INFINITE);
  EXPECT_EQ(n->steps, 5);
  EXPECT_EQ(n->flags, MATE | NF_LOOP) << "without the table bit";

  node* other_rep = hashable(2, 30, 2);
  EXPECT_EQ(yo_node_hash_find(other_rep), nullptr);
  // A find without a match leaves the node at its initial numbers, so the same node can be used
  // for another lookup.
  EXPECT_EQ(other_rep->PR_NO, 1u);
  EXPECT_EQ(yo_node_hash_find(e), e) << "an entry finds itself";
  node* elsewhere = hashable(2, 30, 1);
  EXPECT_EQ(hi_node_hash_find(elsewhere), nullptr) << "the other table";

  // An entry with the numbers (0, 0) is waiting on a loop and has no result to hand over. The find
  // still returns it, but the node keeps 1, 1 and no flags, so a caller cannot take a returned
  // entry as proof that the node was filled in.
  node* pending = hashable(2, 31);
  settle(pending, 0, 0, 0xffff, NF_LOOP | NF_SETTLED);
  ASSERT_EQ(yo_node_hash_store(pending), 0);
  node* fresh = hashable(2, 31);
  EXPECT_EQ(yo_node_hash_find(fresh), pending);
  EXPECT_EQ(fresh->PR_NO, 1u);
  EXPECT_EQ(fresh->DP_NO, 1u);
  EXPECT_EQ(fresh->flags, 0);
}

// "#" at length 9, in a re-search of the post-processing: without an entry at its own ply, a
// node takes an escape of its position from a shallower ply.
TEST_F(NodePool, FindTakesAnEscapeFromAShallowerPly) {
  constexpr std::uint16_t UNKNOWN = 0xffff;
  // An escape of 7 steps at ply 2 ends at 2 + 7 = 9, the length. Taken at ply 4 it is cut to 9 - 4
  // = 5. One of 3 steps ends at 4 + 3 = 7 there and keeps its steps. Results of a search to length
  // 7 are two plies short, which a node two plies deeper makes up for (4 + 5 = 9). Results to
  // length 5 are four short, and two plies are not enough (4 + 3 = 7).
  struct other_ply_case {
    const char* what;
    std::uint16_t e_depth;
    bool e_proven;
    std::uint16_t e_steps, e_flags;
    std::uint16_t n_depth;
    std::uint16_t tables_length;  // the least length whose results the tables hold
    bool taken;
    std::uint16_t n_steps;  // when taken
  } cases[] = {
      {"escape taken deeper, cut at the length", 2, false, 7, 0, 4, 9, true, 5},
      {"escape ending short of the length keeps its steps", 2, false, 3, ESCAPE, 4, 9, true, 3},
      {"escape of unknown steps", 2, false, UNKNOWN, 0, 6, 9, true, UNKNOWN},
      {"escape not taken shallower", 4, false, 5, 0, 2, 9, false, 0},
      {"escape that rests on a loop", 2, false, 7, NF_LOOP, 4, 9, false, 0},
      {"escape of a search two plies shorter, two plies deeper", 2, false, 5, 0, 4, 7, true, 5},
      {"escape of a search four plies shorter, two plies deeper", 2, false, 3, 0, 4, 5, false, 0},
      {"escape in the main search", 2, false, 7, 0, 4, UNKNOWN, false, 0},
      // A mate would hold deeper or shallower while it ends within the length, but mates
      // from other plies change which of equal mates is printed.
      {"mate deeper, ending at the length", 2, true, 5, 0, 4, 9, false, 0},
      {"mate shallower", 6, true, 3, MATE, 2, 9, false, 0},
  };
  rule_kind = RK_DIRECT;
  length = 9;
  const std::uint16_t saved_table_length = table_length;
  std::uint64_t key = 100;
  for (int t = 0; t < 2; ++t) {
    auto store = t == 0 ? hi_node_hash_store : yo_node_hash_store;
    auto find = t == 0 ? hi_node_hash_find : yo_node_hash_find;
    for (const other_ply_case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (t == 0 ? " (hi)" : " (yo)"));
      // Set for each case before the find, because the acceptance of a result from another ply
      // depends on how far table_length falls short of length.
      table_length = c.tables_length;
      node* e = hashable(c.e_depth, ++key);
      if (c.e_proven) {
        settle(e, 0, INFINITE, c.e_steps, c.e_flags);
      } else {
        settle(e, INFINITE, 0, c.e_steps, c.e_flags);
      }
      ASSERT_EQ(store(e), 0);
      // Looked up first and with a different rep, to show that an entry from another ply is also
      // refused when the repetition counts differ.
      node* other_rep = hashable(c.n_depth, key, 1);
      EXPECT_EQ(find(other_rep), nullptr) << "the repetition count must match";
      node* n = hashable(c.n_depth, key);
      // A mark the node carries before the lookup. Copying a result must add to it and not
      // overwrite it, as the flags check below shows.
      n->flags = NF_REGROW;
      // A taken escape returns the entry from the other ply, which is therefore not at n's own
      // depth; a caller has to read the adjusted steps from n and not from the entry.
      EXPECT_EQ(find(n), c.taken ? e : nullptr);
      if (!c.taken) {
        EXPECT_EQ(n->PR_NO, 1u);
        EXPECT_EQ(n->DP_NO, 1u);
        continue;
      }
      EXPECT_EQ(n->PR_NO, INFINITE);
      EXPECT_EQ(n->DP_NO, 0u);
      EXPECT_EQ(n->steps, c.n_steps);
      EXPECT_EQ(n->flags, c.e_flags | NF_REGROW) << "the entry's flags and the node's own bits";
      EXPECT_EQ(n->flags & NF_HASHED, 0) << "the node is not an entry";
    }
  }

  // An entry at the node's own ply answers first, even a (0, 0) one.
  table_length = 9;
  // This escape at ply 2 could serve a node at ply 4 (4 + 3 = 7, within the length). The (0, 0)
  // entry stored at ply 4 under the same key has to win nevertheless, and as it has nothing to
  // copy, n stays at 1.
  node* far = hashable(2, ++key);
  settle(far, INFINITE, 0, 3, ESCAPE);
  ASSERT_EQ(yo_node_hash_store(far), 0);
  node* own = hashable(4, key);
  settle(own, 0, 0, 0xffff, NF_LOOP | NF_SETTLED);
  ASSERT_EQ(yo_node_hash_store(own), 0);
  node* n = hashable(4, key);
  EXPECT_EQ(yo_node_hash_find(n), own);
  EXPECT_EQ(n->PR_NO, 1u);

  // Only "#" looks at other plies (the devil kinds have salted chains anyway).
  rule_kind = RK_SELF;
  // No entry has ply 6 here, so the find could answer only from the shallower escape under the
  // same key, and for this kind it must not.
  node* deeper = hashable(6, key);
  EXPECT_EQ(yo_node_hash_find(deeper), nullptr) << "the self-mate";
  EXPECT_EQ(deeper->PR_NO, 1u);
  table_length = saved_table_length;
}

TEST_F(NodePool, SaltedTablesOfTheDevilKinds) {
  rule_kind = RK_DEVIL;
  std::uint32_t salts[8] = {0, 0x1234, 0x99, 0x777, 0xabcde, 0x5, 0x1fffff, 0x42};
  ply_key_salts = salts;
  ply_key_salt_count = 8;

  // The salted find returns this entry but copies nothing from it, since the mate still rests on a
  // loop. The mate at ply 6 below carries no NF_LOOP and is copied.
  node* loop_mate = hashable(4, 40);
  settle(loop_mate, 0, INFINITE, 2, MATE | NF_LOOP);
  ASSERT_EQ(hi_node_hash_register_salted(loop_mate), 0);
  node* n = hashable(4, 40);
  EXPECT_EQ(hi_node_hash_find_salted(n), loop_mate);
  EXPECT_EQ(n->PR_NO, 1u) << "a loop-pending mate is not copied";
  EXPECT_EQ(hi_node_hash_find(n), nullptr) << "the plain bucket is another chain";

  node* mate = hashable(6, 40);
  settle(mate, 0, INFINITE, 2, MATE);
  ASSERT_EQ(hi_node_hash_register_salted(mate), 0);
  node* m = hashable(6, 40);
  EXPECT_EQ(hi_node_hash_find_salted(m), mate);
  EXPECT_EQ(m->PR_NO, 0u);

  // The salted find leaves a node that already has numbers of its own alone when nothing matches.
  // The plain find ends the program in that case, as FindChecksAnUnmatchedNode shows, so the two
  // are not interchangeable for searched nodes.
  node* searched = hashable(5, 41);
  settle(searched, 3, 4, 0xffff, 0);
  EXPECT_EQ(hi_node_hash_find_salted(searched), nullptr) << "no check when unmatched";
  EXPECT_EQ(searched->PR_NO, 3u);

  // Freeing takes the node out of its salted chain.
  node_free(mate);
  // node_free() has to find the salted chain from the node's own fields; if the entry stayed
  // chained, a later lookup would reach a record that is on the free list.
  EXPECT_EQ(mate->flags & NF_HASHED, 0);
  node* again = hashable(6, 40);
  EXPECT_EQ(hi_node_hash_find_salted(again), nullptr);
}

TEST_F(NodePool, UnlinkKeepsTheRestOfTheChain) {
  node* chain[3];
  for (int i = 0; i < 3; ++i) {  // same keys, another ply: one bucket
    chain[i] = hashable(static_cast<std::uint16_t>(i + 1), 50);
    // The steps 0, 1 and 2 tell the entries apart, and the differing depths keep the stores from
    // merging them.
    settle(chain[i], INFINITE, 0, static_cast<std::uint16_t>(i), ESCAPE);
    ASSERT_EQ(hi_node_hash_store(chain[i]), 0);
  }
  // The middle entry is the one whose removal has to join its neighbours. Afterwards it has lost
  // its table bit and its link but keeps its result flags.
  node_hash_unlink(chain[1]);
  EXPECT_EQ(chain[1]->flags, ESCAPE);
  EXPECT_EQ(chain[1]->hash_next, nullptr);
  for (int i = 0; i < 3; ++i) {
    node* probe = hashable(static_cast<std::uint16_t>(i + 1), 50);
    // Finding the third entry shows that the first now links to it.
    EXPECT_EQ(hi_node_hash_find(probe), i == 1 ? nullptr : chain[i]) << i;
  }
  node_hash_unlink(chain[1]);  // no longer there: unchanged
  EXPECT_EQ(chain[1]->flags, ESCAPE);
}

// The count is the budget divided by 512, raised to a power of two and held between the two
// limits. 64 MiB / 512 is exactly 1 << 17; 512 bytes more need one head more and so get 1 << 18.
// 3400 MiB / 512 is 6,963,200, which goes up to 8,388,608, or 1 << 23. The largest 64-bit budget
// checks that the rounding does not run over.
TEST(NodeTables, HeadCountFollowsTheBudget) {
  constexpr std::uint64_t MiB = 1ULL << 20;
  struct heads_case {
    std::uint64_t budget;
    std::uint32_t heads;
  } cases[] = {
      {0, NODE_HASH_MIN_HEADS},
      {6400000 + 3760000, NODE_HASH_MIN_HEADS},  // the least budget
      {64 * MiB, 1u << 17},                      // one head per 512 bytes
      {64 * MiB + 512, 1u << 18},
      {2048 * MiB, 1u << 22},                    // the cap of the help and devil kinds
      {3400 * MiB, 1u << 23},                    // under a 3.5 GB process limit
      {20000 * MiB, NODE_HASH_MAX_HEADS},
      {~0ULL, NODE_HASH_MAX_HEADS},
  };
  for (const heads_case& c : cases) EXPECT_EQ(node_table_heads(c.budget), c.heads) << c.budget;
}

// The tables give the same answers, with chains in insertion order, whatever their size:
// the keys below share a bucket at the smallest size and not at the larger one.
TEST_F(NodePool, TablesBehaveAlikeAtTwoHeadCounts) {
  for (const std::uint32_t heads : {NODE_HASH_MIN_HEADS, 1u << 18}) {
    SCOPED_TRACE(testing::Message() << heads << " heads");
    // The pools are emptied before the tables change size, because entries chained under the old
    // head count would sit in the wrong buckets under the new one.
    reset_pools();
    ASSERT_TRUE(size_node_tables(heads));
    EXPECT_EQ(node_hash_size, heads);
    // The smallest tables count as 0 bytes. With 1 << 18 heads the sum is 16 * 262,144 + 32,768 =
    // 4,227,072 bytes: eight bytes a head for either table and one bit a head besides.
    EXPECT_EQ(node_table_bytes(), heads == NODE_HASH_MIN_HEADS ? 0 : 16ULL * heads + heads / 8);

    node* e[4];
    for (int i = 0; i < 4; ++i) {
      // Plies 1 and 3 get key 0x70, plies 2 and 4 get 0x10070. The keys differ in bit 16 alone,
      // which picks another bucket at the larger size but not at the smallest.
      const std::uint64_t key = 0x70 + (static_cast<std::uint64_t>(i & 1) << 16);  // plies 1, 3 share keys
      e[i] = hashable(static_cast<std::uint16_t>(i + 1), key);
      settle(e[i], INFINITE, 0, static_cast<std::uint16_t>(i), ESCAPE);
      ASSERT_EQ(yo_node_hash_store(e[i]), 0);
    }
    EXPECT_EQ(yo_node_hash[node_bucket(e[0])], e[0]);
    // At the smallest size the four entries form one chain in the order stored. At the larger one
    // there are two chains, e[0] to e[2] and e[1] to e[3].
    EXPECT_EQ(e[0]->hash_next, heads == NODE_HASH_MIN_HEADS ? e[1] : e[2]) << "insertion order";

    // Its 0 steps lose against the entry's 1, so the return value 1 says that the position was
    // known, not that something was updated.
    node* shorter = hashable(2, e[1]->board_key);
    settle(shorter, INFINITE, 0, 0, ESCAPE);
    EXPECT_EQ(yo_node_hash_store(shorter), 1);
    EXPECT_EQ(e[1]->steps, 1) << "the longer escape stays";
    node* twin = hashable(3, e[2]->board_key, 2);
    yo_node_hash_register(twin);
    EXPECT_EQ(twin->flags, 0);

    // Covers two ways of unlinking: at the smallest size e[1] stands inside the chain, at the
    // larger one it is the head of its own.
    node_hash_unlink(e[1]);
    for (int i = 0; i < 4; ++i) {
      node* probe = hashable(static_cast<std::uint16_t>(i + 1), e[i]->board_key);
      // The entries are in the yo table, so the hi lookup must miss and leave the probe at 1, 1.
      // The yo lookup that follows relies on that, as an unmatched node with other numbers is a
      // failed check.
      EXPECT_EQ(hi_node_hash_find(probe), nullptr) << i;
      EXPECT_EQ(yo_node_hash_find(probe), i == 1 ? nullptr : e[i]) << i;
      EXPECT_EQ(probe->steps, i == 1 ? 0xffff : i) << i;
    }

    // Emptied and cleared through the noted heads, then through every head once more heads
    // were set than the tables note.
    for (const int count : {4, 20000}) {
      SCOPED_TRACE(testing::Message() << count << " entries");
      std::vector<node*> kept;
      for (int i = 0; i < count; ++i) {
        node* n = hashable(7, 0x1000 + static_cast<std::uint64_t>(i) * 3);
        ASSERT_EQ(hi_node_hash_store(n), 0);
        kept.push_back(n);
      }
      // The sweeps visit, in ascending order, every bucket whose head is set.
      std::vector<std::uint32_t> visited;
      // The sweep relies on noted heads, and past a certain number of them on looking at every
      // head. 4 and 20000 entries are meant to take one path each, with the same outcome.
      for_each_used_bucket([&](std::uint32_t b) { visited.push_back(b); });
      EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end()));
      // The check goes one way: a set head must have been visited, while a visited bucket with no
      // entry left in it would pass.
      for (std::uint32_t b = 0; b < node_hash_size; ++b) {
        if (hi_node_hash[b] || yo_node_hash[b]) {
          ASSERT_TRUE(std::binary_search(visited.begin(), visited.end(), b)) << b;
        }
      }
      // Clearing also takes the table bits off the entries, so the same nodes can be stored again
      // right below and count as new.
      clear_node_tables();
      visited.clear();
      for_each_used_bucket([&](std::uint32_t b) { visited.push_back(b); });
      EXPECT_TRUE(visited.empty());
      for (node* n : kept) ASSERT_EQ(n->flags & NF_HASHED, 0);
      for (node* n : kept) ASSERT_EQ(hi_node_hash_store(n), 0);
      empty_node_tables();
      for (std::uint32_t b = 0; b < node_hash_size; ++b) {
        ASSERT_EQ(hi_node_hash[b], nullptr) << b;
        ASSERT_EQ(yo_node_hash[b], nullptr) << b;
      }
      for_each_used_bucket([&](std::uint32_t b) { ADD_FAILURE() << "bucket " << b << " left after emptying"; });
      // Table bits that the nodes may still carry are dropped by hand, so no later step looks for
      // them in tables that are now empty.
      for (node* n : kept) n->flags = 0;
    }
  }
  reset_pools();
  ASSERT_TRUE(size_node_tables(NODE_HASH_MIN_HEADS));
}

using NodePoolDeathTest = NodePool;

// The pools leave room for heads beyond the smallest tables.
TEST_F(NodePoolDeathTest, PoolsLeaveRoomForTheHeads) {
  ASSERT_TRUE(size_node_tables(1u << 18));
  rule_kind = RK_HELP;
  // Room for one block of each pool, the enlarged tables and a second node block, less one byte.
  // That is 10,160,000 + 4,227,072 + 6,400,000 - 1 = 20,787,071 bytes, and the report rounds both
  // this and the one byte more that is needed up to 20MB.
  mem_budget = pool_bytes(1, 1) + node_table_bytes() + NODE_BLOCK_BYTES - 1;
  EXPECT_EXIT(
      {
        join_stdout_to_stderr();
        for (std::uint32_t i = 0; i <= NODE_BLOCK_NODES; ++i) phase_free(node_alloc()->php);
        std::exit(0);
      },
      testing::ExitedWithCode(9), starts_with("\n\n空メモリ：20MB  要求メモリ：20MB"));
  // With the missing byte the same allocations succeed. The loop asks for NODE_BLOCK_NODES + 1
  // nodes, the last of which needs the second block.
  mem_budget += 1;
  for (std::uint32_t i = 0; i <= NODE_BLOCK_NODES; ++i) phase_free(node_alloc()->php);
  EXPECT_EQ(node_blocks, 2u);
  reset_pools();
  ASSERT_TRUE(size_node_tables(NODE_HASH_MIN_HEADS));
}

TEST_F(NodePoolDeathTest, FindChecksAnUnmatchedNode) {
  // A plain find expects a node that has not been searched. With the numbers 2 and 3 and no entry
  // to match, the check fails and the process ends with status 255.
  node* n = hashable(3, 60);
  settle(n, 2, 3, 0xffff, 0);
  EXPECT_EXIT(hi_node_hash_find(n), testing::ExitedWithCode(255),
              "\nsrc/search/node_hash.cpp\\([0-9]+\\): ndp->PR_NO == 1 && ndp->DP_NO == 1\n");
  node* e = hashable(3, 61);
  ASSERT_EQ(yo_node_hash_store(e), 0);
  // With its bit gone the node looks as if it were outside the table, so the find runs into the
  // node itself in the chain, which the second check catches.
  e->flags = 0;  // chained without its flag
  EXPECT_EXIT(yo_node_hash_find(e), testing::ExitedWithCode(255),
              ": hsp != ndp && \"yo_hash\"\n");
}

// ---- child lists ----

TEST_F(NodePool, ChildListsKeepTheChildCount) {
  node* parent = node_alloc();
  phase* position = parent->php;
  node* a = node_alloc();
  node* b = node_alloc();
  node* c = node_alloc();
  push_child(parent, a);
  push_child(parent, b);
  push_child(parent, c);
  // The count is set by hand because push_child() links a child in front of the list and leaves
  // nchild to its caller.
  position->nchild = 3;
  EXPECT_EQ(parent->next, c);
  EXPECT_EQ(c->sibling, b);
  EXPECT_EQ(b->sibling, a);
  EXPECT_EQ(a->sibling, nullptr);

  // A child with children of its own is detached from the list and from them.
  node* grandchild = node_alloc();
  push_child(b, grandchild);
  // Taken after the grandchild is allocated, so an unlink that freed b or the grandchild would
  // show as a difference.
  std::uint64_t free_before = node_census().free_nodes;
  EXPECT_TRUE(unlink_child(b, parent));
  EXPECT_EQ(parent->next, c);
  EXPECT_EQ(c->sibling, a);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(b->sibling, nullptr);
  EXPECT_EQ(node_census().free_nodes, free_before) << "detached, not freed";

  // This node points into the list without being part of it. The unlink reports false and leaves
  // the list alone, yet still clears the node's sibling link.
  node* stranger = node_alloc();
  stranger->sibling = a;
  EXPECT_FALSE(unlink_child(stranger, parent));
  EXPECT_EQ(stranger->sibling, nullptr);
  EXPECT_EQ(parent->next, c);

  // Removal counts only a child that was in the list and still counted.
  position->nchild = 2;
  c->PR_NO = c->DP_NO = 0;  // loop-pending: already taken off the count
  // With the count at 2, the stranger is not in the list and c has the numbers (0, 0), so neither
  // lowers it. Removing a, which is in the list with 1 and 1, brings it to 1.
  struct removal {
    node* child;
    int nchild_after;
  } removals[] = {{stranger, 2}, {c, 2}, {a, 1}};
  for (const removal& r : removals) {
    // Remembered beforehand because the removal clears php. The pool hands out the last position
    // released first, so getting the same pointer back proves the release.
    phase* own = r.child->php;
    remove_child(position, parent, r.child);
    EXPECT_EQ(position->nchild, r.nchild_after);
    EXPECT_EQ(r.child->php, nullptr);
    EXPECT_EQ(phase_alloc(), own) << "its position went back to the pool";
  }
  EXPECT_EQ(parent->next, nullptr);
}

// ---- pools ----

TEST_F(NodePool, ReleasedRecordsComeBackFirst) {
  // Allocation clears the link and both keys and nothing else. The depth of 9 survives the round
  // trip, so code that takes a position has to set the remaining fields itself.
  phase* p = phase_alloc();
  EXPECT_EQ(p->next, nullptr);
  p->board_key = 7;
  p->hand_key = 8;
  p->depth = 9;
  phase_free(p);
  phase* q = phase_alloc();
  EXPECT_EQ(q, p);
  EXPECT_EQ(q->next, nullptr);
  EXPECT_EQ(q->board_key, 0u);
  EXPECT_EQ(q->hand_key, 0u);
  EXPECT_EQ(q->depth, 9) << "the rest as last left";

  node* n = node_alloc();
  phase_free(n->php);
  // Spoils the record from PR_NO to its end, so that the values checked after the next allocation
  // must have been set by it and cannot be left over from the first.
  std::memset(reinterpret_cast<char*>(n) + offsetof(node, PR_NO), 0x5a,
              sizeof(node) - offsetof(node, PR_NO));
  n->php = nullptr;
  // After the fill the flags hold no table bit again, so the free has no chain to search for this
  // node.
  n->flags = NF_PROVEN | NF_LOOP;
  n->sibling = n;
  node_free(n);
  node* m = node_alloc();
  EXPECT_EQ(m, n);
  EXPECT_EQ(m->next, nullptr);
  EXPECT_EQ(m->sibling, nullptr);
  EXPECT_NE(m->php, nullptr);
  EXPECT_EQ(m->PR_NO, 1u);
  EXPECT_EQ(m->DP_NO, 1u);
  EXPECT_EQ(m->board_key, 0u);
  EXPECT_EQ(m->hand_key, 0u);
  EXPECT_EQ(m->depth, 0);
  EXPECT_EQ(m->steps, 0xffff);
  EXPECT_EQ(m->flags, 0);
  EXPECT_EQ(m->rep, 0);
}

// A solved node that is freed goes to free_hashed and stays in its table; an unsolved one leaves
// the table and goes to free_node at once. The sweep then takes the solved ones out of the table
// and makes them ordinary free nodes.
TEST_F(NodePool, SolvedNodesKeepAnsweringUntilTheSweep) {
  node* mate = hashable(2, 70);
  settle(mate, 0, INFINITE, 3, MATE);
  node* open = hashable(2, 71);
  settle(open, 4, 5, 0xffff, 0);
  ASSERT_EQ(hi_node_hash_store(mate), 0);
  ASSERT_EQ(hi_node_hash_store(open), 0);
  node_free_keep_solved(mate);
  node_free_keep_solved(open);
  EXPECT_EQ(free_hashed, mate);
  EXPECT_EQ(free_node, open);
  EXPECT_EQ(open->flags & NF_HASHED, 0);

  node* probe = hashable(2, 70);
  EXPECT_EQ(hi_node_hash_find(probe), mate);
  EXPECT_EQ(probe->PR_NO, 0u);

  sweep_free_hashed();
  EXPECT_EQ(free_hashed, nullptr);
  EXPECT_EQ(free_node, mate);
  EXPECT_EQ(mate->flags & NF_HASHED, 0);
  node* late = hashable(2, 70);
  EXPECT_EQ(hi_node_hash_find(late), nullptr);
}

TEST_F(NodePool, FreeSubtreeFreesEveryNodeOnce) {
  node* root = node_alloc();
  for (int i = 0; i < 3; ++i) {
    node* child = node_alloc();
    push_child(root, child);
    // The children get 1, 2 and 3 children of their own, which makes 1 + 3 + 6 = 10 nodes with the
    // root.
    for (int j = 0; j <= i; ++j) push_child(child, node_alloc());
  }
  ASSERT_EQ(count_tree_nodes(root), 10u);
  std::uint64_t free_before = node_census().free_nodes;
  // Given the first child, it frees that node, its siblings and everything below them, 9 nodes in
  // all. The root is not freed, and its next still points at a freed node.
  free_subtree(root->next);
  EXPECT_EQ(node_census().free_nodes, free_before + 9);
  // The free list runs through next, so a sibling link left in a freed node would go unnoticed
  // until the node is used again.
  for (node* n = free_node; n != nullptr && n != root; n = n->next) {
    EXPECT_EQ(n->sibling, nullptr);
  }
}

TEST_F(NodePool, FreeNodeQueueReleasesEachPositionOnce) {
  node* head = nullptr;
  node* holder = nullptr;
  for (int i = 0; i < 3; ++i) {
    node* n = node_alloc();
    // The queue is linked through sibling, the newest node in front, with next left null as
    // free_node_queue() requires.
    n->sibling = head;
    head = n;
    if (i == 1) holder = n;
  }
  // The middle node has no position by the time the queue is freed, so the queue must cope with a
  // null php and not release that position again.
  phase_free(holder->php);  // released earlier by its user, link cleared
  holder->php = nullptr;
  std::uint64_t free_before = node_census().free_nodes;
  free_node_queue(&head);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(node_census().free_nodes, free_before + 3);
  int released = 0;
  // The free list ends in the marker phase_list_end and not in null. Counting stops at 10, which
  // also bounds the walk should the list be circular.
  for (phase* p = free_phases; p != &phase_list_end && released < 10; p = p->next) ++released;
  EXPECT_EQ(released, 10) << "positions are on the free list";
}

bool all_zero(const void* from, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(from);
  for (std::size_t i = 0; i < size; ++i) {
    if (p[i]) return false;
  }
  return true;
}

// The blocks a reset keeps come back as new ones: zero-filled, linked in order, and the
// node tables empty, whatever the problem before wrote into them.
TEST_F(NodePool, BlocksKeptByTheResetComeBackAsNew) {
  std::vector<node*> kept;
  // One and a half blocks, so that the reset meets one block used up and one used in part.
  for (std::uint32_t i = 0; i < NODE_BLOCK_NODES + NODE_BLOCK_NODES / 2; ++i) {
    node* n = hashable(3, 1000 + i);
    std::memset(&n->mv, 0xa5, sizeof n->mv);
    n->PR_NO = 7;
    if (i % 3 == 0) {
      ASSERT_EQ(hi_node_hash_store(n), 0);
    }
    kept.push_back(n);
  }
  std::vector<phase*> positions;
  for (std::uint32_t i = 0; i < PHASE_BLOCK_PHASES + PHASE_BLOCK_PHASES / 2; ++i) {
    phase* p = phase_alloc();
    // The fill starts behind next, so the link set by the allocation stays intact for the later
    // release.
    std::memset(reinterpret_cast<char*>(p) + sizeof p->next, 0x5a, sizeof *p - sizeof p->next);
    positions.push_back(p);
  }
  ASSERT_EQ(node_blocks, 2u);
  ASSERT_EQ(phase_blocks, 2u);
  for (std::uint32_t i = 0; i < 100; ++i) {
    // Steps of 7 and 11 leave the free lists out of address order before the reset, which must
    // rebuild them and not carry them over.
    node_free(kept[i * 7]);
    phase_free(positions[i * 11]);
  }

  reset_pools();
  EXPECT_EQ(node_blocks, 0u);
  EXPECT_EQ(phase_blocks, 0u);
  EXPECT_EQ(free_node, nullptr);
  EXPECT_EQ(free_phases, nullptr);
  node* probe = hashable(3, 1000);
  EXPECT_EQ(hi_node_hash_find(probe), nullptr) << "the node tables are empty";
  // The probe took one node of the first block, and the rest of that block is free.
  EXPECT_EQ(node_census().free_nodes, NODE_BLOCK_NODES - 1) << "a whole block on the free list";
  // Starts at 1 because the probe already holds a node, so the loop ends exactly at the end of the
  // second block.
  for (std::uint32_t i = 1; i < 2 * NODE_BLOCK_NODES; ++i) {
    node* n = node_alloc();
    ASSERT_TRUE(all_zero(&n->mv, sizeof n->mv)) << i;
    ASSERT_EQ(n->PR_NO, 1u);
    // Giving the position back at once keeps the node loop from using up positions, so the loop
    // after it can count two blocks exactly.
    phase_free(n->php);
    n->php = nullptr;
  }
  EXPECT_EQ(node_blocks, 2u);
  for (std::uint32_t i = 0; i < 2 * PHASE_BLOCK_PHASES; ++i) {
    phase* p = phase_alloc();
    ASSERT_EQ(p->next, nullptr);
    ASSERT_TRUE(all_zero(reinterpret_cast<char*>(p) + sizeof p->next, sizeof *p - sizeof p->next)) << i;
  }
  EXPECT_EQ(phase_blocks, 2u);
}

TEST_F(NodePoolDeathTest, ReleasingAPositionTwiceIsAFailedCheck) {
  // The last position of a block goes onto an empty free list.
  std::vector<phase*> all;
  // Using up the whole block leaves free_phases null, the one state in which a released position
  // has no other free position to link to.
  for (std::uint32_t i = 0; i < PHASE_BLOCK_PHASES; ++i) all.push_back(phase_alloc());
  ASSERT_EQ(free_phases, nullptr);
  phase_free(all.back());
  // A free position is recognised by a link that is not null. On an empty list the link is
  // phase_list_end, so even the first position released there is caught when it is released again.
  EXPECT_EXIT(phase_free(all.back()), testing::ExitedWithCode(255), ": php->next == NULL\n");

  node* n = node_alloc();
  // A queued node must have no children. Here next points to a child, so freeing the queue fails
  // its check and does not lose the child.
  push_child(n, node_alloc());
  EXPECT_EXIT(free_node_queue(&n), testing::ExitedWithCode(255), ": ndq->next == NULL\n");
}

// A data limit (ulimit -d) bounds the free memory that the budget starts from, so a
// limited run reclaims nodes instead of failing an allocation.
TEST(MemoryBudget, DataLimitBoundsTheFreeMemory) {
  constexpr std::uint64_t room = 256ULL << 20;
  // Runs in a child process because the lowered limit would stay in force for the tests after it.
  // The soft limit becomes the data size in use (VmData, in kB) plus 256 MiB, so no more than that
  // may be reported as free. Status 3 means the limit could not be set, 4 that too much was
  // reported.
  EXPECT_EXIT(
      {
        rlimit rl{};
        getrlimit(RLIMIT_DATA, &rl);
        FILE* f = std::fopen("/proc/self/status", "r");
        unsigned long long kb = 0;
        char line[256];
        while (f && std::fgets(line, sizeof line, f)) {
          if (std::sscanf(line, "VmData: %llu kB", &kb) == 1) break;
        }
        if (f) std::fclose(f);
        rl.rlim_cur = static_cast<rlim_t>(kb * 1024 + room);
        if (setrlimit(RLIMIT_DATA, &rl) != 0) std::exit(3);
        std::exit(available_physical_memory() <= room ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
}

// Under such a limit the room is net of what the program maps: only a margin is kept back
// (not the 1 GiB reserve, which left one block), and an explicit SM= keeps its meaning.
TEST(MemoryBudget, UnderAProcessLimitOnlyAMarginIsKeptBack) {
  constexpr std::uint64_t room = 512ULL << 20;
  // Status 4 means that the budget is not within 64 MiB below the room less LIMITED_RESERVE; the
  // slack allows for memory used in between. Status 5 means that SM=256M was refused, and 6 that
  // the budget did not stay 256 MiB below the room.
  EXPECT_EXIT(
      {
        rlimit rl{};
        getrlimit(RLIMIT_DATA, &rl);
        FILE* f = std::fopen("/proc/self/status", "r");
        unsigned long long kb = 0;
        char line[256];
        while (f && std::fgets(line, sizeof line, f)) {
          if (std::sscanf(line, "VmData: %llu kB", &kb) == 1) break;
        }
        if (f) std::fclose(f);
        rl.rlim_cur = static_cast<rlim_t>(kb * 1024 + room);
        if (setrlimit(RLIMIT_DATA, &rl) != 0) std::exit(3);
        reset_options();
        rule_kind = RK_DIRECT;
        set_mem_budget(40);
        if (mem_budget > room - LIMITED_RESERVE || mem_budget < room - LIMITED_RESERVE - (64ULL << 20)) std::exit(4);
        if (parse_e_option("SM=256M", 0) != 0) std::exit(5);
        set_mem_budget(40);
        std::exit(mem_budget <= room - (256ULL << 20) ? 0 : 6);
      },
      testing::ExitedWithCode(0), "");
}

TEST(MemoryBudget, FreeMemoryLessTheReserve) {
  constexpr std::uint64_t GiB = 1ULL << 30;
  constexpr std::uint64_t least = 6400000 + 3760000;
  // 8 GiB less a reserve of 1 GiB gives 7 GiB, or 2 GiB when capped. With less free than the
  // reserve, the difference must not wrap round to a huge unsigned number, and the least budget
  // holds: one node block and one position block. That least grows with the plies, 25000 of them
  // needing three position blocks, or 17,680,000 bytes.
  struct budget_case {
    std::uint64_t available;
    std::int64_t reserve;
    bool capped;
    int plies;
    std::uint64_t budget;
  } cases[] = {
      {8 * GiB, 1 << 30, false, 40, 7 * GiB},
      {8 * GiB, 1 << 30, true, 40, 2 * GiB},
      {6 * GiB, 0, false, 40, 6 * GiB},
      {512u << 20, 1 << 30, false, 40, least},  // less free than the reserve
      {0, 1 << 30, false, 40, least},
      {least - 1, 0, false, 40, least},
      {0, 1 << 30, false, 25000, 6400000 + 3 * 3760000ULL},
  };
  for (const budget_case& c : cases) {
    EXPECT_EQ(memory_budget(c.available, c.reserve, c.capped, c.plies), c.budget)
        << c.available << " - " << c.reserve;
  }
}

// The 2 GiB cap of the help and devil kinds, lifted by a given table size or breadth-first
// mode (needs more than 3 GiB free to tell).
TEST(MemoryBudget, CapByKindAndOptions) {
  // A capped and an uncapped budget differ only when clearly more than the 2 GiB cap is free; 3
  // GiB leaves some slack for memory that other processes take during the test.
  if (available_physical_memory() <= (3ULL << 30)) GTEST_SKIP() << "too little free memory to see the cap";
  struct cap_case {
    const char* what;
    std::uint32_t rule;
    std::uint32_t opts;
    bool capped;
  } cases[] = {
      {"H#", RK_HELP, 0, true},
      {"HS=", RK_HELP_SELF_STALE, 0, true},
      {"E#", RK_DEVIL, 0, true},
      {"EOS#", RK_OLD_DEVIL_SELF, 0, true},
      {"H# with an MHE size", RK_HELP, OPT_MHE | OPT_HE_GIVEN, false},
      {"H# with an MYE size", RK_HELP, OPT_MYE | OPT_YE_GIVEN, false},
      {"H# breadth-first", RK_HELP, OPT_WFS, false},
      {"#", RK_DIRECT, 0, false},
      {"H@", RK_HELP_REP, 0, false},
      {"SER-#", RK_SER, 0, false},
  };
  for (const cap_case& c : cases) {
    // Options and the SM= values are set anew for each case, so one case cannot lift the cap for
    // the next.
    reset_options();
    sm_size = 0;
    sm_given = 0xff;
    rule_kind = c.rule;
    options = c.opts;
    set_mem_budget(40);
    if (c.capped) {
      EXPECT_EQ(mem_budget, CAPPED_MEM_BUDGET) << c.what;
    } else {
      EXPECT_GT(mem_budget, CAPPED_MEM_BUDGET) << c.what;
    }
  }
  reset_options();
  reset_rule_state();
}

// One way of running out: the rule, the budget in bytes, the number of node blocks to count as
// already taken, and the text with which the output must start.
struct exhaustion_case {
  const char* what;
  std::uint32_t rule;
  std::uint64_t budget;
  std::uint32_t pretend_node_blocks;
  phase* (*take_position)();  // run out of positions taken so, when given, instead of nodes
  const char* report;
};

phase* plain_position() { return phase_alloc(); }

// Meant for a death test's child. The loop has no exit of its own and ends when the allocator
// reports the shortage and exits; the globals it changes are those of the child.
void exhaust(const exhaustion_case& c) {
  join_stdout_to_stderr();
  rule_kind = c.rule;
  mem_budget = c.budget;
  // Pretending that blocks exist brings the byte count past 32 bits without taking gigabytes of
  // memory.
  node_blocks = c.pretend_node_blocks;
  for (;;) {
    if (c.take_position) {
      c.take_position();
    } else {
      node* n = node_alloc();
      // Positions go back at once, so the nodes run out first and the report names their pool.
      phase_free(n->php);
      n->php = nullptr;
    }
  }
}

TEST_F(NodePoolDeathTest, ExhaustedMemoryIsReportedAndEndsWith9) {
  // The sizes in the reports are rounded up to whole MiB. 10,160,000 bytes are 9.7 and print as
  // 10MB; with a second node block it is 16,560,000 bytes, 15.8, printed as 16MB. Solution records
  // may go three position blocks beyond the budget, so the refused fifth block gives 18,800,000
  // bytes, or 18MB. In the last case a 32-bit product would fit the budget of 195,000,000 and no
  // report would come.
  exhaustion_case cases[] = {
      {"a helpmate needing a second node block", RK_HELP, 10160000, 0, nullptr,
       "\n\n空メモリ：10MB  要求メモリ：16MB"
       "tovu: ノード構造体領域メモリ割当てエラー...\n"},
      {"a directmate with nothing to reclaim", RK_DIRECT, 10160000, 0, nullptr,
       "\n\n空メモリ：10MB  要求メモリ：16MB"
       "tovu: ノード構造体領域メモリ割当てエラー...\n"},
      {"positions", RK_HELP, 3760000, 0, plain_position,
       "\n\n空メモリ：4MB  要求メモリ：8MB"
       "tovu: 局面構造体領域メモリ割当てエラー...\n"},
      // The fifth block would be the fourth beyond the budget.
      {"positions of the solution records", RK_DIRECT, 3760000, 0, record_phase_alloc,
       "\n\n空メモリ：4MB  要求メモリ：18MB"
       "tovu: 局面構造体領域メモリ割当てエラー...\n"},
      // 701 node blocks take 4,486,400,000 bytes; a 32-bit product makes 191,432,704 of it
      {"more than 32 bits of bytes", RK_HELP, 195000000, 700, nullptr,
       "\n\n空メモリ：186MB  要求メモリ：4,279MB"
       "tovu: ノード構造体領域メモリ割当てエラー...\n"},
  };
  for (const exhaustion_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(exhaust(c), testing::ExitedWithCode(9), starts_with(c.report));
  }
}

// ---- node shortage of the df-pn kinds ----

struct shortage_record {
  // Filled in by the hooks below while node_alloc() is reclaiming and read by the tests
  // afterwards. NodeShortage::SetUp() starts it afresh and sets line and stale, which
  // prune_off_line() dereferences.
  int prunes = 0;
  std::uint8_t state_in_prune = 0;
  bool line_pinned = false;
  bool stale_pinned = false;
  int status_lines = 0;
  std::vector<std::string> headings;
  node* line[3] = {};
  node* stale = nullptr;
  node* doomed_line_node = nullptr;
} record;

// Drops every child of the root that is not on the current line.
bool prune_off_line(node* root) {
  ++record.prunes;
  // Sampled inside the hook, because the state and the pins are back to normal by the time
  // node_alloc() returns.
  record.state_in_prune = run_state;
  record.line_pinned = true;
  for (node* n : record.line) record.line_pinned = record.line_pinned && (n->flags & NF_ON_LINE);
  record.stale_pinned = record.stale->flags & NF_ON_LINE;
  for (node* c = root->next; c;) {
    // Saved before the unlink, which clears the child's sibling link.
    node* sibling = c->sibling;
    if (!(c->flags & NF_ON_LINE)) {
      // The children go first: unlink_child() also clears the next of the node it detaches, and
      // after that nothing would lead to them.
      free_subtree(c->next);
      unlink_child(c, root);
      node_free(c);
    }
    c = sibling;
  }
  return false;
}

bool prune_line_too(node*) {
  // Frees a node that is pinned to the line, which must end in a failed check.
  node_free(record.doomed_line_node);
  return false;
}
void count_status_line() { ++record.status_lines; }
void note_heading(const char* heading) { record.headings.push_back(heading); }

// The root has the children off_line and a, a has the child b, and off_line has the child
// left_over. The current line is root, a, b. The budget allows one block of each pool, so once the
// node block is used up, node_alloc() has to reclaim.
class NodeShortage : public NodePool {
 protected:
  void SetUp() override {
    NodePool::SetUp();
    record = shortage_record{};
    rule_kind = RK_DIRECT;
    mem_budget = 10160000;  // one block of each pool
    for (node*& n : line) n = nullptr;
    path_node = line;
    path_size = 8;

    ndp_root = hashable(0, 1);
    node* a = hashable(1, 2);
    node* b = hashable(2, 3);
    push_child(ndp_root, a);
    push_child(a, b);
    off_line = hashable(1, 4);
    settle(off_line, 0, INFINITE, 3, MATE);
    push_child(ndp_root, off_line);
    node* left_over = hashable(2, 5);  // a node of an earlier line
    push_child(off_line, left_over);
    // left_over sits in the fourth slot although it is no child of b, the way a deeper line
    // searched before would leave it. Pinning has to stop after b.
    line[0] = ndp_root;
    line[1] = a;
    line[2] = b;
    line[3] = left_over;
    record.line[0] = ndp_root;
    record.line[1] = a;
    record.line[2] = b;
    record.stale = left_over;
  }

  // Solved nodes cached in the attacker's table, then the rest of the block in use.
  void fill_pool(int cached) {
    // These nodes wait on free_hashed and still answer from the hi table. The loop after this
    // takes the remaining free nodes without linking them into a tree, so reclaiming cannot get
    // them back.
    for (int i = 0; i < cached; ++i) {
      node* n = hashable(3, 1000 + i);
      settle(n, INFINITE, 0, 1, ESCAPE);
      ASSERT_EQ(hi_node_hash_store(n), 0);
      node_free_keep_solved(n);
    }
    while (free_node) hashable(9, 1);
    // Filling must not have opened a second block; the next allocation then meets the shortage for
    // certain.
    ASSERT_EQ(node_blocks, 1u);
  }

  node* line[8];
  node* off_line = nullptr;
};

TEST_F(NodeShortage, PrunesOffTheLineAndBringsBackTheCache) {
  verbosity = 9;
  shortage_hooks = {prune_off_line, count_status_line, note_heading};
  fill_pool(20000);
  run_state = RS_SEARCH;

  node* n = node_alloc();
  EXPECT_NE(n, nullptr);
  EXPECT_EQ(run_state, RS_SEARCH);
  EXPECT_EQ(record.prunes, 1);
  EXPECT_EQ(record.state_in_prune, RS_RECLAIM);
  EXPECT_TRUE(record.line_pinned);
  EXPECT_FALSE(record.stale_pinned) << "a left-over entry past the line is not pinned";
  EXPECT_EQ(record.status_lines, 1);
  EXPECT_EQ(record.headings,
            (std::vector<std::string>{"ノード不足発生時\n", "ノード不足発生対処後\n"}));

  EXPECT_EQ(ndp_root->next, line[1]);
  EXPECT_EQ(line[1]->sibling, nullptr);
  EXPECT_EQ(line[1]->next, line[2]);
  for (int d = 0; d < 3; ++d) EXPECT_EQ(line[d]->flags & NF_ON_LINE, 0) << d;
  EXPECT_EQ(free_hashed, nullptr);
  // The 20,000 cached nodes plus off_line and left_over, less the node just handed out. The two
  // from the prune were not enough, so the cache was swept as well.
  EXPECT_EQ(node_census().free_nodes, 20000u + 2 - 1);
  node* cached = hashable(3, 1000);
  EXPECT_EQ(hi_node_hash_find(cached), nullptr) << "the cache left the table";
  run_state = RS_SOLVE;
}

TEST_F(NodeShortage, EnoughFreedByThePruneAloneKeepsTheCache) {
  shortage_hooks = {prune_off_line, nullptr, nullptr};
  // With off_line and left_over the prune frees 12,002 nodes, enough without touching the cache.
  // The leaves share one key, which does no harm as they are in no table.
  for (int i = 0; i < 12000; ++i) push_child(off_line, hashable(2, 6));
  fill_pool(100);

  EXPECT_NE(node_alloc(), nullptr);
  EXPECT_EQ(node_census().free_nodes, 12000u + 2 - 1);
  EXPECT_EQ(node_census().free_hashed, 100u);
  node* cached = hashable(3, 1000);
  EXPECT_NE(hi_node_hash_find(cached), nullptr) << "the cache still answers";
  EXPECT_EQ(cached->PR_NO, INFINITE);
}

// The copies set aside by the post-processing belong to a search of another length: a
// shortage met meanwhile frees them, and none of them may reach a table, where it would
// answer for (or overwrite) an entry of the running search.
TEST_F(NodeShortage, SetAsideCopiesAreFreedNotStoredBack) {
  shortage_hooks = {prune_off_line, nullptr, nullptr};
  node* live = hashable(3, 2000);
  settle(live, 0, INFINITE, 3, MATE);
  ASSERT_EQ(hi_node_hash_store(live), 0);
  for (int i = 0; i < 12000; ++i) {
    // The first copy has the depth and keys of the live entry and a shorter mate, so storing it
    // back would change that entry's steps from 3 to 1. The others have no entry and would show up
    // as new ones.
    node* copy = hashable(3, i == 0 ? 2000 : 3000 + i);
    settle(copy, 0, INFINITE, 1, MATE);  // a shorter line than the live entry's
    copy->next = free_backup;
    free_backup = copy;
  }
  fill_pool(0);
  run_state = RS_SEARCH;

  EXPECT_NE(node_alloc(), nullptr);
  EXPECT_EQ(free_backup, nullptr);
  EXPECT_EQ(live->steps, 3) << "the live entry keeps its own result";
  // The key of the second copy, which would be found if the copies were put into the table on
  // their way to the free list.
  node* probe = hashable(3, 3001);
  EXPECT_EQ(hi_node_hash_find(probe), nullptr) << "no copy answers from the table";
  run_state = RS_SOLVE;
}

// A node expanded in a noted context, with its numbers and `leaves` children made and never
// searched.
node* expanded(std::uint16_t depth, std::uint64_t key, int leaves, std::uint16_t extra_flags = 0) {
  node* n = node_alloc();
  phase_free(n->php);
  n->php = nullptr;
  n->depth = depth;
  n->board_key = key;
  n->hand_key = 0x55;
  n->PR_NO = 3;
  n->DP_NO = 2;
  // A nonzero value in the regrow bits stands for the noted context. The children keep the numbers
  // 1 and 1 and no flags, which is what marks them as never searched.
  n->flags = static_cast<std::uint16_t>((1 << NF_REGROW_SHIFT) | extra_flags);
  for (int i = 0; i < leaves; ++i) {
    node* c = node_alloc();
    phase_free(c->php);
    c->php = nullptr;
    c->depth = static_cast<std::uint16_t>(depth + 1);
    c->board_key = key * 100 + static_cast<std::uint64_t>(i);
    push_child(n, c);
  }
  return n;
}

int child_count(const node* n) {
  int count = 0;
  for (const node* c = n->next; c; c = c->sibling) ++count;
  return count;
}

std::vector<node*> pruned_roots;
bool note_pruned_root(node* root) {
  pruned_roots.push_back(root);
  return false;
}

// Only the children made and never searched of unresolved nodes off the line go; each such
// node keeps its numbers, marks and table entry.
TEST_F(NodeShortage, FreesOnlyChildrenNeverSearchedOffTheLine) {
  // Without a prune hook the nodes gained can come only from dropping unsearched children.
  shortage_hooks = {nullptr, nullptr, nullptr};
  node* a = line[1];
  node* all_leaves = expanded(2, 10, 12000);
  ASSERT_EQ(hi_node_hash_store(all_leaves), 0);
  // Its searched child keeps the list of mixed whole, so both children stay. That child is itself
  // unresolved and noted, and loses its single leaf.
  node* mixed = expanded(2, 11, 1);
  node* searched = expanded(3, 12, 1);
  push_child(mixed, searched);
  node* proven = expanded(2, 13, 2);
  settle(proven, 0, INFINITE, 3, 0);
  node* unnoted = expanded(2, 14, 2);
  unnoted->flags = 0;  // made in a context that could not be noted
  node* shared_child = expanded(2, 15, 2);
  // One shared child is enough to keep the whole list of its parent.
  shared_child->next->flags = NF_SHARED;
  for (node* n : {all_leaves, mixed, proven, unnoted, shared_child}) push_child(a, n);
  node* on_line = line[2];
  // A leaf that looks never searched, under a node with a noted context: being on the line is what
  // keeps it.
  node* line_leaf = expanded(3, 16, 0);
  line_leaf->flags = 0;
  line_leaf->PR_NO = line_leaf->DP_NO = 1;
  push_child(on_line, line_leaf);
  on_line->flags |= 1 << NF_REGROW_SHIFT;
  fill_pool(0);

  EXPECT_NE(node_alloc(), nullptr);
  EXPECT_EQ(all_leaves->next, nullptr);
  EXPECT_EQ(all_leaves->PR_NO, 3u);
  EXPECT_EQ(all_leaves->DP_NO, 2u);
  EXPECT_EQ(all_leaves->flags, (1 << NF_REGROW_SHIFT) | NF_HI_HASHED) << "it makes them again when searched";
  EXPECT_EQ(hi_node_hash_find(hashable(2, 10)), all_leaves) << "its table entry stays";
  EXPECT_EQ(child_count(mixed), 2);
  EXPECT_EQ(searched->next, nullptr) << "a searched child's own unsearched children go";
  EXPECT_EQ(child_count(proven), 2);
  EXPECT_EQ(child_count(unnoted), 2);
  EXPECT_EQ(child_count(shared_child), 2);
  EXPECT_EQ(child_count(on_line), 1);
  // 12,000 leaves of all_leaves and the one of searched, less the node handed out and the probe
  // made for the lookup above.
  EXPECT_EQ(node_census().free_nodes, 12000u + 1 - 1 - 1);
}

// During a re-search of a copy that stands in a node's place on the line, the line is pinned
// through the copy and the node, and below the copy the tree is pruned and thinned as below
// the root.
TEST_F(NodeShortage, ReachesBelowTheStandInCopy) {
  pruned_roots.clear();
  shortage_hooks = {note_pruned_root, nullptr, nullptr};
  node* original = line[2];
  original->flags |= 1 << NF_REGROW_SHIFT;
  original->PR_NO = 3;
  node* leaf = expanded(3, 20, 0);
  leaf->flags = 0;
  leaf->PR_NO = leaf->DP_NO = 1;
  push_child(original, leaf);
  node* copy = expanded(2, 21, 1);
  node* below = expanded(3, 22, 12000);
  push_child(copy, below);
  line[2] = copy;
  set_line_stand_in(copy, original);
  fill_pool(0);

  EXPECT_NE(node_alloc(), nullptr);
  // The tree under the root is pruned first, then the one under the copy.
  EXPECT_EQ(pruned_roots, (std::vector<node*>{ndp_root, copy}));
  EXPECT_EQ(below->next, nullptr);
  EXPECT_EQ(child_count(copy), 2) << "the copy is on the line";
  EXPECT_EQ(child_count(original), 1) << "so is the node it stands for";
  EXPECT_EQ(original->flags & NF_ON_LINE, 0);
  EXPECT_EQ(copy->flags & NF_ON_LINE, 0);
  // The pair is global and its nodes go back with the pools, so it has to be cleared before the
  // next test.
  set_line_stand_in(nullptr, nullptr);
}

using NodeShortageDeathTest = NodeShortage;

TEST_F(NodeShortageDeathTest, NeverFreesANodeOfTheLine) {
  // The hook frees b while it is pinned. The check in the free ends the run, so a node of the line
  // cannot be handed out a second time.
  record.doomed_line_node = line[2];
  shortage_hooks = {prune_line_too, nullptr, nullptr};
  fill_pool(0);
  EXPECT_EXIT(node_alloc(), testing::ExitedWithCode(255), ": !\\(ndp->flags & NF_ON_LINE\\)\n");
}

TEST_F(NodeShortageDeathTest, TooLittleToReclaimEndsTheRun) {
  shortage_hooks = {prune_off_line, nullptr, nullptr};
  // 5,000 cached nodes and the two from the prune are too few to go on with, whereas the 12,002 of
  // the earlier test were enough. The run then ends with the same report and status as a plain
  // exhausted budget.
  fill_pool(5000);
  EXPECT_EXIT((join_stdout_to_stderr(), node_alloc()), testing::ExitedWithCode(9),
              starts_with("\n\n空メモリ：10MB  要求メモリ：16MB"
                          "tovu: ノード構造体領域メモリ割当てエラー...\n"));
}

// ---- counts of a position ----

TEST_F(NodePool, PositionCounts) {
  std::uint8_t saved_hand_pcs[HAND_CODES];
  std::memcpy(saved_hand_pcs, hand_pcs, sizeof hand_pcs);
  // 0xff marks a code as not held in hand. Just the two codes set below count, so the five PC_KA
  // in the root's hand must be left out.
  std::memset(hand_pcs, 0xff, sizeof hand_pcs);
  hand_pcs[0] = PC_FU;
  hand_pcs[1] = PC_HI;

  phase root{};
  root.board[0] = B_HI | PC_FU;
  root.board[10] = B_HI | PC_OU;
  root.board[20] = B_YO | PC_OU;
  root.board[30] = B_YO | PC_KI;
  root.board[40] = B_YO | PC_GI;
  root.board[50] = B_HI | B_YO | PC_KE;  // neutral
  root.hi_hand[PC_FU] = 2;
  root.hi_hand[PC_HI] = 1;
  root.hi_hand[PC_KA] = 5;  // not a code held in hand here
  root.yo_hand[PC_FU] = 4;
  struct count_case {
    std::uint8_t mask;
    // For B_HI three squares, the neutral piece among them, and 2 + 1 pieces in hand make 6. For
    // B_YO there are four squares and nothing for the four PC_FU in yo_hand, which are not
    // counted. With both bits the neutral piece counts once, so it is 6 squares and 3 in hand.
    int count;
  } cases[] = {{B_HI, 3 + 3}, {B_YO, 4}, {B_HI | B_YO, 6 + 3}};
  for (const count_case& c : cases) {
    EXPECT_EQ(count_owned_pieces(&root, c.mask), c.count) << int(c.mask);
  }

  // count_diff_from_root() compares with the first position of the path, so the root has to be
  // placed there.
  phase* path[1] = {&root};
  path_phase = path;
  phase later = root;
  // The piece moves from square 0 to square 1, so two squares differ. The two pieces taken out of
  // the hand add nothing.
  later.board[0] = 0;
  later.board[1] = B_HI | PC_FU;
  later.hi_hand[PC_FU] = 0;
  EXPECT_EQ(count_diff_from_root(&later), 2) << "hands are not compared";
  std::memcpy(hand_pcs, saved_hand_pcs, sizeof hand_pcs);
}

}  // namespace
}  // namespace tovu
