/*
 * Exercises the emitters and generators that turn candidate moves into child nodes, and the
 * filters that prune those children afterwards. set_up binds the hooks for a stipulation and its
 * conditions and leaves an analysed position in the parent's phase; a test then calls through the
 * slot table, or calls an emitter directly, and counts the nodes on parent->next. The expected
 * counts follow from board geometry and can be worked out by hand. The rule words, check_mode and
 * the pool are shared globals, so set_up runs again for each table row.
 */
#include "moves/drops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "core/rule_words.h"
#include "moves/analyze.h"
#include "moves/reply_filter.h"
#include "moves/rule_hooks.h"
#include "pieces/fairy_slot.h"
#include "run/arrange.h"
#include "run/rule.h"
#include "search/pool.h"

namespace tovu {
namespace {

// Squares run down a file before going on to the next: 51 is 4*9+0=36, 59 is 44 and 99 is 80.
std::uint8_t sq(int file, int rank) { return static_cast<std::uint8_t>((file - 1) * 9 + (rank - 1)); }

// byte is a piece code combined with a side bit. A byte of 0 leaves the square empty, which lets
// table rows with a fixed number of men fill unused places, as in {1, 9, 0}.
struct man {
  int file, rank;
  std::uint8_t byte;
};

constexpr std::uint8_t HI(int pc) { return static_cast<std::uint8_t>(pc | B_HI); }
constexpr std::uint8_t YO(int pc) { return static_cast<std::uint8_t>(pc | B_YO); }

class Drops : public ::testing::Test {
 protected:
  // Some tests set check_mode to 0xff, and it must not reach the next test.
  void TearDown() override { check_mode = 0; }

  // A problem of the stipulation and conditions, and a position with the men and one kind
  // in hand (`hand_pc` 0: none) for the side `hand_side`.
  void set_up(std::uint32_t kind, std::uint64_t cond, std::initializer_list<man> men, int hand_side = 0,
              int hand_pc = 0) {
    reset_problem_state();
    // The rule words are written after the reset, which would otherwise wipe them, and before
    // set_rule_hooks, which picks the functions for the slot table from them.
    rule_kind = kind;
    cond_bits = cond;
    set_rule_hooks();
    check_mode = 0;
    set_mem_budget(40);
    parent = node_alloc();
    // pos is the parent's own phase and not a copy, so what is placed here is what the generators
    // see.
    pos = parent->php;
    *pos = root_template;
    for (auto& h : pos->hi_hand) h = 0;
    for (auto& h : pos->yo_hand) h = 0;
    if (hand_pc) (hand_side == 0 ? pos->hi_hand : pos->yo_hand)[hand_pc] = 1;
    // Men are written in order and a later one overwrites an earlier one, so a filler with byte 0
    // must not name a square that is in use.
    for (const man& m : men) pos->board[sq(m.file, m.rank)] = m.byte;
    pos->mv = no_move_template;
    // No king square is carried over from the template. The scan comes after the men are placed
    // because it works from the board, and the tests rely on its result, for example in
    // check_state.
    pos->hi_king = pos->yo_king = pos->imitator = NOP;
    ASSERT_EQ(slot.scan_analysis(pos), 0);
    pos->nchild = 0;
  }

  // The children in the list; the parent's count must agree.
  int children() {
    // Walks the sibling list and compares its length with nchild, so a filter or emitter that
    // updates one without the other fails here.
    int n = 0;
    for (node* c = parent->next; c; c = c->sibling) ++n;
    EXPECT_EQ(n, pos->nchild);
    return n;
  }

  // Every empty square through the side's drop slot, with one record left dirty by a
  // previous candidate, as the walk does.
  int walk_drops(int side) {
    // One record serves the whole walk, and its extra field starts out dirty. The children must
    // still end up with 0 there, so the emitters can't simply copy the field.
    move m = no_move_template;
    m.extra = 0x55;
    for (int s = 0; s < BOARD_SQUARES; ++s) {
      if (pos->board[s] != 0) continue;
      // The piece is left open: the generator takes it from the side's hand. from is set again for
      // each square because the record is handed over by pointer.
      m.to = static_cast<std::uint8_t>(s);
      m.from = NOP;
      (side == 0 ? slot.hi_gen_drops : slot.yo_gen_drops)(parent, pos, &m);
    }
    for (node* c = parent->next; c; c = c->sibling) EXPECT_EQ(c->php->mv.extra, 0);
    return children();
  }

  // Goes straight to the side's emitter, so the caller is responsible for a move that fits the
  // position.
  void board_move(int side, int pc, int from, int to) {
    move m = no_move_template;
    m.pc = m.kind = static_cast<std::uint8_t>(pc);
    m.from = static_cast<std::uint8_t>(from);
    m.to = static_cast<std::uint8_t>(to);
    (side == 0 ? slot.hi_try_move : slot.yo_try_move)(parent, pos, &m);
  }
  void drop(int side, int pc, int to) {
    move m = no_move_template;
    m.pc = m.kind = static_cast<std::uint8_t>(pc);
    m.to = static_cast<std::uint8_t>(to);
    (side == 0 ? slot.hi_try_drop : slot.yo_try_drop)(parent, pos, &m);
  }

  node* parent = nullptr;
  phase* pos = nullptr;
};

// Kings on 51 (defender) and 59 or 99 (attacker).
#define KINGS_59 {5, 1, YO(PC_OU)}, {5, 9, HI(PC_OU)}
// The macro expands to two braced men and makes sense only inside a braced list. With the king on
// 99 the fifth file stays free behind a rook on 55.
#define KINGS_99 {5, 1, YO(PC_OU)}, {9, 9, HI(PC_OU)}

// With the defender king on 51, a gold checks from 52, 42, 62, 41 and 61. A rook has 52 to 58 and
// the eight other squares of rank 1, 7+8=15, and a bishop has four squares on either diagonal.
// With all moves asked, the 81-2=79 empty squares remain.
TEST_F(Drops, AttackerDropsOnlyCheckUnlessAllMovesAreAsked) {
  struct {
    const char* what;
    int hand_pc;
    std::uint8_t all_moves;
    int expected;
  } cases[] = {
      {"gold: the five contact squares", PC_KI, 0, 5},
      {"pawn: in front of the king only", PC_FU, 0, 1},
      {"knight: its two leaps", PC_KE, 0, 2},
      {"rook: the file and the rank", PC_HI, 0, 15},
      {"bishop: both diagonals", PC_KA, 0, 8},
      {"gold with all moves asked: every empty square", PC_KI, 0xff, 79},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_up(RK_DIRECT, 0, {KINGS_59}, 0, c.hand_pc);
    // Has to follow set_up, which puts check_mode back to 0.
    check_mode = c.all_moves;
    EXPECT_EQ(walk_drops(0), c.expected);
    for (node* ch = parent->next; ch; ch = ch->sibling) {
      // When all moves are asked, drops without check are kept too, so the flag can be demanded
      // only in the other mode.
      if (!c.all_moves) {
        EXPECT_TRUE(ch->php->check_state & CS_YO_CHECKED);
      }
    }
  }
}

// A rook on 55 checks the king on 51 through 54, 53 and 52, which gives three interposing squares.
// A gold on 52 leaves no square between, and against rook and knight together one drop can't
// answer both checks.
TEST_F(Drops, DefenderDropsAnswerTheCheck) {
  struct {
    const char* what;
    std::uint64_t cond;
    man checker1, checker2;
    int expected;
  } cases[] = {
      {"not in check: anywhere", 0, {1, 9, 0}, {1, 8, 0}, 79},
      {"ranging check: between checker and king", 0, {5, 5, HI(PC_HI)}, {1, 9, 0}, 3},
      {"contact check: none", 0, {5, 2, HI(PC_KI)}, {1, 9, 0}, 0},
      {"double check by rook and knight: no interposition", 0, {5, 5, HI(PC_HI)}, {4, 3, HI(PC_KE)}, 0},
      {"Madrasi, not in check: anywhere, not only on lender squares", COND_MD, {1, 9, 0}, {1, 8, 0}, 79},
      {"Madrasi, ranging check: between", COND_MD, {5, 5, HI(PC_HI)}, {1, 9, 0}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_up(RK_DIRECT, c.cond, {KINGS_99, c.checker1, c.checker2}, 1, PC_KI);
    pos->depth = 3;  // a later ply
    EXPECT_EQ(walk_drops(1), c.expected);
  }
}

// Under Madrasi a defender that is not in check and whose only moves are drops gets them
// from the generator, and the no-move test finds them too.
TEST_F(Drops, DropsOfADefenderNotInCheckAgreeWithTheNoMoveTest) {
  // The gold on 23 and the silver on 32 cover 12, 22 and 21, so the king on 11 can't move although
  // it is not in check. The gold in hand may go to any of the 81-4=77 empty squares, so the
  // position is no stalemate.
  set_up(RK_DIRECT, COND_MD, {{1, 1, YO(PC_OU)}, {9, 9, HI(PC_OU)}, {2, 3, HI(PC_KI)}, {3, 2, HI(PC_GI)}}, 1, PC_KI);
  ASSERT_FALSE(pos->check_state & CS_YO_CHECKED);
  pos->depth = 3;
  EXPECT_EQ(slot.yo_stalemated(pos), 0);
  EXPECT_EQ(walk_drops(1), 77);
}

// The 71 comes from 79 empty squares less the eight on rank 1, where an attacker pawn could not
// move again. The three interposing pawns go to 52, 53 and 54.
TEST_F(Drops, PawnDropsAtTheLastPly) {
  struct {
    const char* what;
    std::uint32_t kind;
    std::uint64_t cond;
    int side, hand_pc;
    man checker1, checker2;
    std::uint8_t all_moves;
    int expected;
  } cases[] = {
      {"打歩, attacker: the checking drop", RK_DIRECT, COND_F, 0, PC_FU, {1, 9, 0}, {1, 8, 0}, 0, 1},
      {"打歩, attacker without a pawn: nothing", RK_DIRECT, COND_F, 0, PC_KI, {1, 9, 0}, {1, 8, 0}, 0, 0},
      {"単純打歩 with 非王手: every square, checks kept", RK_DIRECT, COND_SF | COND_NMO, 0, PC_FU,
       {1, 9, 0}, {1, 8, 0}, 0, 1},
      {"単純打歩 with 非王手 and all moves: every legal square", RK_DIRECT, COND_SF | COND_NMO, 0, PC_FU,
       {1, 9, 0}, {1, 8, 0}, 0xff, 71},
      {"S# 打歩, defender: interposing pawns", RK_SELF, COND_F, 1, PC_FU, {5, 5, HI(PC_HI)}, {1, 9, 0}, 0, 3},
      {"S# 打歩, defender in double check: none", RK_SELF, COND_F, 1, PC_FU, {5, 5, HI(PC_HI)},
       {4, 3, HI(PC_KE)}, 0, 0},
      {"S# 打歩, attacker slot bound too", RK_SELF, COND_F, 0, PC_FU, {1, 9, 0}, {1, 8, 0}, 0, 1},
      {"# 単純打歩, defender slot bound too", RK_DIRECT, COND_SF, 1, PC_FU, {5, 5, HI(PC_HI)}, {1, 9, 0}, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The attacker king stands on 99 in the defender rows and on 59 otherwise.
    const man attacker_king = c.side == 0 ? man{5, 9, HI(PC_OU)} : man{9, 9, HI(PC_OU)};
    set_up(c.kind, c.cond, {{5, 1, YO(PC_OU)}, attacker_king, c.checker1, c.checker2}, c.side, c.hand_pc);
    node_generator_fn gen = c.side == 0 ? slot.hi_gen_pawn_drops : slot.yo_gen_pawn_drops;
    // The slot is a plain function pointer, and a null one would crash the call below instead of
    // failing this row.
    ASSERT_NE(gen, nullptr);
    check_mode = c.all_moves;
    gen(parent, pos);
    EXPECT_EQ(children(), c.expected);
    for (node* ch = parent->next; ch; ch = ch->sibling) EXPECT_EQ(ch->php->mv.pc, PC_FU);
  }
}

// The defender rook on 51 looks down the file at the king on 59. A silver leaving 53 for 44 opens
// that line. In the last row an attacker silver on 55 blocks it, and the move 64 to 63 removes
// that man through sq2.
TEST_F(Drops, CounterChecksKeepDiscoveredChecksOnly) {
  struct {
    const char* what;
    bool attacker_king;
    int pc, from, to, sq2;
    int expected;
  } cases[] = {
      {"silver off the rook's file uncovers a check", true, PC_GI, sq(5, 3), sq(4, 4), NOP, 1},
      {"a quiet silver move far from the king", true, PC_GI, sq(1, 3), sq(1, 4), NOP, 0},
      {"no attacker king: nothing", false, PC_GI, sq(5, 3), sq(4, 4), NOP, 0},
      {"a Lion-type capture on the way opens the file", true, PC_KI, sq(6, 4), sq(6, 3), sq(5, 5), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a king the place is filled by an empty square, and then there is nothing to check.
    const man king = c.attacker_king ? man{5, 9, HI(PC_OU)} : man{1, 9, 0};
    const man blocker = c.sq2 != NOP ? man{5, 5, HI(PC_GI)} : man{5, 3, YO(PC_GI)};
    set_up(RK_DIRECT, 0,
           {{1, 1, YO(PC_OU)}, king, {5, 1, YO(PC_HI)}, blocker, {1, 3, YO(PC_GI)}, {6, 4, YO(PC_KI)}});
    move m = no_move_template;
    m.pc = m.kind = static_cast<std::uint8_t>(c.pc);
    m.from = static_cast<std::uint8_t>(c.from);
    m.to = static_cast<std::uint8_t>(c.to);
    // sq2 is the square of a second capture made on the way; NOP means there is none.
    m.sq2 = static_cast<std::uint8_t>(c.sq2);
    m.extra = 0x55;
    slot.yo_try_move_checking(parent, pos, &m);
    EXPECT_EQ(children(), c.expected);
    for (node* ch = parent->next; ch; ch = ch->sibling) {
      EXPECT_TRUE(ch->php->check_state & CS_HI_CHECKED);
      EXPECT_EQ(ch->php->mv.extra, 0);
    }
  }
}

TEST_F(Drops, CounterCheckDropsAttackTheAttackerKing) {
  set_up(RK_DIRECT, 0, {{1, 1, YO(PC_OU)}, {5, 9, HI(PC_OU)}}, 1, PC_KI);
  move m = no_move_template;
  // A defender gold faces rank 9. From 47 it reaches 48, 38 and 58 but not 59, and 55 is too far
  // away.
  for (int s : {sq(5, 8), sq(4, 8), sq(5, 5), sq(4, 7)}) {
    m.pc = m.kind = PC_KI;
    m.to = static_cast<std::uint8_t>(s);
    slot.yo_try_drop_checking(parent, pos, &m);
  }
  EXPECT_EQ(children(), 2);  // 58 and 48: a defender gold attacks 59 from both
}

// The number behind each reply is its squared length: 51 to 42 is 1+1=2 and 15 to 45 is 3*3=9,
// while a drop counts as 1. The filter leaves that length in extra. Ties are kept, so two replies
// survive in both directions.
TEST_F(Drops, MaxiAndMiniKeepTheLongestAndTheShortestReplies) {
  for (const bool maxi : {true, false}) {
    SCOPED_TRACE(maxi ? "MAXI" : "MINI");
    set_up(RK_DIRECT, maxi ? COND_MX : COND_MN, {KINGS_99, {1, 5, YO(PC_HI)}}, 1, PC_KI);
    board_move(1, PC_OU, sq(5, 1), sq(5, 2));  // 1
    board_move(1, PC_OU, sq(5, 1), sq(4, 2));  // 2
    drop(1, PC_KI, sq(3, 3));                  // 1
    board_move(1, PC_HI, sq(1, 5), sq(1, 2));  // 9
    board_move(1, PC_HI, sq(1, 5), sq(4, 5));  // 9
    ASSERT_EQ(children(), 5);
    (maxi ? yo_filter_maxi : yo_filter_mini)(parent, pos);
    EXPECT_EQ(children(), 2);
    for (node* c = parent->next; c; c = c->sibling) {
      EXPECT_EQ(c->php->mv.extra, maxi ? 9 : 1);
      if (maxi) {
        EXPECT_EQ(c->php->mv.pc, PC_HI);
      }
    }
  }
  set_up(RK_DIRECT, COND_MX, {KINGS_99});
  yo_filter_maxi(parent, pos);  // no replies: nothing to do
  EXPECT_EQ(children(), 0);
}

// When both sorts of reply are present, one sort is removed. When the preferred sort is missing
// the filter removes nothing, so the defender is not left without replies.
TEST_F(Drops, AsceticAndGreedOnTheDefenderReplies) {
  struct {
    const char* what;
    bool greed, with_captures, with_quiet;
    int expected;
  } cases[] = {
      {"禁欲: the capture goes", false, true, true, 2},
      {"強欲: the quiet replies go", true, true, true, 1},
      {"禁欲 without a quiet reply: the capture stays", false, true, false, 1},
      {"強欲 without a capture: all stay", true, false, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_up(RK_DIRECT, c.greed ? COND_GR : COND_AS, {KINGS_99, {5, 3, HI(PC_FU)}, {6, 3, YO(PC_KI)}});
    if (c.with_captures) board_move(1, PC_KI, sq(6, 3), sq(5, 3));
    if (c.with_quiet) {
      board_move(1, PC_KI, sq(6, 3), sq(6, 4));
      board_move(1, PC_OU, sq(5, 1), sq(4, 1));
    }
    (c.greed ? yo_filter_greed : yo_filter_ascetic)(parent, pos);
    EXPECT_EQ(children(), c.expected);
    for (node* ch = parent->next; ch; ch = ch->sibling) {
      // A cap of 0xff means nothing was captured. The test looks at it only when both sorts were
      // there to choose from.
      if (c.with_captures && c.with_quiet) {
        EXPECT_EQ(ch->php->mv.cap != 0xff, c.greed);
      }
    }
  }
}

TEST_F(Drops, AsceticAndGreedOnTheAttackerChecks) {
  for (const bool greed : {false, true}) {
    SCOPED_TRACE(greed ? "強欲" : "禁欲");
    // Both checks can be answered by the king taking the gold.
    set_up(RK_DIRECT, greed ? COND_GR : COND_AS, {KINGS_99, {6, 3, HI(PC_KI)}, {6, 2, YO(PC_GI)}});
    board_move(0, PC_KI, sq(6, 3), sq(6, 2));  // takes the silver
    board_move(0, PC_KI, sq(6, 3), sq(5, 2));
    // Both moves must have been accepted as children first; otherwise a single survivor would
    // prove nothing about the filter.
    ASSERT_EQ(children(), 2);
    (greed ? hi_filter_greed : hi_filter_ascetic)(parent, pos);
    ASSERT_EQ(children(), 1);
    EXPECT_EQ(parent->next->php->mv.cap != 0xff, greed);
  }
}

// The movement a dropped man takes under the neighbour conditions, read from each side's
// front and back (the attacker's front is towards rank 1, the defender's towards rank 9).
TEST_F(Drops, NeighbourConditionsGiveTheDroppedManItsMovement) {
  // The man dropped on 55 is a gold, so an expected kind of PC_KI means that it borrowed nothing.
  // In the run 54-56 the movements swap end for end and the middle man keeps its own; in the run
  // 53-55 the dropped man is an end and takes the bishop's movement from 53.
  struct {
    const char* what;
    emitter_fn emit;
    man neighbour1, neighbour2;
    int expected_kind;
  } cases[] = {
      {"安北, attacker: like the friend towards rank 1",
        hi_try_drop_checking_anhoku, {5, 4, HI(PC_HI)}, {5, 6, HI(PC_KA)}, PC_HI},
      {"安南, attacker: like the friend towards rank 9",
        hi_try_drop_checking_annan, {5, 4, HI(PC_HI)}, {5, 6, HI(PC_KA)}, PC_KA},
      {"安北, attacker: an enemy lends nothing", hi_try_drop_checking_anhoku, {5, 4, YO(PC_HI)}, {1, 9, 0}, PC_KI},
      {"対面, attacker: like the enemy in front",
        hi_try_drop_checking_taimen, {5, 4, YO(PC_HI)}, {5, 6, YO(PC_KA)}, PC_HI},
      {"背面, attacker: like the enemy behind",
        hi_try_drop_checking_haimen, {5, 4, YO(PC_HI)}, {5, 6, YO(PC_KA)}, PC_KA},
      {"安北, defender: like the friend towards rank 9",
        yo_try_drop_checking_anhoku, {5, 4, YO(PC_HI)}, {5, 6, YO(PC_KA)}, PC_KA},
      {"対面, defender: like the enemy towards rank 9",
        yo_try_drop_checking_taimen, {5, 4, HI(PC_HI)}, {5, 6, HI(PC_KA)}, PC_KA},
      {"ネコネコ鮮: the run 54-56 turns end for end",
        hi_try_drop_checking_nekoneko, {5, 4, YO(PC_HI)}, {5, 6, HI(PC_KA)}, PC_KI},
      {"ネコネコ鮮: the run 53-55 gives the dropped man the far end",
        hi_try_drop_checking_nekoneko, {5, 4, YO(PC_HI)}, {5, 3, HI(PC_KA)}, PC_KA},
      {"ネコ鮮: an enemy man ends the run 54-55",
        hi_try_drop_checking_neko, {5, 4, HI(PC_HI)}, {5, 6, YO(PC_KA)}, PC_HI},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The kings stand on the ninth file, away from the men whose movement is borrowed.
    set_up(RK_DIRECT, 0, {{9, 1, YO(PC_OU)}, {9, 9, HI(PC_OU)}, c.neighbour1, c.neighbour2});
    move m = no_move_template;
    m.pc = m.kind = PC_KI;
    m.to = sq(5, 5);
    c.emit(parent, pos, &m);
    // The emitter writes the borrowed movement back into the caller's record, so the result can be
    // read even when no child was added.
    EXPECT_EQ(m.kind, c.expected_kind);
    // Called for its check of nchild against the list; the number of children is not part of this
    // test.
    children();
  }
}

}  // namespace
}  // namespace tovu
