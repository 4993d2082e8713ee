// The post-processing of a proven df-pn tree on hand-built trees, with the node functions
// and the printing replaced by recording fakes.
#include "core/line.h"
#include "search/post.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/option_words.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "run/option.h"
#include "search/dfpn_numbers.h"
#include "search/extract.h"
#include "search/node_hash.h"
#include "search/pool.h"
#include "search/print.h"

namespace tovu {
namespace {

struct search_call {
  node* n;
  int depth;
  int length;
  bool attacker;
};

struct fakes {
  std::vector<std::string> messages;
  std::vector<search_call> searches;
  std::vector<std::string> applies;  // "hi" / "yo", then the key update "+hi" / "+yo"
  std::function<void(node*, bool)> search;
  std::function<void(node*, int)> solutions;
  int note_cooks = 0;
} fake;

void record_search(node* n, bool attacker) {
  fake.searches.push_back({n, n->depth, length, attacker});
  if (fake.search) fake.search(n, attacker);
}

post_calls_table fake_calls() {
  post_calls_table t = default_post_calls();
  t.hi_direct = [](node* n) { record_search(n, true); };
  t.hi_self = [](node* n) { record_search(n, true); };
  t.yo_direct = [](node* n) { record_search(n, false); };
  t.yo_self = [](node* n) { record_search(n, false); };
  t.hi_apply = [](const phase*, const move*, phase*) { fake.applies.push_back("hi"); return 0; };
  t.yo_apply = [](const phase*, const move*, phase*) { fake.applies.push_back("yo"); return 0; };
  t.hi_hash = [](const phase*, phase*) { fake.applies.push_back("+hi"); };
  t.yo_hash = [](const phase*, phase*) { fake.applies.push_back("+yo"); };
  t.print_message = [](const char* text, int, int, int) { fake.messages.push_back(text); };
  t.print_status_line = [](FILE*, int) {};
  t.print_solutions = [](node* root, int pass) {
    if (fake.solutions) fake.solutions(root, pass);
  };
  t.print_solution_notes = [] { cook_count = fake.note_cooks; };
  t.format_note_move = [](const move* mv, char* text, const move*, int) {
    return std::snprintf(text, NOTE_MOVE_TEXT_SIZE, "m%d", mv->to);
  };
  t.print_proven_tree = [](const node*, FILE*) {};
  return t;
}

enum state { PROVEN, DISPROVEN, DEAD, OPEN, LOOP };

constexpr int PLIES = 32;

class Post : public testing::Test {
 protected:
  void SetUp() override {
    reset_pools();
    reset_rule_state();
    reset_options();
    reset_post_state();
    // A problem set up earlier in this process may have left larger tables.
    ASSERT_TRUE(size_node_tables(NODE_HASH_MIN_HEADS));
    mem_budget = 64u << 20;
    fake = fakes{};
    post_calls = fake_calls();
    rule_kind = RK_DIRECT;
    set_length(7);
    for (int i = 0; i < PLIES; ++i) {
      line[i] = nullptr;
      positions[i] = phase{};
      position_ptrs[i] = &positions[i];
    }
    path_node = line;
    path_phase = position_ptrs;
    path_size = PLIES;
    alloc_thresholds(PLIES);
    cook_count = 0;
    solutions = 0;
    verbosity = 0;
  }
  void TearDown() override {
    post_calls = default_post_calls();
    reset_pools();
    free_thresholds();
    path_node = nullptr;
    path_phase = nullptr;
    path_size = 0;
    reset_rule_state();
    reset_options();
    reset_post_state();
    cook_count = 0;
    solutions = 0;
    decl_length = 0;
    run_state = RS_SOLVE;
  }

  static void set_length(int l) {
    length = static_cast<std::uint16_t>(l);
    decl_length = static_cast<std::uint16_t>(l);
  }

  static void settle(node* n, state s, int steps = 0xffff) {
    switch (s) {
      case PROVEN:
        n->PR_NO = 0, n->DP_NO = INFINITE, n->flags |= NF_PROVEN | NF_SETTLED;
        break;
      case DISPROVEN:
        n->PR_NO = INFINITE, n->DP_NO = 0, n->flags |= NF_DISPROVEN | NF_SETTLED;
        break;
      case DEAD:
        n->PR_NO = 0, n->DP_NO = 0, n->flags |= NF_DEAD | NF_SETTLED;
        break;
      case OPEN:
        n->PR_NO = 1, n->DP_NO = 1;
        break;
      case LOOP:
        n->PR_NO = 0, n->DP_NO = 0, n->flags |= NF_LOOP | NF_SETTLED;
        break;
    }
    n->steps = static_cast<std::uint16_t>(steps);
  }

  // A tree node without a position of its own, linked at the end of the parent's list.
  node* add(node* parent, state s, int steps = 0xffff) {
    node* n = node_alloc();
    phase_free(n->php);
    n->php = nullptr;
    n->depth = parent ? static_cast<std::uint16_t>(parent->depth + 1) : 0;
    n->board_key = ++next_key;
    n->hand_key = 7;
    n->mv = no_move_template;
    n->mv.to = static_cast<std::uint8_t>(next_key % 81);
    settle(n, s, steps);
    if (parent) {
      node** link = &parent->next;
      while (*link) link = &(*link)->sibling;
      *link = n;
    }
    return n;
  }

  // A root of the current line.
  node* add_root(state s, int steps) {
    node* r = add(nullptr, s, steps);
    ndp_root = r;
    line[0] = r;
    return r;
  }

  static std::vector<node*> children(const node* n) {
    std::vector<node*> out;
    for (node* c = n->next; c; c = c->sibling) out.push_back(c);
    return out;
  }

  // Takes every free node, as a search that filled the pool would.
  static void fill_pool() {
    while (free_node) {
      node* n = node_alloc();
      phase_free(n->php);
      n->php = nullptr;
    }
  }

  int count(const std::string& text) const {
    int k = 0;
    for (const std::string& m : fake.messages) k += m == text ? 1 : 0;
    return k;
  }

  node* line[PLIES];
  phase positions[PLIES];
  phase* position_ptrs[PLIES];
  std::uint64_t next_key = 100;
};

// ---- the replay of one ply ----

TEST_F(Post, ReplayUsesTheMoverAndTheKeySideOfTheMove) {
  struct replay_case {
    int depth;
    bool other_side;
    const char* apply;
    const char* keys;
  } cases[] = {
      {1, false, "hi", "+hi"},  // the root (attacker) made the move
      {1, true, "hi", "+yo"},
      {2, false, "yo", "+yo"},
      {2, true, "yo", "+hi"},
  };
  for (const replay_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " other side " << c.other_side);
    fake.applies.clear();
    node n{};
    n.depth = static_cast<std::uint16_t>(c.depth);
    n.mv = no_move_template;
    n.mv.flags = c.other_side ? MV_OTHER_SIDE : 0;
    replay_path_ply(&n);
    EXPECT_EQ(fake.applies, (std::vector<std::string>{c.apply, c.keys}));
    EXPECT_EQ(line[c.depth], &n);
  }
  fake.applies.clear();
  node root{};
  replay_path_ply(&root);
  EXPECT_TRUE(fake.applies.empty()) << "depth 0 replays nothing";
}

// ---- pruning ----

TEST_F(Post, PruneKeepsWhatTheSolutionNeeds) {
  struct prune_case {
    const char* what;
    bool cooks;
    bool pinned;
    int extra;
    std::vector<const char*> root_children;
    std::vector<const char*> a_children;
  } cases[] = {
      {"plain", false, false, 0, {"a", "e", "l"}, {"a1"}},
      {"cooks keep the longer mate", true, false, 0, {"a", "b", "e", "l"}, {"a1"}},
      {"refutations past the length stay with XXD", false, false, 2, {"a", "c", "e", "f", "l"}, {"a1"}},
      {"a pinned line keeps its lists", false, true, 0, {"a", "b", "c", "d", "e", "f", "l"}, {"a1", "a2", "a3"}},
  };
  for (const prune_case& pc : cases) {
    SCOPED_TRACE(pc.what);
    reset_pools();
    set_length(5);
    extra_cook_depth = static_cast<std::uint16_t>(pc.extra);
    if (pc.extra) decl_length = 1;
    std::vector<std::pair<node*, const char*>> names;
    node* root = add_root(PROVEN, 5);
    node* a = add(root, PROVEN, 4);
    names.push_back({a, "a"});
    names.push_back({add(a, PROVEN, 3), "a1"});
    names.push_back({add(a, PROVEN, 1), "a2"});  // a shorter reply of the defence
    names.push_back({add(a, DEAD), "a3"});
    node* b = add(root, PROVEN, 6);  // a longer mate
    names.push_back({b, "b"});
    names.push_back({add(root, DISPROVEN, 2), "c"});
    names.push_back({add(root, DEAD), "d"});
    names.push_back({add(root, OPEN), "e"});
    node* f = add(root, PROVEN, 4);  // a defence that the tree shows refuted
    names.push_back({f, "f"});
    add(f, DISPROVEN, 2);
    add(f, PROVEN, 3);
    names.push_back({add(root, LOOP), "l"});
    auto name_of = [&](const node* n) {
      for (auto& [p, s] : names) {
        if (p == n) return std::string(s);
      }
      return std::string("?");
    };
    if (pc.pinned) {
      root->flags |= NF_ON_LINE;
      a->flags |= NF_ON_LINE;
    }
    ASSERT_EQ(yo_node_hash_store(b), 0);

    if (pc.cooks) {
      prune_mate_tree_cooks(root);
    } else {
      prune_mate_tree(root);
    }
    std::vector<std::string> got, want;
    for (node* c : children(root)) got.push_back(name_of(c));
    for (const char* s : pc.root_children) want.push_back(s);
    EXPECT_EQ(got, want);
    got.clear();
    want.clear();
    for (node* c : children(a)) got.push_back(name_of(c));
    for (const char* s : pc.a_children) want.push_back(s);
    EXPECT_EQ(got, want);
    const std::vector<node*> kept = children(root);
    if (std::find(kept.begin(), kept.end(), f) != kept.end()) {
      EXPECT_TRUE(f->PR_NO == INFINITE && f->DP_NO == 0) << "a defence with a refuted reply is refuted";
      EXPECT_EQ(f->next, nullptr) << "a refuted defence loses its children";
    }
    if (!pc.cooks && !pc.pinned) {
      // The dropped longer mate still answers from its table.
      node probe{};
      probe.depth = b->depth;
      probe.board_key = b->board_key;
      probe.hand_key = b->hand_key;
      probe.PR_NO = probe.DP_NO = 1;
      EXPECT_EQ(yo_node_hash_find(&probe), b);
      EXPECT_EQ(free_hashed, b);
    }
    extra_cook_depth = 0;
  }
}

// ---- node-table sweeps ----

class Sweep : public Post {
 protected:
  void SetUp() override {
    Post::SetUp();
    set_length(5);
    // Attacker-to-move entries at even depths, defender-to-move ones at odd depths.
    e1 = entry(3, PROVEN, 2, false);     // reaches the length
    e2 = entry(2, PROVEN, 4, true);      // beyond the length
    e3 = entry(4, DISPROVEN, 0xffff, true);
    e4 = entry(1, OPEN, 0xffff, false);  // unsolved
    node_free_keep_solved(e2);           // freed, still answering
  }
  node* entry(int depth, state s, int steps, bool hi) {
    node* n = add(nullptr, s, steps);
    n->depth = static_cast<std::uint16_t>(depth);
    EXPECT_EQ(hi ? hi_node_hash_store(n) : yo_node_hash_store(n), 0);
    return n;
  }
  static node* find(const node* e, bool hi) {
    node probe{};
    probe.depth = e->depth;
    probe.board_key = e->board_key;
    probe.hand_key = e->hand_key;
    probe.PR_NO = probe.DP_NO = 1;
    return hi ? hi_node_hash_find(&probe) : yo_node_hash_find(&probe);
  }
  static std::uint64_t length_of(const node* list) {
    std::uint64_t k = 0;
    for (; list; list = list->next) ++k;
    return k;
  }
  node *e1 = nullptr, *e2 = nullptr, *e3 = nullptr, *e4 = nullptr;
};

TEST_F(Sweep, ModesEmptyBackUpAndRestoreTheTables) {
  struct sweep_case {
    const char* what;
    std::vector<int> modes;
    std::uint64_t backups;
    std::uint64_t hashed;     // free_hashed length
    bool e1_found, e2_found, e3_found;
  } cases[] = {
      {"0 empties", {0}, 0, 1, false, false, false},
      {"1 backs up the solved entries", {1}, 3, 1, false, false, false},
      {"2 keeps the short solved entries", {2}, 0, 2, true, false, false},
      {"1 then 8 frees the backups", {1, 8}, 0, 1, false, false, false},
      {"8 without backups empties", {8}, 0, 1, false, false, false},
      {"1 then 9 restores by side to move", {1, 9}, 0, 4, true, true, true},
      {"7 takes the freed entries out", {7}, 0, 0, true, false, true},
  };
  for (const sweep_case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const std::uint64_t free_before = node_census().free_nodes;
    for (int m : c.modes) sweep_hash_nodes(m);
    EXPECT_EQ(length_of(free_backup), c.backups);
    EXPECT_EQ(length_of(free_hashed), c.hashed);
    node* f1 = find(e1, false);
    node* f2 = find(e2, true);
    node* f3 = find(e3, true);
    EXPECT_EQ(f1 != nullptr, c.e1_found);
    EXPECT_EQ(f2 != nullptr, c.e2_found);
    EXPECT_EQ(f3 != nullptr, c.e3_found);
    EXPECT_EQ(find(e4, false) != nullptr, c.modes == std::vector<int>{7}) << "unsolved entry";
    if (f1) {
      EXPECT_EQ(f1->steps, 2);
    }
    if (c.modes[0] <= 2) {
      for (node* e : {e1, e2, e3, e4}) EXPECT_EQ(e->flags & NF_HASHED, 0);
    }
    for (node* b = free_backup; b; b = b->next) {
      EXPECT_EQ(b->flags & NF_HASHED, 0);
      EXPECT_EQ(b->sibling, nullptr);
      EXPECT_EQ(b->php, nullptr);
    }
    if (c.modes == std::vector<int>{1, 8}) {
      EXPECT_EQ(node_census().free_nodes, free_before);
    }
  }
}

TEST_F(Sweep, BackupUnderANodeShortageLosesNoEntry) {
  reset_pools();
  set_length(5);
  rule_kind = RK_DIRECT;
  mem_budget = 10160000;  // one block of each pool
  shortage_hooks.prune_tree = post_prune_for_shortage;
  node* root = add_root(PROVEN, 5);
  // Cached refutations that only the reclamation can give back, then three solved
  // entries of the tree.
  for (int i = 0; i < 10500; ++i) {
    node* n = add(nullptr, DISPROVEN, 1);
    n->depth = 2;
    ASSERT_EQ(hi_node_hash_store(n), 0);
    node_free_keep_solved(n);
  }
  for (int i = 0; i < 3; ++i) {
    node* n = add(root, PROVEN, 4);
    ASSERT_EQ(yo_node_hash_store(n), 0);
  }
  fill_pool();
  ASSERT_EQ(node_blocks, 1u);

  sweep_hash_nodes(1);
  EXPECT_EQ(length_of(free_backup), 3u) << "the cache went, the tree's entries were kept";
  for (node* b = free_backup; b; b = b->next) EXPECT_EQ(b->steps, 4);
  for (node* c : children(root)) EXPECT_EQ(c->flags & NF_HASHED, 0);
  EXPECT_EQ(root->flags & NF_ON_LINE, 0);
}

// A result serves a search of another length only where it holds there: a mate in s plies
// from ply d for every length from d + s on, a disproof for its own length and the shorter.
TEST_F(Post, ResultsHoldAtTheLengthsTheyProve) {
  struct hold_case {
    const char* what;
    state s;
    int depth, steps;
    std::uint16_t extra_flags;
    int found, now;
    bool holds;
  } cases[] = {
      {"a mate that ends within the shorter length", PROVEN, 3, 2, 0, 7, 5, true},
      {"a mate that ends beyond it", PROVEN, 3, 4, 0, 7, 5, false},
      {"a mate of a shorter search at a longer length", PROVEN, 3, 2, 0, 5, 7, true},
      {"a mate of unknown length", PROVEN, 3, 0xffff, 0, 7, 7, false},
      {"a disproof at a shorter length", DISPROVEN, 4, 1, 0, 7, 5, true},
      {"a disproof at the same length", DISPROVEN, 4, 1, 0, 7, 7, true},
      {"a disproof at a longer length", DISPROVEN, 4, 1, 0, 5, 7, false},
      {"a result that depends on a loop", PROVEN, 3, 2, NF_LOOP, 7, 7, false},
      {"an unsolved node", OPEN, 3, 0xffff, 0, 7, 5, false},
  };
  for (const hold_case& c : cases) {
    SCOPED_TRACE(c.what);
    node* n = add(nullptr, c.s, c.steps);
    n->depth = static_cast<std::uint16_t>(c.depth);
    n->flags |= c.extra_flags;
    EXPECT_EQ(result_holds_at(n, static_cast<std::uint16_t>(c.found), static_cast<std::uint16_t>(c.now)), c.holds);
  }
}

// A refutation of a search some plies shorter says as much that many plies deeper at the
// longer length; nothing else is moved.
TEST_F(Post, RefutationsHoldDeeperAtALongerLength) {
  struct held_case {
    const char* what;
    state s;
    std::uint16_t extra_flags;
    int depth, found, now;
    bool held;
    int depth_after;
  } cases[] = {
      {"two plies shorter", DISPROVEN, 0, 2, 5, 7, true, 4},
      {"four plies shorter", DISPROVEN, 0, 1, 3, 7, true, 5},
      {"moved to the last ply", DISPROVEN, 0, 4, 5, 7, true, 6},
      {"moved to the length itself", DISPROVEN, 0, 5, 5, 7, false, 5},
      {"the same length", DISPROVEN, 0, 2, 7, 7, false, 2},
      {"a longer search", DISPROVEN, 0, 2, 7, 5, false, 2},
      {"an odd difference (the other side to move)", DISPROVEN, 0, 2, 6, 7, false, 2},
      {"a mate", PROVEN, 0, 2, 5, 7, false, 2},
      {"a refutation that depends on a loop", DISPROVEN, NF_LOOP, 2, 5, 7, false, 2},
      {"an unsolved node", OPEN, 0, 2, 5, 7, false, 2},
  };
  for (const held_case& c : cases) {
    SCOPED_TRACE(c.what);
    node* n = add(nullptr, c.s, 1);
    n->depth = static_cast<std::uint16_t>(c.depth);
    n->flags |= c.extra_flags;
    EXPECT_EQ(hold_disproof_longer(n, static_cast<std::uint16_t>(c.found), static_cast<std::uint16_t>(c.now)), c.held);
    EXPECT_EQ(n->depth, c.depth_after);
    EXPECT_EQ(n->steps, 1);
  }
}

// The set-aside entries of a search of length 5 seed the tables of a search of another
// length with copies of what holds there; the set-aside copies themselves stay.
TEST_F(Sweep, SeedsAreCopiesOfWhatHoldsAtTheNewLength) {
  struct seed_case {
    const char* what;
    int now;
    bool e1_found, e2_found, e3_found;
  } cases[] = {
      {"two plies shorter: the disproof only", 3, false, false, true},
      {"the same length: all but the mate beyond it", 5, true, false, true},
      {"two plies longer: the mates, not the disproof", 7, true, true, false},
  };
  for (const seed_case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    table_length = 5;
    sweep_hash_nodes(1);
    ASSERT_EQ(backup_length, 5);
    length = static_cast<std::uint16_t>(c.now);
    seed_tables_from_backup();
    EXPECT_EQ(length_of(free_backup), 3u) << "the cook check still restores them";
    node* f1 = find(e1, false);
    node* f2 = find(e2, true);
    node* f3 = find(e3, true);
    EXPECT_EQ(f1 != nullptr, c.e1_found);
    EXPECT_EQ(f2 != nullptr, c.e2_found);
    EXPECT_EQ(f3 != nullptr, c.e3_found);
    for (node* f : {f1, f2, f3}) {
      if (!f) continue;
      for (node* e : {e1, e2, e3}) EXPECT_NE(f, e) << "a copy answers, not the node of the tree";
      for (node* b = free_backup; b; b = b->next) EXPECT_NE(f, b);
    }
    if (f1) {
      EXPECT_EQ(f1->steps, 2);
    }
    EXPECT_EQ(find(e4, false), nullptr);
    EXPECT_EQ(table_length, 5) << "the disproofs answer for length 5 and less";
    sweep_hash_nodes(0);
    sweep_hash_nodes(7);
    sweep_hash_nodes(9);
    EXPECT_EQ(find(e1, false)->steps, 2) << "the restored entry of the proof";
    EXPECT_EQ(find(e3, true)->PR_NO, INFINITE);
  }
}

// ---- normalisation ----

TEST_F(Post, ReprovedDefencesEndTheNormalisation) {
  struct reprove_case {
    const char* what;
    state outcome;
    int steps;
    bool kept;  // the re-searched defence is still in the tree
    std::size_t searches;
  } cases[] = {
      {"proven", PROVEN, 3, true, 1},
      // Searched again once more, then left: the normalisation ends.
      {"loop-pending stays unresolved", LOOP, 0xffff, true, 2},
      {"refuted", DISPROVEN, 2, false, 1},
  };
  for (const reprove_case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    set_length(5);
    node* root = add_root(PROVEN, 5);
    root->flags |= NF_SETTLED;
    node* a = add(root, PROVEN, 4);
    node* a1 = add(a, PROVEN, 3);
    node* a2 = add(a, OPEN);
    add(a1, PROVEN, 2);
    fake.search = [&](node* n, bool) { settle(n, c.outcome, c.steps); };

    normalize_mate_tree(root);
    ASSERT_EQ(fake.searches.size(), c.searches);
    for (const search_call& s : fake.searches) EXPECT_EQ(s.n, a2);
    EXPECT_TRUE(fake.searches[0].attacker);
    EXPECT_EQ(fake.searches[0].depth, 2);
    EXPECT_EQ(run_state, RS_SOLVE);
    if (c.kept) {
      EXPECT_EQ(children(a), (std::vector<node*>{a1, a2}));
      EXPECT_EQ(tree_depth, 3);
    } else {
      // The defence is refuted now: the attacker's move is gone, the root keeps no line.
      EXPECT_TRUE(children(root).empty());
      EXPECT_EQ(tree_depth, 0);
    }
  }
}

TEST_F(Post, TerminalProofsFromTheTablesAreExpanded) {
  set_length(3);
  node* root = add_root(PROVEN, 3);
  node* a = add(root, PROVEN, 2);
  node* b = add(a, PROVEN, 1);
  node* b2 = add(a, PROVEN, 1);
  b->flags &= static_cast<std::uint16_t>(~NF_SETTLED);  // proven from a table, not expanded
  b2->flags &= static_cast<std::uint16_t>(~NF_SETTLED);
  fake.search = [&](node* n, bool) {
    add(n, PROVEN, 0);
    n->flags |= NF_SETTLED;
  };
  xx_bits = 0x83;
  normalize_mate_tree(root);
  ASSERT_EQ(fake.searches.size(), 2u);
  EXPECT_EQ(fake.searches[0].n, b);
  EXPECT_EQ(fake.searches[1].n, b2);
  EXPECT_EQ(count("末端詰手順を補正します...\n\n"), 1) << "the note is shown once";
  EXPECT_EQ(tree_depth, 3);
  EXPECT_EQ(xx_bits, 0x80) << "no trace lines from the re-searches";
}

// ---- variation early mates ----

TEST_F(Post, VariationMatingSoonerIsRemoved) {
  set_length(7);
  node* root = add_root(PROVEN, 7);
  node* a = add(root, PROVEN, 6);
  node* b1 = add(a, PROVEN, 5);
  node* b2 = add(a, PROVEN, 5);
  for (node* top : {b1, b2}) {
    node* n = top;
    for (int s = 4; s >= 0; --s) n = add(n, PROVEN, s);
  }
  tree_depth = 7;
  fake.search = [&](node* n, bool) {
    if (n->board_key == b2->board_key) {
      settle(n, PROVEN, 1);  // this defence is answered by a mate in one
      add(n, PROVEN, 0);
    } else {
      settle(n, DISPROVEN, 2);
    }
  };
  remove_variation_early_mates(root);
  ASSERT_EQ(fake.searches.size(), 2u);
  for (const search_call& s : fake.searches) {
    EXPECT_EQ(s.length, 5) << "two plies below the length";
    EXPECT_TRUE(s.attacker);
  }
  EXPECT_EQ(count("検査深度 5 で変化早詰を除去します...\n\n"), 1);
  EXPECT_EQ(length, 7);
  EXPECT_EQ(children(a), (std::vector<node*>{b1})) << "the defence keeps its longest reply";
  EXPECT_EQ(a->steps, 6);
  EXPECT_EQ(tree_depth, 7);
  EXPECT_EQ(test_depth, 0xffff) << "the option is left as given";
}

TEST_F(Post, TestDepthKeepsTheSideToMove) {
  struct depth_case {
    int length;
    int td;
    int shown;
    int searched;
  } cases[] = {
      {11, 3, 3, 5},  // depth 1 + 3 would hand the defence to the attacker: raised to 5
      {9, 6, 7, 7},   // wrong parity raised by one; capped two below the length
      {9, 0xffff, 7, 7},
  };
  for (const depth_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.length << " TD " << c.td);
    TearDown();
    SetUp();
    set_length(c.length);
    test_depth = static_cast<std::uint16_t>(c.td);
    node* root = add_root(PROVEN, c.length);
    node* n = add(root, PROVEN, c.length - 1);
    for (int s = c.length - 2; s >= 0; --s) n = add(n, PROVEN, s);
    node* open = add(root, OPEN);
    tree_depth = static_cast<std::uint16_t>(c.length);
    fake.search = [&](node* x, bool) { settle(x, DISPROVEN, 1); };
    remove_variation_early_mates(root);
    ASSERT_EQ(fake.searches.size(), 1u);
    EXPECT_EQ(fake.searches[0].depth, 1);
    EXPECT_EQ(fake.searches[0].length, c.searched);
    EXPECT_FALSE(fake.searches[0].attacker);
    char shown[96];
    std::snprintf(shown, sizeof shown, "検査深度 %d で変化早詰を除去します...\n\n", c.shown);
    EXPECT_EQ(count(shown), 1);
    EXPECT_EQ(test_depth, c.td);
    EXPECT_EQ(open->PR_NO, 1u) << "an unproven re-search leaves the node as it was";
  }
}

TEST_F(Post, ShallowTreeSkipsTheVariationCheck) {
  set_length(3);
  node* root = add_root(PROVEN, 3);
  add(root, OPEN);
  add(root, PROVEN, 2);
  tree_depth = 3;
  remove_variation_early_mates(root);
  EXPECT_TRUE(fake.searches.empty());
  EXPECT_TRUE(fake.messages.empty());
}

// The cook check proves x with two defences that both seem to last to the end, but y2 is
// answered by a mate in one: the notes, made of the tree the cook check leaves, would
// report x as a cook by way of y2 when x's only longest defence is y1.
TEST_F(Post, CookLineDefenceMatingSoonerIsRemoved) {
  set_length(7);
  node* root = add_root(PROVEN, 7);
  node* n = root;
  for (int s = 6; s >= 0; --s) n = add(n, PROVEN, s);
  node* x = add(root, OPEN);
  main_length = 7;
  tree_depth = 7;
  variation_test_depth = 5;  // as the main lines' clean-up left it
  node* y1 = nullptr;
  node* y2 = nullptr;
  fake.search = [&](node* c, bool) {
    if (c == x) {
      settle(c, PROVEN, 6);
      y1 = add(c, PROVEN, 5);
      y2 = add(c, PROVEN, 5);  // recorded with the longer mate the proof met first
      for (node* top : {y1, y2}) {
        node* m = top;
        for (int s = 4; s >= 0; --s) m = add(m, PROVEN, s);
      }
    } else if (y2 && c->board_key == y2->board_key) {
      settle(c, PROVEN, 1);
      add(c, PROVEN, 0);
    } else {
      settle(c, DISPROVEN, 2);
    }
  };
  check_cooks(root);
  ASSERT_NE(y2, nullptr);
  EXPECT_EQ(children(x), (std::vector<node*>{y1})) << "the cook keeps its longest defence";
  EXPECT_EQ(x->steps, 6);
  EXPECT_EQ(cook_count, 1);
  ASSERT_EQ(fake.searches.size(), 3u);
  EXPECT_EQ(fake.searches[0].n, x);
  for (int i : {1, 2}) {
    EXPECT_TRUE(fake.searches[i].attacker);
    EXPECT_EQ(fake.searches[i].depth, 2);
    EXPECT_EQ(fake.searches[i].length, 5) << "two plies below the cook's end";
  }
  EXPECT_EQ(length, 7);
  EXPECT_EQ(count("検査深度 5 で変化早詰を除去します...\n\n"), 0) << "the cook check's message stands";
}

// ---- the whole post-processing ----

// A mate in three with an unexplored first move x of the attacker: 1 solution printed.
class Finish : public Post {
 protected:
  void build() {
    set_length(3);
    root = add_root(PROVEN, 3);
    root->flags |= NF_SETTLED;
    a = add(root, PROVEN, 2);
    node* b = add(a, PROVEN, 1);
    add(b, PROVEN, 0);
    x = add(root, OPEN);
    fake.solutions = [](node*, int pass) {
      if (pass == 0) solutions += 1;
    };
  }
  // A mate in five, with an unexplored first move x of the attacker.
  void build_five() {
    set_length(5);
    root = add_root(PROVEN, 5);
    root->flags |= NF_SETTLED;
    node* n = root;
    for (int steps = 4; steps >= 0; --steps) n = add(n, PROVEN, steps);
    x = add(root, OPEN);
    fake.solutions = [](node*, int pass) {
      if (pass == 0) solutions += 1;
    };
  }
  // Whether the table of the side holds an entry with the keys and depth of `keys`; the
  // entry's result is copied into `found`.
  static bool table_has(const node& keys, bool hi, node& found) {
    found = node{};
    found.depth = keys.depth;
    found.board_key = keys.board_key;
    found.hand_key = keys.hand_key;
    found.PR_NO = found.DP_NO = 1;
    return (hi ? hi_node_hash_find(&found) : yo_node_hash_find(&found)) != nullptr;
  }
  node* root = nullptr;
  node* a = nullptr;
  node* x = nullptr;
};

TEST_F(Finish, CookCheckCountsAlternativeMates) {
  struct cook_case {
    const char* what;
    std::uint8_t nsam;
    int limit;
    bool x_mates;
    bool x_searched;
    int cooks;
  } cases[] = {
      {"a cook", 0, 10, true, true, 1},
      {"no cook", 0, 10, false, true, 0},
      {"/ENSAM", 0xff, 10, true, false, 0},
      {"solution limit reached", 0, 1, true, false, 0},
  };
  for (const cook_case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    build();
    opt_nsam = c.nsam;
    sol_limit = c.limit;
    test_depth = 5;
    fake.search = [&](node* n, bool) {
      if (n->depth == 0) {
        settle(n, DISPROVEN, 1);  // no mate in one
      } else if (n == x && c.x_mates) {
        settle(n, PROVEN, 2);
      } else {
        settle(n, DISPROVEN, 1);
      }
    };
    fake.note_cooks = c.cooks;  // the notes print one 余詰 per cook
    finish_proven_root(root);
    bool searched = false;
    for (const search_call& s : fake.searches) searched = searched || s.n == x;
    EXPECT_EQ(searched, c.x_searched);
    EXPECT_EQ(cook_count, c.cooks);
    EXPECT_EQ(solutions, 1 + c.cooks);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(post_unrecovered, 0);
    EXPECT_EQ(early_mate_found, 0);
    EXPECT_EQ(count("早詰の有無を確認します...\n\n"), 1);
    EXPECT_EQ(count("余詰の有無を確認します...\n\n"), c.x_searched ? 1 : 0);
    EXPECT_EQ(test_depth, 5);
    EXPECT_EQ(shortage_hooks.prune_tree, nullptr) << "the hook is handed back";
  }
}

// The cook check stops past the solution limit; the verdict then says so even when the
// notes, which merge cooks of one move, stay below the limit.
TEST_F(Finish, CookCheckStoppedAtTheLimitIsReported) {
  struct limit_case {
    int limit;
    std::size_t searched;
    std::uint8_t cut;
    const char* label;
  } cases[] = {
      {10, 4, 0, "検討完了\n"},
      {3, 4, 0xff, "余詰打切\n"},  // four mates found past a limit of three
      {2, 3, 0xff, "余詰打切\n"},  // the fourth alternative is never searched
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit);
    TearDown();
    SetUp();
    build();
    for (int i = 0; i < 3; ++i) add(root, OPEN);
    sol_limit = c.limit;
    test_depth = 5;
    std::size_t alternatives = 0;
    fake.search = [&](node* n, bool) {
      if (n->depth == 1 && n != a) {
        if (run_state == RS_COOK_CHECK) ++alternatives;
        settle(n, PROVEN, 2);
      } else {
        settle(n, DISPROVEN, 1);
      }
    };
    fake.note_cooks = 1;  // the notes merge the cooks into one
    finish_proven_root(root);
    EXPECT_EQ(alternatives, c.searched);
    EXPECT_EQ(solutions, 2);
    EXPECT_EQ(cook_walk_cut, c.cut);
    EXPECT_STREQ(final_result_label(), c.label);
  }
}

TEST_F(Finish, EarlyMateOfTheRootIsAnnounced) {
  set_length(3);
  root = add_root(PROVEN, 1);  // the search proved a mate in one
  add(root, PROVEN, 0);
  fake.solutions = [](node*, int pass) {
    if (pass == 0) solutions += 1;
  };
  fake.search = [](node* n, bool) { settle(n, DISPROVEN, 1); };
  finish_proven_root(root);
  EXPECT_EQ(count("1手の早詰を検出しました...\n\n"), 1);
  EXPECT_EQ(early_mate_found, 0xff);
  EXPECT_EQ(count("余詰の有無を確認します...\n\n"), 0) << "no cook check after an early mate";
  EXPECT_EQ(length, 3);
}

// The early-mate check searches two plies shorter with the proof's refutations already in
// the tables, but not with its mates that end beyond the shorter length.
TEST_F(Finish, EarlyMateCheckStartsFromTheRefutationsOfTheProof) {
  build_five();
  node* refuted = add(nullptr, DISPROVEN, 1);  // a refutation the proof stored
  refuted->depth = 2;
  ASSERT_EQ(hi_node_hash_store(refuted), 0);
  node_free_keep_solved(refuted);
  node* late = add(nullptr, PROVEN, 3);  // a mate from ply 1 that ends at ply 4
  late->depth = 1;
  ASSERT_EQ(yo_node_hash_store(late), 0);
  node_free_keep_solved(late);
  const node refuted_keys = *refuted, late_keys = *late;
  bool refutation_known = false, late_mate_known = true;
  fake.search = [&](node* s, bool) {
    if (s->depth == 0 && length == 3) {
      node found{};
      refutation_known = table_has(refuted_keys, true, found) && is_disproven(&found);
      late_mate_known = table_has(late_keys, false, found);
    }
    settle(s, DISPROVEN, 1);
  };
  finish_proven_root(root);
  EXPECT_TRUE(refutation_known);
  EXPECT_FALSE(late_mate_known) << "a mate at ply 4 does not hold within 3 plies";
  EXPECT_EQ(early_mate_found, 0);
}

// The cook check searches at the full length again: the proof's refutations answer there,
// those of the early-mate check two plies shorter (and its copies of the proof's) do not.
TEST_F(Finish, CookCheckForgetsTheRefutationsOfTheShorterSearch) {
  build_five();
  node* proof_refutation = add(nullptr, DISPROVEN, 1);
  proof_refutation->depth = 2;
  ASSERT_EQ(hi_node_hash_store(proof_refutation), 0);
  const node proof_keys = *proof_refutation;
  node_free_keep_solved(proof_refutation);
  node short_keys{};
  bool seeded = false, proof_known = false, short_known = true;
  fake.search = [&](node* s, bool) {
    node found{};
    if (s->depth == 0 && length == 3) {
      seeded = table_has(proof_keys, true, found);
      node* r = add(nullptr, DISPROVEN, 1);  // no mate within 3 plies from ply 2
      r->depth = 2;
      ASSERT_EQ(hi_node_hash_store(r), 0);
      short_keys = *r;
      node_free_keep_solved(r);
    } else if (s == x && length == 5) {
      proof_known = table_has(proof_keys, true, found) && is_disproven(&found);
      short_known = table_has(short_keys, true, found);
    }
    settle(s, DISPROVEN, 1);
  };
  finish_proven_root(root);
  EXPECT_TRUE(seeded);
  EXPECT_TRUE(proof_known);
  EXPECT_FALSE(short_known) << "no mate within 3 plies says nothing of 5";
}

// A refutation of the early-mate check that ends short of its length met no leaf cut off by
// the length: a copy of it answers in the cook check at the full length. One that reaches
// the length, or that a loop decided, does not.
TEST_F(Finish, CookCheckKeepsTheRefutationsThatMetNoDepthBound) {
  struct keep_case {
    const char* what;
    int steps;
    std::uint16_t extra_flags;
    bool known;
  } cases[] = {
      {"no check at ply 2", 0, 0, true},
      {"a refutation that reaches the shorter length", 1, 0, false},
      {"no check at ply 2 once a loop was cut", 0, NF_LOOP, false},
  };
  for (const keep_case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    build_five();
    node short_keys{};
    bool known = !c.known;
    node found{};
    fake.search = [&](node* s, bool) {
      if (s->depth == 0 && length == 3) {
        node* kept = add(nullptr, DISPROVEN, c.steps);
        kept->depth = 2;
        kept->flags |= c.extra_flags;
        ASSERT_EQ(hi_node_hash_store(kept), 0);
        short_keys = *kept;
        node_free_keep_solved(kept);
      } else if (s == x && length == 5) {
        known = table_has(short_keys, true, found) && is_disproven(&found);
        if (known) {
          EXPECT_EQ(found.steps, c.steps);
        }
      }
      settle(s, DISPROVEN, 1);
    };
    finish_proven_root(root);
    EXPECT_EQ(known, c.known);
  }
}

TEST_F(Post, RefutationsHoldAtLongerLengthsWhenNoLeafMetTheLength) {
  struct longer_case {
    const char* what;
    state s;
    int depth, steps;
    std::uint16_t extra_flags;
    std::uint32_t kind;
    std::uint16_t trace;
    bool holds;
  } cases[] = {
      {"a refutation that ends two plies short", DISPROVEN, 3, 2, 0, RK_DIRECT, 0, true},
      {"one that ends at the length", DISPROVEN, 3, 4, 0, RK_DIRECT, 0, false},
      {"a refutation of unknown length", DISPROVEN, 3, 0xffff, 0, RK_DIRECT, 0, false},
      {"a refutation that a loop decided", DISPROVEN, 3, 0, NF_LOOP, RK_DIRECT, 0, false},
      {"a mate", PROVEN, 3, 0, 0, RK_DIRECT, 0, false},
      {"an unsolved node", OPEN, 3, 0, 0, RK_DIRECT, 0, false},
      {"the self-mate's refutations by the length", DISPROVEN, 3, 0, 0, RK_SELF, 0, false},
      {"the /T depth's refutations", DISPROVEN, 3, 0, 0, RK_DIRECT, 4, false},
  };
  for (const longer_case& c : cases) {
    SCOPED_TRACE(c.what);
    rule_kind = c.kind;
    trace_depth = c.trace;
    node* n = add(nullptr, c.s, c.steps);
    n->depth = static_cast<std::uint16_t>(c.depth);
    n->flags |= c.extra_flags;
    EXPECT_EQ(disproof_holds_longer(n, 7), c.holds);
  }
  trace_depth = 0;
}

// Where the attacker has no king, the early-mate check's refutations answer in the cook check
// two plies deeper (no mate within 3 plies from ply 2 is none within 5 from ply 4), without
// overwriting what the proof stored there. With an attacker king they are not held over
// (the cook check refuses the defender's repeated checks, the shorter search did not).
TEST_F(Finish, CookCheckHoldsTheShorterRefutationsTwoPliesDeeper) {
  struct held_case {
    const char* what;
    std::uint8_t attacker_king;
    bool held;
  } cases[] = {
      {"no attacker king", NOP, true},
      {"an attacker king", 40, false},
  };
  for (const held_case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    build_five();
    positions[0].hi_king = c.attacker_king;
    // The proof's refutation at ply 3 of the position that the early check refutes at ply 1.
    node* proof_refutation = add(nullptr, DISPROVEN, 1);
    proof_refutation->depth = 3;
    ASSERT_EQ(yo_node_hash_store(proof_refutation), 0);
    node kept_keys = *proof_refutation;
    node_free_keep_solved(proof_refutation);
    node short_keys{};
    bool early_searched = false, answered = false, at_own_ply = true, kept = false;
    fake.search = [&](node* s, bool) {
      node found{};
      if (s->depth == 0 && length == 3) {
        early_searched = true;
        node* r = add(nullptr, DISPROVEN, 1);
        r->depth = 2;
        ASSERT_EQ(hi_node_hash_store(r), 0);
        short_keys = *r;
        node_free_keep_solved(r);
        node* same = add(nullptr, DISPROVEN, 3);
        same->depth = 1;
        same->board_key = kept_keys.board_key;
        same->hand_key = kept_keys.hand_key;
        ASSERT_EQ(yo_node_hash_store(same), 0);
        node_free_keep_solved(same);
      } else if (s == x && length == 5) {
        node deeper = short_keys;
        deeper.depth = 4;
        answered = table_has(deeper, true, found) && is_disproven(&found);
        at_own_ply = table_has(short_keys, true, found);
        kept = table_has(kept_keys, false, found) && is_disproven(&found) && found.steps == 1;
      }
      settle(s, DISPROVEN, 1);
    };
    finish_proven_root(root);
    EXPECT_TRUE(early_searched);
    EXPECT_EQ(answered, c.held);
    EXPECT_FALSE(at_own_ply) << "no mate within 3 plies from ply 2 says nothing of 5";
    EXPECT_TRUE(kept) << "the proof's entry answers, not the moved one";
  }
}

TEST_F(Finish, BrokenTreeRestartsABoundedNumberOfTimes) {
  struct restart_case {
    const char* what;
    bool proves_again;
    int restarts;
  } cases[] = {
      {"the same length proven again", true, 1},
      {"no proof at the shorter length", false, 1},
  };
  for (const restart_case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    set_length(7);
    root = add_root(PROVEN, 5);  // an early mate, but nothing gets printed
    root->flags |= NF_SETTLED;
    fake.solutions = nullptr;
    fake.search = [&](node* n, bool) {
      if (n == root && length == 5 && c.proves_again) {
        settle(n, PROVEN, 5);
      } else {
        settle(n, DISPROVEN, 1);
      }
    };
    finish_proven_root(root);
    EXPECT_EQ(count("変化早詰整理で★不具合★が検出されたので、詰手数 5 で再実行します...\n\n"), c.restarts);
    EXPECT_EQ(count("変化早詰除去で★不具合★を検出後、復旧できなかったので処理を終了します...\n\n"), 1);
    EXPECT_EQ(post_unrecovered, 0xff);
    EXPECT_EQ(length, 7) << "the declared length again";
    EXPECT_EQ(solutions, 0);
  }
}

// ---- node shortage during a walk ----

TEST_F(Post, ShortageDuringTheCookSearchKeepsTheWalk) {
  set_length(3);
  mem_budget = 10160000;  // one block of each pool
  reset_pools();
  shortage_hooks.prune_tree = post_prune_for_shortage;
  node* root = add_root(PROVEN, 3);
  node* x1 = add(root, OPEN);
  node* x2 = add(root, OPEN);
  node* y = add(root, PROVEN, 2);  // an off-line defence with a large refuted part
  for (int i = 0; i < 12000; ++i) add(y, DEAD);
  node* a = add(root, PROVEN, 2);
  node* b = add(a, PROVEN, 1);
  add(b, PROVEN, 0);
  fill_pool();
  ASSERT_EQ(node_blocks, 1u);
  main_length = 3;
  bool reclaimed = false;
  fake.search = [&](node* n, bool) {
    if (n == x1) {
      settle(n, DISPROVEN, 1);
      // The search runs out of nodes: the shortage prune runs from the root while the
      // walk stands at the root's children.
      node_alloc();
      reclaimed = true;
    } else {
      settle(n, PROVEN, 2);
    }
  };
  check_cooks(root);
  ASSERT_TRUE(reclaimed);
  ASSERT_EQ(fake.searches.size(), 2u);
  EXPECT_EQ(fake.searches[1].n, x2) << "the walk went on to the next child";
  EXPECT_EQ(cook_count, 1);
  EXPECT_EQ(y->next, nullptr) << "the reclamation pruned the off-line part";
  for (node* c : children(root)) EXPECT_EQ(c->flags & NF_ON_LINE, 0);
  EXPECT_EQ(run_state, RS_COOK_CHECK);
}

TEST_F(Post, ShortageWhileADefenceIsReprovedKeepsItsSiblings) {
  set_length(5);
  mem_budget = 10160000;  // one block of each pool
  reset_pools();
  shortage_hooks.prune_tree = post_prune_for_shortage;
  // Cached refutations that the reclamation can give back.
  for (int i = 0; i < 10500; ++i) {
    node* n = add(nullptr, DISPROVEN, 1);
    n->depth = 2;
    ASSERT_EQ(hi_node_hash_store(n), 0);
    node_free_keep_solved(n);
  }
  node* root = add_root(PROVEN, 5);
  node* a = add(root, PROVEN, 4);
  node* n = add(a, PROVEN, 3);
  for (int s = 2; s >= 0; --s) n = add(n, PROVEN, s);
  node* a1 = add(a, OPEN);
  node* a2 = add(a, OPEN);
  fill_pool();
  ASSERT_EQ(node_blocks, 1u);
  fake.search = [&](node* x, bool) {
    if (x == a1) {
      settle(x, DISPROVEN, 1);
      return;
    }
    // The pool is full while a1's refutation already makes the defence refuted: the prune
    // must leave the defence's list alone while the walk stands in it.
    node_alloc();
    settle(x, PROVEN, 3);
  };
  normalize_mate_tree(root);
  ASSERT_EQ(fake.searches.size(), 2u);
  EXPECT_EQ(fake.searches[0].n, a1);
  EXPECT_EQ(fake.searches[1].n, a2);
  EXPECT_TRUE(children(root).empty()) << "the refuted defence goes afterwards";
  EXPECT_EQ(free_hashed, nullptr) << "the cache was reclaimed";
}

}  // namespace
}  // namespace tovu
