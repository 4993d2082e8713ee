// The df-pn searches of "#" and "S#" on small problems, read as problem files, and the
// rebuild of a position from a child's move record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/line.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/emit.h"
#include "moves/hash_keys.h"
#include "moves/legality.h"
#include "moves/make_move.h"
#include "moves/rule_hooks.h"
#include "run/arrange.h"
#include "run/rule.h"
#include "search/dfpn_numbers.h"
#include "search/dfpns_sub.h"
#include "search/node_hash.h"
#include "search/pool.h"
#include "search/post.h"
#include "search/services.h"

namespace tovu {
namespace {

class Dfpn : public ::testing::Test {
 protected:
  void SetUp() override { reset_problem_state(); }
  void TearDown() override {
    check_mode = 0;
    reset_problem_state();
  }

  // Reads and sets up one problem (cp932 text).
  static bool read(const char* text) {
    FILE* f = fmemopen(const_cast<char*>(text), std::strlen(text), "r");
    if (f == nullptr) return false;
    const int r = arrange_problem(f);
    std::fclose(f);
    if (r != 0) return false;
    return true;
  }

  // The root search without the post-processing.
  static node* search_root(node* root) {
    const bool self = (rule_kind & RK_SELF) != 0;
    const bool hi_first = !(path_phase[0]->flags & PF_HI_MOVED);
    run_state = RS_SEARCH;
    if (!self) build_ordering_bitboards();
    root->php = nullptr;
    path_node[0] = root;
    pn_thresh[0] = dn_thresh[0] = INFINITE;
    nodes_lo = 1;
    dfpn_count = 0;
    next_progress = 0xffffffff;
    void (*fn)(node*) = self ? (hi_first ? hi_dfpn_self : yo_dfpn_self) : (hi_first ? hi_dfpn_direct : yo_dfpn_direct);
    fn(root);
    run_state = RS_SOLVE;
    return root;
  }

  // A second root over the same node tables, as a re-search finds them.
  static node* fresh_root() {
    node* root = node_alloc();
    phase_free(root->php);
    root->php = nullptr;
    root->board_key = path_phase[0]->board_key;
    root->hand_key = path_phase[0]->hand_key;
    return root;
  }
};

std::string problem(const char* rule, const char* position, int plies) {
  return std::string("「t」\n") + rule + " " + position + " #" + std::to_string(plies) + "\n";
}

struct search_case {
  const char* name;
  const char* rule;
  const char* position;
  int length;
  bool proven;
  int steps;  // of a proven root
};

TEST_F(Dfpn, RootResults) {
  // The pawn-drop fixture: 12歩打 would mate, but only 打歩可 allows it.
  const char* pawn_fixture = "23銀 +歩, 11玉21桂22香";
  const search_case cases[] = {
      {"mate in 1", "最善", "13歩 +金, 11玉", 1, true, 1},
      {"mate in 3", "最善", "14馬32と +飛金, 12玉22金42銀", 3, true, 3},
      {"mate in 1 stated as 3", "最善", "13歩 +金, 11玉", 3, true, 1},
      {"no mate in 1 of a 3", "最善", "14馬32と +飛金, 12玉22金42銀", 1, false, 0},
      {"mate in 5", "最善", "33馬35桂37香, 11玉12桂13銀22歩54馬", 5, true, 5},
      {"no mate in 3 of a 5", "最善", "33馬35桂37香, 11玉12桂13銀22歩54馬", 3, false, 0},
      {"mate in 7", "最善", "23馬35桂37香, 11玉12桂13銀21歩54馬", 7, true, 7},
      {"mate in 5 opened by a pawn-drop check", "最善", "35銀41銀56桂 +歩, 23馬33歩42桂43玉51桂53金54角63歩", 5,
       true, 5},
      {"mate in 1 only by a pawn drop", "最善", pawn_fixture, 1, false, 0},
      {"pawn-drop mate allowed", "最善打歩可", pawn_fixture, 1, true, 1},
      {"no check at all", "最善", "99歩, 11玉", 1, false, 0},
      // 32金打 leaves 同玉 alone, which opens the rook's rank onto 11.
      {"self-mate in 2", "最善自玉", "11玉12歩 +金, 31玉41飛22歩", 2, true, 2},
      {"no self-mate without the rook", "最善自玉", "11玉12歩 +金, 31玉22歩", 2, false, 0},
  };
  for (const search_case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_problem_state();
    ASSERT_TRUE(read(problem(c.rule, c.position, c.length).c_str()));
    node* root = search_root(ndp_root);
    if (c.proven) {
      EXPECT_TRUE(node_proven(root));
      EXPECT_EQ(root->steps, c.steps);
    } else {
      EXPECT_TRUE(node_disproven(root));
    }
  }
}

TEST_F(Dfpn, ReSearchKeepsAPawnDropCheckThatMatesLater) {
  // 44歩打 is a check, not a mate: the mate comes three plies later. A second search over
  // the same tables finds that child proven and must not refuse it as a pawn-drop mate.
  ASSERT_TRUE(read(problem("最善", "35銀41銀56桂 +歩, 23馬33歩42桂43玉51桂53金54角63歩", 5).c_str()));
  ASSERT_TRUE(node_proven(search_root(ndp_root)));
  node* again = search_root(fresh_root());
  EXPECT_TRUE(node_proven(again));
  EXPECT_EQ(again->steps, 5);
}

TEST_F(Dfpn, DefenderMateDisprovesAfterEarlierChildrenWereReleased) {
  // After 32金打 the defender has 同銀 and 同玉; the list holds 同銀 first, whose position
  // is released when it is classified; 同玉 then mates the attacker (the rook's rank opens)
  // and settles the node at once, releasing only the positions still held.
  ASSERT_TRUE(read(problem("最善", "11玉12歩 +金, 31玉41飛22歩43銀", 3).c_str()));
  node* root = search_root(ndp_root);
  EXPECT_TRUE(node_disproven(root));  // one gold is not enough
  bool seen = false;
  for (node* c = root->next; c; c = c->sibling) {
    if (c->mv.from == NOP && c->mv.to == make_square(3, 2) && (c->mv.pc & B_PC_MASK) == PC_KI) {
      seen = true;
      EXPECT_TRUE(node_disproven(c));
      EXPECT_EQ(c->next, nullptr);
    }
  }
  EXPECT_TRUE(seen);
}

// A defender node at ply 3 whose king can step back to where it stood at ply 0, with the
// attacker's hand at ply 0 given per case. The node's own hand: no gold, one F8.
constexpr int F8 = PC_F1 + 7;

struct cycle_case {
  const char* name;
  int gold_then;
  int f8_then;
  bool disproven_at_once;
};

TEST_F(Dfpn, MaterialLossCycleHoldsForTheLineOnly) {
  const cycle_case cases[] = {
      {"a gold fewer now", 1, 1, true},
      {"a gold fewer, but an F8 more", 1, 0, false},
      {"hands equal but for the key", 0, 1, true},
  };
  for (const cycle_case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_problem_state();
    ASSERT_TRUE(read(problem("最善", "13歩 +金, 11玉", 5).c_str()));
    build_ordering_bitboards();
    run_state = RS_SEARCH;
    next_progress = 0xffffffff;
    phase* d3 = path_phase[3];
    *d3 = *path_phase[0];
    d3->next = nullptr;
    d3->depth = 3;
    d3->flags = PF_HI_MOVED;
    d3->hi_hand[PC_KI] = 0;
    compute_hash_keys(d3);
    d3->hi_hand[F8] = 1;  // after the keys: no F8 is in play, only the comparison sees it
    ASSERT_EQ(slot.scan_analysis(d3), 0);
    // Ply 0: the king on 21 instead of 11.
    phase* p0 = path_phase[0];
    *p0 = *d3;
    p0->next = nullptr;
    p0->depth = 0;
    p0->board[make_square(1, 1)] = 0;
    p0->board[make_square(2, 1)] = PC_OU | B_YO;
    p0->hi_hand[PC_KI] = 0;
    p0->hi_hand[F8] = 0;
    compute_hash_keys(p0);
    p0->hi_hand[PC_KI] = static_cast<std::int16_t>(c.gold_then);
    p0->hi_hand[F8] = static_cast<std::int16_t>(c.f8_then);
    p0->hand_key = d3->hand_key ^ 1;  // the hands differ
    ASSERT_EQ(slot.scan_analysis(p0), 0);

    node* n = node_alloc();
    phase_free(n->php);
    n->php = nullptr;
    n->depth = 3;
    n->mv = no_move_template;
    n->board_key = d3->board_key;
    n->hand_key = d3->hand_key;
    path_node[3] = n;
    pn_thresh[3] = dn_thresh[3] = 2;
    yo_dfpn_direct(n);
    if (c.disproven_at_once) {
      EXPECT_TRUE(node_disproven(n));
      EXPECT_EQ(n->next, nullptr);
      // Not stored: the same position reached another way is searched anew.
      node probe = *n;
      probe.flags = 0;
      probe.PR_NO = probe.DP_NO = 1;
      EXPECT_EQ(yo_node_hash_find(&probe), nullptr);
    } else {
      EXPECT_NE(n->next, nullptr);
    }
    run_state = RS_SOLVE;
  }
}

// Every child of a few positions, rebuilt from its move record, equals the child that the
// generator made: board, hands, keys and the analysis.
void expect_rebuilds(node* ndp, phase* php, int side) {
  php->nchild = 0;
  (side == 0 ? slot.hi_gen_moves : slot.yo_gen_moves)(ndp, php);
  phase rebuilt;
  int count = 0;
  for (node* c = ndp->next; c;) {
    node* next = c->sibling;
    phase* made = c->php;
    const bool other = (made->mv.flags & MV_OTHER_SIDE) != 0;
    if ((side == 0) != other) {
      hi_hash_update(php, made);
    } else {
      yo_hash_update(php, made);
    }
    (side == 0 ? hi_apply_move_record : yo_apply_move_record)(php, &made->mv, &rebuilt);
    EXPECT_EQ(std::memcmp(rebuilt.board, made->board, sizeof rebuilt.board), 0) << count;
    EXPECT_EQ(std::memcmp(rebuilt.hi_hand, made->hi_hand, sizeof rebuilt.hi_hand), 0) << count;
    EXPECT_EQ(std::memcmp(rebuilt.yo_hand, made->yo_hand, sizeof rebuilt.yo_hand), 0) << count;
    EXPECT_EQ(rebuilt.depth, made->depth);
    EXPECT_EQ(rebuilt.check_state, made->check_state);
    EXPECT_EQ(rebuilt.hi_king, made->hi_king);
    EXPECT_EQ(rebuilt.yo_king, made->yo_king);
    rebuilt.next = nullptr;
    compute_hash_keys(&rebuilt);
    EXPECT_EQ(rebuilt.board_key, made->board_key) << count;
    EXPECT_EQ(rebuilt.hand_key, made->hand_key) << count;
    if (side == 0 && (made->check_state & CS_YO_CHECKED)) {
      node* grand = node_alloc();
      phase_free(grand->php);
      grand->php = made;
      expect_rebuilds(grand, made, 1);
      grand->php = nullptr;
      node_free(grand);
    }
    phase_free(made);
    c->php = nullptr;
    node_free(c);
    c = next;
    ++count;
  }
  ndp->next = nullptr;
  EXPECT_GT(count, 0);
}

TEST_F(Dfpn, RebuildFromMoveRecordMatchesTheMakeMove) {
  const char* problems[] = {
      "最善 14馬32と +飛金, 12玉22金42銀",
      "最善 35銀41銀56桂 +歩, 23馬33歩42桂43玉51桂53金54角63歩",
      "最善 59玉44銀35角28飛 +金銀歩, 51玉62銀73香81桂 +飛金歩",
  };
  for (const char* p : problems) {
    SCOPED_TRACE(p);
    reset_problem_state();
    ASSERT_TRUE(read((std::string("「t」\n") + p + " #5\n").c_str()));
    check_mode = 0xff;  // every attacker move, captures and promotions among them
    expect_rebuilds(ndp_root, ndp_root->php, 0);
    check_mode = 0;
  }
}

// A node shortage prunes below the children of the current line (the line itself, its
// numbers and child lists stay).
int prunes = 0;
bool prune_off_line(node* root) {
  ++prunes;
  for (node* n = root; n;) {
    node* on_line = nullptr;
    for (node* c = n->next; c; c = c->sibling) {
      if (c->flags & NF_ON_LINE) {
        on_line = c;
      } else if (c->next) {
        free_subtree(c->next);
        c->next = nullptr;
      }
    }
    n = on_line;
  }
  return false;
}

TEST_F(Dfpn, NodeShortageSparesTheCurrentLine) {
  // 『図巧018』: its tree outgrows one node block.
  ASSERT_TRUE(read(problem("最善", "42馬32と35歩26桂27桂18角 +桂歩2, 21桂23玉24と12飛", 25).c_str()));
  mem_budget = pool_bytes(node_blocks, phase_blocks + 1ULL);  // no second node block
  shortage_hooks.prune_tree = prune_off_line;
  prunes = 0;
  node* root = search_root(ndp_root);
  EXPECT_GT(prunes, 0);
  EXPECT_EQ(node_blocks, 1u);
  EXPECT_TRUE(node_proven(root));
  EXPECT_EQ(root->steps, 25);
  // Every node is in the tree or on a free list, once: a freed node of the line would be
  // counted twice or lost.
  const node_counts n = node_census();
  EXPECT_EQ(n.free_nodes + n.free_hashed + n.free_backup + n.tree, std::uint64_t{node_blocks} * NODE_BLOCK_NODES);
}

// The problem set-up binds the tree's prune for a node shortage: the same search, in one
// node block, with the reclamation as the program runs it.
TEST_F(Dfpn, NodeShortagePrunesTheTreeAndGoesOn) {
  ASSERT_TRUE(read(problem("最善", "42馬32と35歩26桂27桂18角 +桂歩2, 21桂23玉24と12飛", 25).c_str()));
  ASSERT_EQ(shortage_hooks.prune_tree, prune_mate_tree_at_shortage);
  mem_budget = pool_bytes(node_blocks, phase_blocks + 1ULL);
  node* root = search_root(ndp_root);
  EXPECT_EQ(node_blocks, 1u);
  EXPECT_TRUE(node_proven(root));
  EXPECT_EQ(root->steps, 25);
}

// Rebuilds of captures under the capture conditions, from records as their landings write
// them: the attacker's rook 55 takes the defender's gold 53 (the defender's king on 51).
struct capture_case {
  const char* name;
  std::uint64_t cond;
  std::uint8_t flags;
  std::uint8_t reborn;
  std::uint8_t on_53, on_55, on_reborn;  // the bytes expected there
  int gold_in_hand;                       // the attacker's
};

TEST_F(Dfpn, RebuildOfCaptureConditionRecords) {
  const std::uint8_t rook = PC_HI | B_HI, dragon = PC_HI | PC_PROMOTE | B_HI, gold = PC_KI | B_YO;
  const std::uint8_t s28 = make_square(2, 8), s41 = make_square(4, 1), s55 = make_square(5, 5);
  const capture_case cases[] = {
      {"plain", 0, 0, NOP, rook, 0, rook, 1},
      {"Circe: the gold reborn at home", COND_CR, MV_REBIRTH, s41, rook, 0, gold, 0},
      {"Anticirce: the rook reborn at home", COND_AC, MV_REBIRTH, s28, 0, 0, rook, 1},
      {"Anticirce: reborn promoted", COND_AC, MV_REBIRTH | MV_PROMOTE, s28, 0, 0, dragon, 1},
      {"Anticirce: home taken, stays", COND_AC, 0, NOP, rook, 0, rook, 1},
      {"Rifle: the rook stays on its square", COND_RF, MV_REBIRTH, s55, 0, rook, rook, 1},
      {"PWC: the gold placed on the origin", COND_PWC, MV_REBIRTH, s55, rook, gold, gold, 0},
  };
  ASSERT_TRUE(read(problem("最善", "55飛, 51玉53金", 1).c_str()));
  phase* parent = path_phase[0];
  const std::uint64_t read_cond = cond_bits;
  for (const capture_case& c : cases) {
    SCOPED_TRACE(c.name);
    move m = no_move_template;
    m.pc = PC_HI;
    m.kind = PC_HI;
    m.from = s55;
    m.to = make_square(5, 3);
    m.cap = PC_KI;
    m.flags = c.flags;
    m.reborn = c.reborn;
    cond_bits = read_cond | c.cond;
    phase child;
    hi_apply_move_record(parent, &m, &child);
    cond_bits = read_cond;
    EXPECT_EQ(child.board[make_square(5, 3)], c.on_53);
    EXPECT_EQ(child.board[s55], c.on_55);
    const std::uint8_t at = c.reborn == NOP ? make_square(5, 3) : c.reborn;
    EXPECT_EQ(child.board[at], c.on_reborn);
    EXPECT_EQ(child.hi_hand[PC_KI], c.gold_in_hand);
    EXPECT_EQ(child.depth, 1);
    EXPECT_TRUE(child.flags & PF_HI_MOVED);
  }
  // A man of the other side reborn under Anticirce keeps its owner where it lands, and
  // the capture square stays empty.
  move m = no_move_template;
  m.pc = PC_KI;
  m.kind = PC_KI;
  m.from = make_square(5, 3);
  m.to = make_square(5, 4);
  m.reborn = make_square(6, 1);
  m.flags = MV_OTHER_SIDE | MV_REBIRTH;
  parent->board[make_square(5, 4)] = PC_FU | B_HI;
  m.cap = PC_FU;
  cond_bits = read_cond | COND_AC;
  phase child;
  hi_apply_move_record(parent, &m, &child);
  cond_bits = read_cond;
  EXPECT_EQ(child.board[make_square(5, 4)], 0);
  EXPECT_EQ(child.board[make_square(6, 1)], PC_KI | B_YO);
  EXPECT_EQ(child.yo_hand[PC_FU], parent->yo_hand[PC_FU] + 1);
}

bool attack_tables_empty() {
  for (const auto& row : hi_attack_table) {
    for (const square_set& q : row) {
      if (q.lo || q.hi) return false;
    }
  }
  return true;
}

TEST_F(Dfpn, RootDriversOfUnprovenRoots) {
  // Nothing reaches the post-processing (its stub would end the run).
  ASSERT_TRUE(read(problem("最善", "99歩, 11玉", 1).c_str()));
  next_progress = 0xffffffff;
  EXPECT_EQ(hi_root_direct(ndp_root), 0);
  EXPECT_TRUE(node_disproven(ndp_root));
  EXPECT_EQ(run_state, RS_SOLVE);
  EXPECT_FALSE(attack_tables_empty());

  reset_problem_state();
  ASSERT_TRUE(read(problem("最善自玉", "11玉12歩 +金, 31玉22歩", 2).c_str()));
  next_progress = 0xffffffff;
  EXPECT_EQ(hi_root_self(ndp_root), 0);
  EXPECT_TRUE(node_disproven(ndp_root));
  EXPECT_TRUE(attack_tables_empty());  // the self-mate orders nothing
}

TEST_F(Dfpn, ThresholdsShorterThanTheLineStopTheSearch) {
  ASSERT_TRUE(read(problem("最善", "14馬32と +飛金, 12玉22金42銀", 3).c_str()));
  alloc_thresholds(2);  // plies 0 and 1 only: ply 1 cannot give its child thresholds
  EXPECT_EXIT(search_root(ndp_root), testing::ExitedWithCode(255), "thresh_size");
}

TEST_F(Dfpn, LeafMateFailingTheGoalLeavesItsParent) {
  // 12歩打 mates at the last ply, which the drop-mate rule refuses: searched as a leaf, the
  // node takes itself out of its parent's list and frees itself.
  ASSERT_TRUE(read(problem("最善", "23銀 +歩, 11玉21桂22香", 1).c_str()));
  node* root = ndp_root;
  phase* pos = root->php;
  pos->nchild = 0;
  slot.hi_gen_moves(root, pos);
  node* drop = nullptr;
  int before = 0;
  for (node* c = root->next; c; c = c->sibling) {
    ++before;
    if (c->php->mv.from == NOP && c->php->mv.pc == PC_FU) drop = c;
  }
  ASSERT_NE(drop, nullptr);
  *path_phase[1] = *drop->php;
  path_phase[1]->next = nullptr;
  drop->mv = drop->php->mv;
  phase_free(drop->php);
  drop->php = nullptr;
  run_state = RS_SEARCH;
  next_progress = 0xffffffff;
  path_node[0] = root;
  path_node[1] = drop;
  pn_thresh[1] = dn_thresh[1] = INFINITE;
  yo_dfpn_direct(drop);
  run_state = RS_SOLVE;
  int after = 0;
  for (node* c = root->next; c; c = c->sibling) {
    ++after;
    EXPECT_NE(c, drop);
  }
  EXPECT_EQ(after, before - 1);
  EXPECT_EQ(path_node[1], nullptr);
  EXPECT_EQ(free_node, drop);
}

// A result decided at the node itself (the mate at the end of the line) is settled; one
// reached through the children is not, so that the post-processing can still correct a
// proof that the tree does not show (a transposition's result stored into an entry whose
// own children were never searched).
TEST_F(Dfpn, OnlyResultsDecidedAtTheNodeAreSettled) {
  ASSERT_TRUE(read(problem("最善", "14馬32と +飛金, 12玉22金42銀", 3).c_str()));
  node* root = search_root(ndp_root);
  ASSERT_TRUE(node_proven(root));
  EXPECT_EQ(root->flags & NF_SETTLED, 0);
  // Down the proven line to its end.
  const node* n = root;
  while (n->next) {
    const node* next = nullptr;
    for (const node* c = n->next; c; c = c->sibling) {
      if (node_proven(c)) next = c;
    }
    ASSERT_NE(next, nullptr) << "a proven node shows a proven child";
    if (next->next) {
      EXPECT_EQ(next->flags & NF_SETTLED, 0) << "ply " << next->depth;
    }
    n = next;
  }
  EXPECT_EQ(n->depth, 3);
  EXPECT_EQ(n->steps, 0);
  EXPECT_NE(n->flags & NF_SETTLED, 0) << "the mate itself";
}

}  // namespace
}  // namespace tovu
