// The depth-first full-width search: current-line tables, the perpetual-check test, the
// child prunes, the per-position piece count, the generation of all attacker moves and the
// helpself confirmation.
#include "search/help_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/line.h"
#include "core/option_words.h"
#include "core/rule_words.h"
#include "moves/check.h"
#include "moves/drops.h"
#include "moves/emit.h"
#include "moves/handlers.h"
#include "moves/hash_keys.h"
#include "moves/legality.h"
#include "moves/notation.h"
#include "moves/rule_hooks.h"
#include "moves/scan.h"
#include "run/arrange.h"
#include "search/child_prune.h"
#include "search/line_table.h"
#include "search/pool.h"
#include "search/print.h"

namespace tovu {
namespace {

class HelpSearch : public ::testing::Test {
 protected:
  void SetUp() override { reset_problem_state(); }
  void TearDown() override {
    goal_observer = nullptr;
    check_mode = 0;
    reset_problem_state();
  }

  void arrange(const char* text) {
    FILE* f = fmemopen(const_cast<char*>(text), std::strlen(text), "r");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(arrange_problem(f), 0);
    std::fclose(f);
    next_progress = 0xffffffff;
    root = ndp_root->php;
  }

  // The children of a node with their keys, as the search makes them. Side 0: attacker.
  void generate(node* ndp, int side, bool all_moves) {
    phase* pos = ndp->php;
    pos->nchild = 0;
    check_mode = all_moves ? 0xff : 0;
    (side == 0 ? slot.hi_gen_moves : slot.yo_gen_moves)(ndp, pos);
    check_mode = 0;
    for (node* c = ndp->next; c; c = c->sibling) {
      (side == 0 ? hi_hash_update : yo_hash_update)(pos, c->php);
    }
  }

  static std::string text_of(const phase* p) {
    char t[MOVE_TEXT_SIZE];
    format_move(p, t);
    return t;
  }

  node* child_named(node* ndp, const std::string& name) {
    for (node* c = ndp->next; c; c = c->sibling) {
      if (text_of(c->php) == name) return c;
    }
    ADD_FAILURE() << "no child " << name;
    return nullptr;
  }

  static std::vector<std::string> moves_of(const node* ndp) {
    std::vector<std::string> v;
    for (const node* c = ndp->next; c; c = c->sibling) v.push_back(text_of(c->php));
    std::sort(v.begin(), v.end());
    return v;
  }

  static void free_children(node* ndp) {
    while (ndp->next) remove_child(ndp->php, ndp, ndp->next);
  }

  phase* root = nullptr;
};

// ---------------------------------------------------------------------------------------
// Current-line tables.

TEST_F(HelpSearch, RootIsOnTheTableOfTheSideThatMovedLast) {
  struct kind {
    const char* problem;
    bool on_hi;  // the root is on the attacker's table
    const char* why;
  };
  const kind cases[] = {
      {"協力詰 53金 +金, 51玉 +0 #1", false, "the attacker moves first"},
      {"協力詰 53金 +金, 51玉 +0 #2", true, "the defender moves first"},
      // The root is marked attacker to move at every length, but the defender moves first.
      {"連続協力 53金 +金, 51玉 +0 #2+1", true, "SH#: the defender's series comes first"},
      // A range is read with its last length; the first one decides.
      {"協力詰 53金 +金, 51玉 +0 ##1-4", false, "H# range from 1"},
      {"協力逆算詰 55玉, 11玉 #-2+1", true, "retro H# of odd length"},
      {"協力逆算詰 55玉, 11玉 #-2+2", false, "retro H# of even length"},
  };
  for (const kind& c : cases) {
    std::string text = std::string("「t」\n") + c.problem + "\n";
    arrange(text.c_str());
    phase copy = *root;
    EXPECT_EQ(hi_sph_escape_lookup(&copy), c.on_hi ? 1 : 0) << c.problem << ": " << c.why;
    copy = *root;
    EXPECT_EQ(yo_sph_escape_lookup(&copy), c.on_hi ? 0 : 1) << c.problem << ": " << c.why;
    reset_problem_state();
  }
}

TEST_F(HelpSearch, SecondOccurrenceOnTheLineIsCutUntilTheFirstIsRemoved) {
  arrange("「t」\n協力詰 53金 +金, 51玉 +0 #3\n");
  generate(ndp_root, 0, false);
  phase* p = child_named(ndp_root, "52金打")->php;
  bool entered = false;
  EXPECT_EQ(hi_sph_escape_lookup(p, &entered), 0);
  EXPECT_TRUE(entered);
  phase again = *p;
  EXPECT_EQ(hi_sph_escape_lookup(&again, &entered), 1);
  EXPECT_FALSE(entered);
  hi_sph_remove(p);
  EXPECT_EQ(hi_sph_escape_lookup(&again, &entered), 0);
}

// The keys alone do not make a position: the retro bit always, the destination under PWC.
TEST_F(HelpSearch, RetroBitAndPwcDestinationSeparatePositions) {
  struct probe {
    bool pwc;
    bool retro;
    int to;
    int found;
  };
  const probe cases[] = {
      {false, false, 20, 1},  // another destination, no PWC: the same position
      {true, false, 20, 0},   // under PWC a different one
      {true, false, 10, 1},
      {false, true, 10, 0},   // reached by a retraction
  };
  for (const probe& c : cases) {
    arrange("「t」\n協力詰 53金 +金, 51玉 +0 #3\n");
    if (c.pwc) cond_bits |= COND_PWC;
    phase a = *root;
    a.depth = 1;
    a.mv = no_move_template;
    a.mv.pc = PC_KI;
    a.mv.to = 10;
    a.board_key ^= 0x1234;
    ASSERT_EQ(hi_sph_escape_lookup(&a), 0);
    phase b = a;
    b.mv.to = static_cast<std::uint8_t>(c.to);
    if (c.retro) b.flags |= PF_RETRO;
    EXPECT_EQ(hi_sph_escape_lookup(&b), c.found) << "pwc " << c.pwc << " retro " << c.retro << " to " << c.to;
    reset_problem_state();
  }
}

// A child that its look-up did not enter (under 手数指定 it stays although the position is
// on the line) has no entry of its own: freeing it leaves the earlier occurrence in place.
TEST_F(HelpSearch, FreeingAChildThatWasNotEnteredKeepsTheEarlierOccurrence) {
  arrange("「t」\n手数指定協力詰 53金 +金, 51玉 +0 #3\n");
  generate(ndp_root, 0, false);
  node* c = child_named(ndp_root, "52金打");
  phase earlier = *c->php;
  ASSERT_EQ(hi_sph_escape_lookup(&earlier), 0);  // the same position further up the line
  EXPECT_EQ(hi_prune_child(root, c), 0);         // found, but 手数指定 never cuts
  EXPECT_FALSE(has_line_entry(c));
  hi_sph_remove_child(c);
  phase probe = earlier;
  EXPECT_EQ(hi_sph_escape_lookup(&probe), 1);
}

// A child entered on the line keeps its mark while the pool unlinks its own children (the
// pool's bookkeeping of emptied child lists must not touch it), so its entry goes with it.
TEST_F(HelpSearch, AnEnteredChildKeepsItsEntryWhenItsLastChildIsRemoved) {
  arrange("「t」\n協力詰 53金 +金, 51玉 +0 #3\n");
  generate(ndp_root, 0, false);
  node* c = child_named(ndp_root, "52金打");
  ASSERT_EQ(hi_prune_child(root, c), 0);
  ASSERT_TRUE(has_line_entry(c));
  generate(c, 1, false);
  while (c->next) remove_child(c->php, c, c->next);
  EXPECT_TRUE(has_line_entry(c));
  phase again = *c->php;
  hi_sph_remove_child(c);
  EXPECT_EQ(hi_sph_escape_lookup(&again), 0);  // gone from the line, so entered afresh
}

TEST_F(HelpSearch, PositionsAfterAPawnDropStayOffTheTable) {
  arrange("「t」\n協力詰 53金 +歩, 51玉 +0 #3\n");
  generate(ndp_root, 0, false);
  node* c = child_named(ndp_root, "52歩打");
  bool entered = true;
  EXPECT_EQ(hi_sph_escape_lookup(c->php, &entered), 0);
  EXPECT_FALSE(entered);
  EXPECT_EQ(hi_sph_escape_lookup(c->php, &entered), 0);
}

// ---------------------------------------------------------------------------------------
// Perpetual check.

TEST_F(HelpSearch, PerpetualCheckAllowsTheRepetitionLimit) {
  struct line {
    int limit;
    bool same_at_0;  // the child repeats the position at ply 0 as well as at ply 2
    bool checked_1;  // ... and ply 0 carries the check (it is part of the stretch)
    int refused;
  };
  const line cases[] = {
      {0, false, true, 1},  // the first repetition within the stretch
      {1, false, true, 0},  // a second occurrence is allowed
      {1, true, true, 1},   // the third is not
      {1, true, false, 0},  // the stretch of checks ends before ply 0
  };
  for (const line& c : cases) {
    arrange("「t」\n協力詰 53金 +金, 51玉 +0 #5\n");
    check_rep_limit = c.limit;
    phase plies[5];
    for (int i = 0; i < 5; ++i) {
      plies[i] = *root;
      plies[i].depth = static_cast<std::uint16_t>(i);
      plies[i].board_key = 100 + i;
      plies[i].check_state = CS_YO_CHECKED;
      path_phase[i] = &plies[i];
    }
    plies[4].board_key = plies[2].board_key;
    if (c.same_at_0) plies[0].board_key = plies[2].board_key;
    if (!c.checked_1) plies[0].check_state = 0;
    EXPECT_EQ(hi_perpetual_check(&plies[4]), c.refused) << "limit " << c.limit << " same " << c.same_at_0;
    for (int i = 0; i < 5; ++i) path_phase[i] = nullptr;
    path_phase[0] = root;
    reset_problem_state();
  }
}

// ---------------------------------------------------------------------------------------
// Child prunes.

struct prune_case {
  const char* problem;
  const char* move;
  int pruned;
  const char* why;
};

TEST_F(HelpSearch, AttackerPrunes) {
  const prune_case cases[] = {
      // 打歩: a mate two plies early by anything but a pawn drop is a wrong mate.
      {"打歩協力詰 31金53金71金 +金歩, 51玉 +0 #3", "52金打", -1, "wrong mate"},
      {"打歩協力詰 31金53金71金 +金歩, 51玉 +0 #3", "52金<53", 0, "a check that does not mate"},
      // At length - 2 under 打歩 the attacker must keep a pawn, or drop one.
      {"打歩協力詰 53金 +金, 51玉 +0 #3", "52金打", -1, "no pawn left"},
      {"打歩協力詰 53金 +金歩, 51玉 +0 #3", "52歩打", 0, "the last pawn dropped"},
      // 駒余り禁: more men in hand than the remaining plies can use.
      {"駒余り禁協力詰 53金 +金2, 51玉 +0 #3", "52金<53", -1, "two men in hand, one attacker ply left"},
      {"駒余り禁協力詰 53金 +金2, 51玉 +0 #3", "52金打", 0, "one man in hand"},
  };
  for (const prune_case& c : cases) {
    std::string text = std::string("「t」\n") + c.problem + "\n";
    arrange(text.c_str());
    generate(ndp_root, 0, false);
    node* ch = child_named(ndp_root, c.move);
    if (!ch) continue;
    phase* stale = ndp_root->next->php;
    path_phase[1] = stale;  // a sibling searched before: the test must not read it
    EXPECT_EQ(hi_prune_child(root, ch), c.pruned) << c.problem << " " << c.move << ": " << c.why;
    EXPECT_EQ(path_phase[1], stale);
    EXPECT_EQ(path_phase[2], nullptr);
    path_phase[1] = nullptr;
    free_children(ndp_root);
    reset_problem_state();
  }
}

// HS# under 打歩 ends with the defender's pawn drop: at length - 2 the defender must hold a
// pawn after its reply, which may have captured it.
TEST_F(HelpSearch, DefenderPawnDropFinishCountsThePawnTheReplyTakes) {
  const prune_case cases[] = {
      {"打歩協力自玉詰 99玉54歩, 55玉 +0 #3", "54玉<55", 0, "the king takes the pawn"},
      {"打歩協力自玉詰 99玉54歩, 55玉 +0 #3", "56玉<55", -1, "no pawn to drop at the end"},
      {"打歩協力自玉詰 99玉54歩, 55玉 +歩 #3", "56玉<55", 0, "the pawn in hand stays"},
  };
  for (const prune_case& c : cases) {
    std::string text = std::string("「t」\n") + c.problem + "\n";
    arrange(text.c_str());
    generate(ndp_root, 1, false);
    node* ch = child_named(ndp_root, c.move);
    if (ch) {
      EXPECT_EQ(yo_prune_child_help_self(root, ch), c.pruned) << c.problem << " " << c.move << ": " << c.why;
    }
    free_children(ndp_root);
    reset_problem_state();
  }
}

// 手数指定: a position found on the line is still searched; without it, it is cut.
TEST_F(HelpSearch, TableLookupCutsExceptUnderJD) {
  for (const char* cond : {"", "手数指定"}) {
    std::string text = std::string("「t」\n") + cond + "協力詰 53金 +金, 51玉 +0 #3\n";
    arrange(text.c_str());
    generate(ndp_root, 0, false);
    node* ch = child_named(ndp_root, "52金打");
    phase on_line = *ch->php;
    ASSERT_EQ(hi_sph_escape_lookup(&on_line), 0);
    EXPECT_EQ(hi_prune_child(root, ch), cond[0] ? 0 : -1) << cond;
    free_children(ndp_root);
    reset_problem_state();
  }
}

// ---------------------------------------------------------------------------------------
// The attacker's piece count of each position, as its own analysis found it.

TEST_F(HelpSearch, EachChildKeepsItsOwnAttackerPieceCount) {
  arrange("「t」\n協力詰 53金 +金, 51玉 +0 #3\n");
  // The king takes the dropped gold or steps aside: the replies differ in the count.
  generate(ndp_root, 0, false);
  node* check = child_named(ndp_root, "41金打");
  ASSERT_NE(check, nullptr);
  phase* pos = check->php;
  check->php->nchild = 0;
  slot.yo_gen_moves(check, pos);
  bool differ = false;
  int first = -1;
  for (node* c = check->next; c; c = c->sibling) {
    phase copy = *c->php;
    slot.scan_analysis(&copy);
    EXPECT_EQ(c->php->hi_men, get_hi_piece_count()) << text_of(c->php);
    if (first >= 0 && first != c->php->hi_men) differ = true;
    first = c->php->hi_men;
  }
  EXPECT_TRUE(differ);
  free_children(check);
  free_children(ndp_root);
}

// ---------------------------------------------------------------------------------------
// All attacker moves when check_mode asks for them, whatever pre-filter the slots hold.

TEST_F(HelpSearch, CheckModeGeneratesEveryLegalAttackerMove) {
  struct setup {
    const char* text;
    bool filtered;  // the slots hold check pre-filters
  };
  const setup problems[] = {
      {"/EF1=IM\n「t」\n協力詰 33金55IM +金, 11玉 +0 #3\n", true},  // Imitator fast path
      {"/EF1=IM\n「t」\n協力ステイルメイト 33金55IM +金, 11玉 +0 #3\n", false},
      {"「t」\nヘルプセルフ協力ステイルメイト 33金 +金, 11玉 +0 #3\n", false},  // helpself confirmation
      {"「t」\nヘルプセルフ協力詰 33金 +金, 11玉 +0 #3\n", true},
      {"「t」\nキルケ協力詰 33金 +金, 11玉 +0 #3\n", true},
  };
  for (const setup& s : problems) {
    const char* text = s.text;
    arrange(text);
    EXPECT_EQ(slot.hi_try_drop != hi_try_drop || slot.hi_gen_drops != hi_gen_drops, s.filtered) << text;
    generate(ndp_root, 0, true);
    const std::vector<std::string> got = moves_of(ndp_root);
    free_children(ndp_root);
    // The reference: the unfiltered emitters.
    const rule_hooks saved = slot;
    const std::uint8_t select = imitator_select;
    slot.hi_try_move = (cond_bits & COND_CR) ? hi_try_move_circe : hi_try_move;
    slot.hi_gen_drops = hi_gen_drops;
    slot.hi_try_drop = hi_try_drop;
    imitator_select = 0;
    generate(ndp_root, 0, true);
    const std::vector<std::string> want = moves_of(ndp_root);
    free_children(ndp_root);
    slot = saved;
    imitator_select = select;
    EXPECT_EQ(got, want) << text;
    EXPECT_GT(want.size(), 20u) << text;
    reset_problem_state();
  }
}

// ---------------------------------------------------------------------------------------
// The helpself confirmation records each goal with its own line.

TEST_F(HelpSearch, HelpselfConfirmationRecordsEachGoalOnItsOwnLine) {
  // Both moves of the pawn (plain and promoted) mate; the lance behind it cannot move.
  arrange("「t」\nヘルプセルフ協力詰 13歩14香, 11玉21桂22銀 +0 #1\n");
  static std::vector<std::string> seen;
  seen.clear();
  goal_observer = [](const phase* goal) {
    EXPECT_EQ(path_phase[goal->depth], goal);
    seen.push_back(text_of(goal));
  };
  hi_root_help(ndp_root);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"12歩成<13", "12歩生<13"}));
  EXPECT_EQ(ndp_root->next, nullptr);
}

}  // namespace
}  // namespace tovu
