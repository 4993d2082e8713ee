#include "core/line.h"
#include "moves/legality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/option_words.h"
#include "core/rule_words.h"
#include "moves/analyze.h"
#include "moves/hash_keys.h"
#include "moves/make_move.h"
#include "moves/movability.h"
#include "moves/rule_hooks.h"
#include "moves/scan.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"
#include "run/option.h"
#include "run/rule.h"
#include "run/validate.h"

namespace tovu {
namespace {

constexpr std::uint8_t HI = B_HI, YO = B_YO, NEUTRAL = B_HI | B_YO;

// Squares written as file * 10 + rank, as on a printed board.
int at(int fr) { return (fr / 10 - 1) * 9 + (fr % 10 - 1); }
int fr_of(int sq) { return sq == NOP ? 0 : (sq / 9 + 1) * 10 + sq % 9 + 1; }

struct man {
  int fr;  // file * 10 + rank
  int pc;
  std::uint8_t owner;  // 0 for an obstacle
};

// A position as the make-move leaves it: no hands, marks cleared, kings unknown.
phase position_of(const std::vector<man>& men, std::uint16_t depth = 0) {
  phase p{};
  p.mv = no_move_template;
  p.hi_king = p.yo_king = p.imitator = NOP;
  p.depth = depth;
  for (const man& m : men) p.board[at(m.fr)] = static_cast<std::uint8_t>(m.pc | m.owner);
  std::memcpy(p.eff_kind, p.board, sizeof p.eff_kind);
  return p;
}

// Candidates offered to a recording acceptance test, which refuses them all.
struct offer {
  int to, sq2, flags;  // squares as file * 10 + rank, 0 for none
  bool operator<(const offer& o) const {
    return std::tie(to, sq2, flags) < std::tie(o.to, o.sq2, o.flags);
  }
  bool operator==(const offer& o) const { return to == o.to && sq2 == o.sq2 && flags == o.flags; }
};
std::vector<offer> offers;
std::vector<int> offer_depth_on_line;  // depth of a position found on the current line, -1 none
int refuse_and_record(phase* p, move* c) {
  offers.push_back({fr_of(c->to), fr_of(c->sq2), c->flags});
  const int d = p->depth;
  offer_depth_on_line.push_back(path_phase && d < path_size && path_phase[d] == p ? d : -1);
  return 1;
}

std::string describe(std::vector<offer> v) {
  std::sort(v.begin(), v.end());
  std::string s;
  for (const offer& o : v) {
    s += " " + std::to_string(o.to);
    if (o.sq2) s += "x" + std::to_string(o.sq2);
    if (o.flags) s += "/" + std::to_string(o.flags);
  }
  return s;
}

class LegalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_all();
    path_phase = line;
    path_size = LINE;
  }
  void TearDown() override {
    reset_all();
    path_phase = nullptr;
    path_size = 0;
  }
  static void reset_all() {
    reset_piece_state();
    reset_rule_state();
    reset_options();
    imitator_fast = 0;
    alloc_tenjiku_checkers(4);
    offers.clear();
    offer_depth_on_line.clear();
  }
  static void define(const char* text) {
    std::string typed(text);
    e_option_text = typed.c_str();
    ASSERT_EQ(parse_e_option(text, 0), 0) << text;
    e_option_text = nullptr;
  }
  static void set_up(const char* fairy = nullptr, std::uint64_t cond = 0, std::uint32_t kind = RK_DIRECT) {
    if (fairy) define(fairy);
    rule_kind = kind;
    cond_bits = cond;
    set_rule_hooks();
    init_make_moves();
  }
  static constexpr int LINE = 8;
  phase* line[LINE] = {};
};

// ---------------------------------------------------------------------------------------
// Enumerators: the candidates each movement kind offers, from 5五.

struct enum_case {
  const char* name;
  const char* fairy;  // "/E" text, or null for a standard piece
  int pc;
  std::vector<man> men;
  std::vector<offer> expected;
};

TEST_F(LegalTest, EnumeratorCandidates) {
  constexpr int F1 = PC_F1;
  const man own53 = {53, PC_FU, HI}, foe53 = {53, PC_FU, YO};
  const enum_case cases[] = {
      // Own men and obstacles take no candidate; an enemy man does.
      {"gold", nullptr, PC_KI, {{54, PC_FU, HI}, {45, PC_FU, YO}}, {{44, 0, 0}, {64, 0, 0}, {45, 0, 0}, {65, 0, 0}, {56, 0, 0}}},
      // Up to the own man, through the enemy man, over the pit, short of the rock.
      {"rook",
       nullptr,
       PC_HI,
       {own53, {57, PC_FU, YO}, {35, PC_PIT, 0}, {75, PC_ROCK, 0}},
       {{54, 0, 0}, {56, 0, 0}, {57, 0, 0}, {45, 0, 0}, {25, 0, 0}, {15, 0, 0}, {65, 0, 0}}},
      // Beyond an enemy man, an own man and a Pyramid; a rock is no hurdle.
      {"grasshopper",
       "F1=GH",
       F1,
       {foe53, {57, PC_FU, HI}, {35, PC_PRMD, 0}, {65, PC_ROCK, 0}},
       {{52, 0, 0}, {58, 0, 0}, {25, 0, 0}}},
      // Only captures, and only onto an empty square behind the victim (a pit does not do).
      {"locust",
       "F1=LO",
       F1,
       {foe53, {57, PC_FU, YO}, {58, PC_FU, HI}, {35, PC_FU, YO}, {25, PC_PIT, 0}},
       {{52, 53, 0}}},
      {"kangaroo", "F1=RO", F1, {{54, PC_FU, YO}, {52, PC_FU, HI}}, {{51, 0, 0}}},
      {"dolphin", "F1=DL", F1, {{54, PC_FU, YO}, {56, PC_FU, YO}, {58, PC_FU, YO}}, {{53, 0, 0}, {57, 0, 0}, {59, 0, 0}}},
      // Beyond the hurdle up to the first man: an own man is not taken, an enemy one is.
      {"lion hopper", "F1=LI", F1, {foe53, {51, PC_FU, HI}, {57, PC_FU, YO}, {58, PC_FU, YO}}, {{52, 0, 0}, {58, 0, 0}}},
      // Quiet up to the screen, then only the capture of the first man beyond it.
      {"pao",
       "F1=PA",
       F1,
       {foe53, {51, PC_FU, YO}, {57, PC_FU, YO}, {58, PC_FU, HI}, {45, PC_ROCK, 0}, {65, PC_ROCK, 0}},
       {{54, 0, 0}, {51, 0, 0}, {56, 0, 0}}},
      {"triton", "F1=TT", F1, {foe53, {45, PC_ROCK, 0}, {65, PC_ROCK, 0}, {56, PC_ROCK, 0}}, {{54, 0, 0}, {52, 53, 0}}},
      // Both steps of a path must be free (a pit is); the landing empty or an enemy man.
      {"shan",
       "F1=SH",
       F1,
       {{44, PC_FU, HI}, {64, PC_PIT, 0}, {77, PC_FU, HI}, {37, PC_FU, YO}},
       {{73, 0, 0}, {37, 0, 0}}},
      {"mao",
       "F1=MA",
       F1,
       {{45, PC_FU, HI}, {65, PC_PIT, 0}, {47, PC_FU, HI}},
       {{43, 0, 0}, {63, 0, 0}, {74, 0, 0}, {76, 0, 0}, {67, 0, 0}}},
      // In front of the hurdle; next to it that is the origin itself.
      {"hamster", "F1=HA", F1, {foe53, {56, PC_FU, HI}}, {{54, 0, 0}, {55, 0, 0}}},
      // Over 5三 to 5一 only with 5四 and 5二 free; 5三 itself over 5四.
      {"equihopper", "F1=EH", F1, {foe53, {54, PC_FU, YO}}, {{53, 0, 0}}},
      {"non-stop equihopper", "F1=NE", F1, {foe53, {54, PC_FU, YO}}, {{51, 0, 0}, {53, 0, 0}}},
  };
  for (const enum_case& t : cases) {
    SCOPED_TRACE(t.name);
    reset_all();
    set_up(t.fairy);
    slot.hi_test_move = refuse_and_record;
    std::vector<man> men = t.men;
    men.push_back({55, t.pc, HI});
    phase p = position_of(men);
    move c = no_move_template;
    c.pc = c.kind = static_cast<std::uint8_t>(t.pc);
    c.from = static_cast<std::uint8_t>(at(55));
    EXPECT_EQ(PIECE(t.pc).hi_test_leap(&p, &c), 1);
    EXPECT_EQ(PIECE(t.pc).hi_test_ride(&p, &c), 1);
    EXPECT_EQ(c.sq2, NOP);
    std::vector<offer> expected = t.expected;
    std::sort(expected.begin(), expected.end());
    std::vector<offer> got = offers;
    std::sort(got.begin(), got.end());
    got.erase(std::unique(got.begin(), got.end()), got.end());
    EXPECT_EQ(got, expected) << "offered:" << describe(offers);
  }
}

// The defender's enumerators walk the defender's direction tables.
TEST_F(LegalTest, DefenderEnumeratorMirrored) {
  set_up();
  slot.yo_test_move = refuse_and_record;
  phase p = position_of({{55, PC_KI, YO}, {46, PC_FU, HI}});
  move c = no_move_template;
  c.pc = c.kind = PC_KI;
  c.from = static_cast<std::uint8_t>(at(55));
  EXPECT_EQ(yo_test_leap(&p, &c), 1);
  EXPECT_EQ(describe(offers), describe({{46, 0, 0}, {56, 0, 0}, {66, 0, 0}, {45, 0, 0}, {65, 0, 0}, {54, 0, 0}}));
}

// An enumerator stops at the first accepted candidate.
TEST_F(LegalTest, EnumeratorStopsAtFirstAcceptance) {
  set_up();
  slot.hi_test_move = [](phase* p, move* c) { return refuse_and_record(p, c) == 1 && offers.size() < 2 ? 1 : 0; };
  phase p = position_of({{55, PC_HI, HI}});
  move c = no_move_template;
  c.pc = c.kind = PC_HI;
  c.from = static_cast<std::uint8_t>(at(55));
  EXPECT_EQ(PIECE(PC_HI).hi_test_ride(&p, &c), 0);
  EXPECT_EQ(offers.size(), 2u);
}

// 獅子: every leap, the second steps after an adjacent capture (back to the origin among
// them) and the pass.
TEST_F(LegalTest, LionSecondSteps) {
  set_up("F1=SS");
  slot.hi_test_move = refuse_and_record;
  phase p = position_of({{55, PC_F1, HI}, {54, PC_FU, YO}, {53, PC_FU, HI}});
  move c = no_move_template;
  c.pc = c.kind = PC_F1;
  c.from = static_cast<std::uint8_t>(at(55));
  EXPECT_EQ(PIECE(PC_F1).hi_test_leap(&p, &c), 1);
  EXPECT_EQ(c.sq2, NOP);
  std::vector<offer> second, single;
  for (const offer& o : offers) (o.sq2 ? second : single).push_back(o);
  // 24 squares within two steps, less the own man on 5三; then the pass.
  EXPECT_EQ(single.size(), 24u);
  EXPECT_EQ(std::count(single.begin(), single.end(), offer{55, 0, 0}), 1);
  EXPECT_EQ(describe(second), describe({{43, 54, 0}, {63, 54, 0}, {44, 54, 0}, {64, 54, 0}, {45, 54, 0},
                                        {55, 54, 0}, {65, 54, 0}}));
}

TEST_F(LegalTest, MessignySwapOffersEveryManOfTheCode) {
  set_up(nullptr, COND_ME);
  slot.hi_test_move = refuse_and_record;
  phase p = position_of({{55, PC_KI, HI}, {11, PC_KI, YO}, {99, PC_KI, HI}, {12, PC_GI, YO}});
  move c = no_move_template;
  c.pc = c.kind = PC_KI;
  c.from = static_cast<std::uint8_t>(at(55));
  EXPECT_EQ(hi_test_messigny_swap(&p, &c), 1);
  EXPECT_EQ(describe(offers), describe({{11, 0, MV_EXCHANGE}, {99, 0, MV_EXCHANGE}}));
}

// ---------------------------------------------------------------------------------------
// No-move tests on analysed positions, with the installed hooks.

struct no_move_case {
  const char* name;
  std::uint64_t cond;
  std::vector<man> men;
  std::vector<std::pair<int, int>> yo_hand;  // kind, count
  int mated;       // slot.yo_mated (king order)
  int stalemated;  // slot.yo_stalemated (board order)
  int max_makes;   // test make-moves the king-order test may use, -1 any
};

TEST_F(LegalTest, DefenderNoMove) {
  const man yo_king = {11, PC_OU, YO}, hi_king = {99, PC_OU, HI};
  const no_move_case cases[] = {
      // Contact check by a 金 guarded by a 歩: mate, and no drop is tried (three king moves).
      {"contact check by a gold", 0, {yo_king, hi_king, {12, PC_KI, HI}, {13, PC_FU, HI}}, {{PC_KI, 2}, {PC_HI, 1}}, 1, 1, 3},
      // Ranging check by a 飛車 along file 1: a 金 dropped between answers it.
      {"rook check, gold in hand", 0, {yo_king, hi_king, {19, PC_HI, HI}, {32, PC_KI, HI}}, {{PC_KI, 1}}, 0, 0, -1},
      {"rook check, empty hand", 0, {yo_king, hi_king, {19, PC_HI, HI}, {32, PC_KI, HI}}, {}, 1, 1, -1},
      // Not in check, the king boxed in: only a drop, anywhere, is a move, and the
      // king-order test finds it too.
      {"boxed king, gold in hand", 0, {yo_king, hi_king, {23, PC_KI, HI}, {33, PC_KE, HI}}, {{PC_KI, 1}}, 0, 0, -1},
      {"boxed king, empty hand", 0, {yo_king, hi_king, {23, PC_KI, HI}, {33, PC_KE, HI}}, {}, 1, 1, -1},
      // The same boxed king with a 歩 on the board that can advance.
      {"boxed king, pawn can move", 0, {yo_king, hi_king, {23, PC_KI, HI}, {33, PC_KE, HI}, {95, PC_FU, YO}}, {}, 0, 0, -1},
      // 複玉: a side with two royal men is never without a move.
      {"two kings", COND_MGY,
       {yo_king, {91, PC_OU, YO}, hi_king, {12, PC_KI, HI}, {13, PC_FU, HI}, {81, PC_KI, HI}, {83, PC_FU, HI}}, {}, 0, 0, 0},
  };
  for (const no_move_case& t : cases) {
    SCOPED_TRACE(t.name);
    reset_all();
    set_up(nullptr, t.cond);
    phase p = position_of(t.men);
    for (auto [kind, n] : t.yo_hand) p.yo_hand[kind] = static_cast<std::int16_t>(n);
    p.flags = PF_HI_MOVED;
    ASSERT_EQ(slot.scan_analysis(&p), 0);
    const std::uint64_t makes = test_makes;
    EXPECT_EQ(slot.yo_mated(&p), t.mated);
    if (t.max_makes >= 0) {
      EXPECT_LE(test_makes - makes, static_cast<std::uint64_t>(t.max_makes));
    }
    EXPECT_EQ(slot.yo_stalemated(&p), t.stalemated);
  }
}

// The attacker's twins: its king in a ranging check by a defender 飛車 from below.
TEST_F(LegalTest, AttackerNoMove) {
  set_up();
  for (int golds : {0, 1}) {
    SCOPED_TRACE(golds);
    phase p = position_of({{99, PC_OU, HI}, {11, PC_OU, YO}, {91, PC_HI, YO}, {78, PC_KI, YO}});
    p.hi_hand[PC_KI] = static_cast<std::int16_t>(golds);
    ASSERT_EQ(slot.scan_analysis(&p), 0);
    ASSERT_EQ(p.check_state, CS_HI_CHECKED | CS_BLOCKABLE);
    EXPECT_EQ(slot.hi_mated(&p), golds ? 0 : 1);
  }
}

// Drops in check go only to the squares of the check line.
TEST_F(LegalTest, BlockingDropsOnlyOnTheCheckLine) {
  set_up();
  phase p = position_of({{11, PC_OU, YO}, {99, PC_OU, HI}, {19, PC_HI, HI}, {32, PC_KI, HI}});
  p.yo_hand[PC_KI] = 1;
  p.flags = PF_HI_MOVED;
  ASSERT_EQ(slot.scan_analysis(&p), 0);
  slot.yo_test_move = refuse_and_record;
  EXPECT_EQ(slot.yo_mated(&p), 1);
  std::vector<offer> drops;
  for (const offer& o : offers) {
    if (o.to >= 12 && o.to <= 18 && o.to != 12) drops.push_back(o);
  }
  // The king's own moves land on 12, 21 and 22; the drops on 13 to 18.
  EXPECT_EQ(describe(drops), describe({{13, 0, 0}, {14, 0, 0}, {15, 0, 0}, {16, 0, 0}, {17, 0, 0}, {18, 0, 0}}));
  EXPECT_EQ(offers.size(), 3u + 7u);  // three king moves, seven drops (12 to 18)
}

// Which squares the drop enumerators try: in a blockable check the check line, under the
// lending kinds also the lender squares; a side not in check may drop anywhere.
TEST_F(LegalTest, DropEnumeratorSquares) {
  set_up();
  slot.yo_test_move = refuse_and_record;
  struct row {
    candidate_test_fn enumerate;
    std::uint8_t check_state;
    int square;
    std::uint8_t effect;
    std::size_t offered;
  } rows[] = {
      {yo_test_drops, 0, 55, 0, 2},
      {yo_test_drops_blocking, 0, 55, 0, 2},
      {yo_test_drops_blocking, CS_YO_CHECKED | CS_BLOCKABLE, 55, EF_YO_CHECK_LINE, 2},
      {yo_test_drops_blocking, CS_YO_CHECKED | CS_BLOCKABLE, 55, 0, 0},
      {yo_test_drops_blocking, CS_YO_CHECKED | CS_BLOCKABLE | CS_CONTACT, 55, EF_YO_CHECK_LINE, 0},
      {yo_test_drops_blocking, CS_YO_CHECKED | CS_BLOCKABLE, 55, EF_HI_CHECK_LINE, 0},
      {yo_test_drops_blocking, 0, 55, EF_HI_LENDER, 2},
      {yo_test_drops_blocking_lend, 0, 55, EF_HI_LENDER, 2},
      {yo_test_drops_blocking_lend, 0, 55, EF_YO_LENDER, 2},
      {yo_test_drops_blocking_lend, CS_YO_CHECKED | CS_BLOCKABLE, 55, EF_HI_LENDER, 2},
      {yo_test_drops_blocking_lend, CS_YO_CHECKED | CS_BLOCKABLE, 55, EF_YO_LENDER, 0},
      {yo_test_drops_blocking_lend, CS_YO_CHECKED | CS_BLOCKABLE, 55, EF_YO_CHECK_LINE, 2},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(handler_name(r.enumerate)) + " " + std::to_string(r.check_state) + " " +
                 std::to_string(r.effect));
    offers.clear();
    phase p = position_of({{11, PC_OU, YO}, {99, PC_OU, HI}});
    p.yo_hand[PC_KI] = 1;
    p.yo_hand[PC_GI] = 2;
    p.check_state = r.check_state;
    p.effect[at(r.square)] = r.effect;
    move c = no_move_template;
    c.to = static_cast<std::uint8_t>(at(r.square));
    EXPECT_EQ(r.enumerate(&p, &c), 1);
    EXPECT_EQ(offers.size(), r.offered);
  }
}

// 複玉: a move that leaves one of two kings attacked is accepted; with one king it is not.
TEST_F(LegalTest, TwoKingsAcceptMoveLeavingOneAttacked) {
  for (std::uint64_t cond : {std::uint64_t{0}, COND_MGY}) {
    SCOPED_TRACE(cond);
    reset_all();
    set_up(nullptr, cond);
    phase p = position_of({{99, PC_OU, HI}, {91, PC_OU, HI}, {19, PC_HI, YO}, {11, PC_OU, YO}});
    move c = no_move_template;
    c.pc = c.kind = PC_OU;
    c.from = static_cast<std::uint8_t>(at(91));
    c.to = static_cast<std::uint8_t>(at(81));
    EXPECT_EQ(hi_test_move(&p, &c), cond ? 0 : 1);
  }
}

// The devil stipulations know no 複玉 exception.
TEST_F(LegalTest, DevilRefusesMoveLeavingOneKingAttacked) {
  set_up(nullptr, COND_MGY, RK_DEVIL);
  ASSERT_EQ(slot.hi_test_move, hi_test_move_devil);
  phase p = position_of({{99, PC_OU, HI}, {91, PC_OU, HI}, {19, PC_HI, YO}, {11, PC_OU, YO}});
  move c = no_move_template;
  c.pc = c.kind = PC_OU;
  c.from = static_cast<std::uint8_t>(at(91));
  c.to = static_cast<std::uint8_t>(at(81));
  EXPECT_EQ(slot.hi_test_move(&p, &c), 1);
  c.from = static_cast<std::uint8_t>(at(99));
  c.to = static_cast<std::uint8_t>(at(98));
  EXPECT_EQ(slot.hi_test_move(&p, &c), 0);
}

// 打歩 with 取禁: the acceptance test lifts the capture ban of the search make-move for its
// duration, so a capture counts as a move, and restores it.
TEST_F(LegalTest, UchifuLiftsCaptureBan) {
  set_up(nullptr, COND_F | COND_NC);
  ASSERT_EQ(slot.yo_test_move, yo_test_move_uchifu);
  phase p = position_of({{99, PC_OU, HI}, {11, PC_OU, YO}, {55, PC_KI, YO}, {56, PC_FU, HI}});
  p.flags = PF_HI_MOVED;
  ASSERT_EQ(slot.scan_analysis(&p), 0);
  move c = no_move_template;
  c.pc = c.kind = PC_KI;
  c.from = static_cast<std::uint8_t>(at(55));
  c.to = static_cast<std::uint8_t>(at(56));
  EXPECT_EQ(slot.yo_test_move(&p, &c), 0);
  EXPECT_EQ(cond_bits, COND_F | COND_NC);
}

// 天竺: the king checked by a 飛車 moves like a 飛車 and takes it from afar.
TEST_F(LegalTest, TenjikuKingMovesLikeItsChecker) {
  for (std::uint64_t cond : {std::uint64_t{0}, COND_TJ}) {
    SCOPED_TRACE(cond);
    reset_all();
    set_up(nullptr, cond);
    phase p = position_of({{11, PC_OU, YO}, {99, PC_OU, HI}, {19, PC_HI, HI}, {32, PC_KI, HI}});
    p.flags = PF_HI_MOVED;
    ASSERT_EQ(slot.scan_analysis(&p), 0);
    EXPECT_EQ(slot.yo_mated(&p), cond ? 0 : 1);
    EXPECT_EQ(slot.yo_stalemated(&p), cond ? 0 : 1);
  }
}

// Under Messigny the board-order test tries the exchanges as well, with the position on the
// current line while it runs.
TEST_F(LegalTest, MessignyBoardOrderTriesExchanges) {
  for (std::uint64_t cond : {std::uint64_t{0}, COND_ME}) {
    SCOPED_TRACE(cond);
    reset_all();
    set_up(nullptr, cond);
    phase p = position_of({{99, PC_OU, HI}, {11, PC_OU, YO}, {55, PC_KI, YO}, {59, PC_KI, HI}}, 2);
    p.flags = PF_HI_MOVED;
    ASSERT_EQ(slot.scan_analysis(&p), 0);
    slot.yo_test_move = refuse_and_record;
    EXPECT_EQ(slot.yo_stalemated(&p), 1);
    const auto n = std::count_if(offers.begin(), offers.end(), [](const offer& o) { return o.flags == MV_EXCHANGE; });
    // The 金 on 5五 with the 金 on 5九, the king on 1一 with the king on 9九.
    EXPECT_EQ(n, cond ? 2 : 0);
    if (cond) {
      for (int d : offer_depth_on_line) EXPECT_EQ(d, 2);
      EXPECT_EQ(path_phase[2], nullptr);  // taken off the line again
    }
  }
}

// A pawn drop that gives no check is judged at once, without the search's services.
TEST_F(LegalTest, QuietPawnDropIsLegal) {
  set_up();
  phase p = position_of({{99, PC_OU, HI}, {11, PC_OU, YO}});
  p.yo_hand[PC_FU] = 1;
  p.flags = PF_HI_MOVED;
  ASSERT_EQ(slot.scan_analysis(&p), 0);
  move c = no_move_template;
  c.pc = c.kind = PC_FU;
  c.to = static_cast<std::uint8_t>(at(55));
  EXPECT_EQ(yo_drop_not_mate(&p, &c), 1);
  EXPECT_EQ(p.yo_hand[PC_FU], 1);  // the position is left as it was
  EXPECT_EQ(p.board[at(55)], 0);
  // On a dead square (the defender's last rank) the drop cannot be made.
  c.to = static_cast<std::uint8_t>(at(59));
  EXPECT_EQ(yo_drop_not_mate(&p, &c), 0);
}

// The scans of the tests read a fully defined scratch position: what the test make-move
// does not write is the position's own.
const phase* scanned_parent = nullptr;
int scratch_defined = 0;
int checking_scan(phase* s) {
  if (s->depth == scanned_parent->depth + 1 &&
      (s->hi_king == scanned_parent->hi_king || s->hi_king == NOP) &&
      (s->yo_king == scanned_parent->yo_king || s->yo_king == NOP) &&
      (s->imitator == scanned_parent->imitator || s->imitator == NOP) &&
      (s->nchild == scanned_parent->nchild || s->nchild == 0)) {
    ++scratch_defined;
  }
  return scan_check_state(s);
}

TEST_F(LegalTest, ScratchPositionIsDefined) {
  set_up();
  phase p = position_of({{11, PC_OU, YO}, {99, PC_OU, HI}, {19, PC_HI, HI}, {32, PC_KI, HI}});
  p.yo_hand[PC_KI] = 1;
  p.flags = PF_HI_MOVED;
  ASSERT_EQ(slot.scan_analysis(&p), 0);
  p.nchild = 5;
  scanned_parent = &p;
  scratch_defined = 0;
  slot.scan_check_state = checking_scan;
  const std::uint64_t makes = test_makes;
  EXPECT_EQ(slot.yo_mated(&p), 0);
  EXPECT_GT(scratch_defined, 0);
  EXPECT_EQ(static_cast<std::uint64_t>(scratch_defined), test_makes - makes);
}

// ---------------------------------------------------------------------------------------
// Cases that need the search's services (current-line tables, drop-mate rule), which are
// not built yet.

// A pawn drop that mates is refused by the drop enumerator: the defender king on 1一 with
// rocks on 2一 and 2二, the drop on 1二 guarded by the 桂 on 2四.
TEST_F(LegalTest, PawnDropMateIsRefused) {
  set_up();
  init_hash_key_tables();
  phase p = position_of({{11, PC_OU, YO}, {99, PC_OU, HI}, {21, PC_ROCK, 0}, {22, PC_ROCK, 0}, {24, PC_KE, HI}});
  p.hi_hand[PC_FU] = 1;
  ASSERT_EQ(slot.scan_analysis(&p), 0);
  compute_hash_keys(&p);
  move c = no_move_template;
  c.to = static_cast<std::uint8_t>(at(12));
  EXPECT_EQ(hi_test_drops(&p, &c), 1);  // the only drop there mates
  c = no_move_template;
  c.to = static_cast<std::uint8_t>(at(13));
  EXPECT_EQ(hi_test_drops(&p, &c), 0);  // no check
}

// Under option HAS, a promoted move that repeats the checking position two plies back is
// refused, and the same move unpromoted is still tried: 6三銀 to 6二 checks 5一 either way.
TEST_F(LegalTest, RepeatedPromotionStillTriesPlain) {
  set_up();
  options |= OPT_HAS;
  init_hash_key_tables();
  phase root = position_of({{51, PC_OU, YO}, {99, PC_OU, HI}, {63, PC_GI, HI}});
  phase p = root;
  p.depth = 2;
  ASSERT_EQ(slot.scan_analysis(&p), 0);
  compute_hash_keys(&p);
  move c = no_move_template;
  c.pc = c.kind = PC_GI;
  c.from = static_cast<std::uint8_t>(at(63));
  c.to = static_cast<std::uint8_t>(at(62));
  c.flags = MV_PROMOTE;
  // The position the promoted move makes, as if it stood on the line one ply back.
  phase seen{};
  move m = c;
  ASSERT_EQ(hi_make_move_test(&p, &m, &seen), 0);
  hi_hash_update(&p, &seen);
  seen.check_state = CS_YO_CHECKED;
  seen.depth = 1;
  line[1] = &seen;
  line[0] = &root;
  root.check_state = CS_YO_CHECKED;
  c.flags = 0;
  EXPECT_EQ(hi_test_move(&p, &c), 0);
  EXPECT_FALSE(c.flags & MV_PROMOTE);
}

// ---------------------------------------------------------------------------------------
// Movability: the mobility counts of both sides over analysed positions, the men moving
// through the legality enumerators.

struct count_case {
  const char* name;
  const char* fairy;  // "/E" text, or null
  std::uint64_t cond;
  std::vector<man> men;
  std::vector<std::pair<int, int>> hi_hand, yo_hand;  // kind, count
  int hi_count, yo_count;
};

// The attacker's installed count and the defender's count over small positions.
TEST_F(LegalTest, MobilityCounts) {
  constexpr int F1 = PC_F1;
  const std::vector<man> pawns_on_every_file = {{15, PC_FU, HI}, {25, PC_FU, HI}, {35, PC_FU, HI},
                                                {45, PC_FU, HI}, {55, PC_FU, HI}, {65, PC_FU, HI},
                                                {75, PC_FU, HI}, {85, PC_FU, HI}, {95, PC_FU, HI}};
  const count_case cases[] = {
      // Empty squares all round, but nothing to jump: the Locust only captures.
      {"locust, no enemy to jump", "F1=LO", 0, {{55, F1, HI}, {13, PC_FU, YO}}, {}, {}, 0, 1},
      {"locust over an enemy man", "F1=LO", 0, {{55, F1, HI}, {13, PC_FU, YO}, {53, PC_FU, YO}}, {}, {}, 1, 2},
      {"pao next to an empty square", "F1=PA", 0, {{55, F1, HI}}, {}, {}, 1, 0},
      // In the corner behind a blocked pawn and a gold: no move, until an enemy man stands
      // beyond the pawn.
      {"pao hemmed in by friends", "F1=PA", 0, {{11, F1, HI}, {12, PC_FU, HI}, {21, PC_KI, HI}}, {}, {}, 1, 0},
      {"pao, enemy beyond a friend", "F1=PA", 0, {{11, F1, HI}, {12, PC_FU, HI}, {21, PC_KI, HI}, {15, PC_FU, YO}}, {}, {}, 2, 1},
      // Both grasshoppers can hop and both pawns can take them; the defender's does not count.
      {"grasshoppers of both sides", "F1=GH", 0, {{55, F1, HI}, {54, PC_FU, YO}, {15, F1, YO}, {16, PC_FU, HI}}, {}, {}, 2, 1},
      // A pawn on every file: no pawn drop is legal, the pawns in hand count all the same.
      {"pieces in hand", nullptr, 0, pawns_on_every_file, {{PC_FU, 2}, {PC_KI, 1}}, {{PC_GI, 2}}, 12, 2},
      // Over the man on 5三 to 5一, past the rocks on 5四 and 5二 (not hurdles): only the
      // Non-stop Equihopper.
      {"non-stop equihopper over rocks", "F1=NE", 0,
       {{55, F1, HI}, {54, PC_ROCK, 0}, {53, PC_FU, YO}, {52, PC_ROCK, 0}}, {}, {}, 1, 0},
      {"equihopper, rocks between", "F1=EH", 0,
       {{55, F1, HI}, {54, PC_ROCK, 0}, {53, PC_FU, YO}, {52, PC_ROCK, 0}}, {}, {}, 0, 0},
      // The 桂 on 5七 shields its king from the 飛車: it has no legal move; off the file the
      // 飛車 pins nothing.
      {"pinned knight", nullptr, 0, {{59, PC_OU, HI}, {57, PC_KE, HI}, {51, PC_HI, YO}}, {}, {}, 1, 1},
      {"unpinned knight", nullptr, 0, {{59, PC_OU, HI}, {57, PC_KE, HI}, {41, PC_HI, YO}}, {}, {}, 2, 1},
      {"neutral gold", nullptr, 0, {{55, PC_KI, NEUTRAL}}, {}, {}, 1, 1},
      // 安南: the pawn on 5五, blocked by its own pawn, moves as the 桂 behind it.
      {"blocked pawn", nullptr, 0, {{55, PC_FU, HI}, {54, PC_FU, HI}, {56, PC_KE, HI}}, {}, {}, 2, 0},
      {"blocked pawn under 安南", nullptr, COND_AN, {{55, PC_FU, HI}, {54, PC_FU, HI}, {56, PC_KE, HI}}, {}, {}, 3, 0},
  };
  for (const count_case& t : cases) {
    SCOPED_TRACE(t.name);
    reset_all();
    set_up(t.fairy, t.cond, RK_SER_STALE);
    ASSERT_NE(slot.hi_count_movable, nullptr);
    EXPECT_STREQ(handler_name(reinterpret_cast<const void*>(slot.hi_count_movable)),
                 t.cond & COND_AN ? "hi_count_movable_xform" : "hi_count_movable");
    phase p = position_of(t.men);
    ASSERT_EQ(slot.scan_analysis(&p), 0);
    for (auto [kind, n] : t.hi_hand) p.hi_hand[kind] = static_cast<std::int16_t>(n);
    for (auto [kind, n] : t.yo_hand) p.yo_hand[kind] = static_cast<std::int16_t>(n);
    std::memcpy(p.eff_kind, p.board, sizeof p.eff_kind);  // the kind map is the count's to make
    EXPECT_EQ(slot.hi_count_movable(&p), t.hi_count);
    EXPECT_EQ(yo_count_movable(&p), t.yo_count);
  }
}

// The defender's movability slots answer only for leaper and rider parts, and the set-up
// keeps the defender's count (YMPC2) exactly while no fairy man has a part those slots
// leave unanswered.
TEST_F(LegalTest, DefenderCountHintFollowsTheSlots) {
  const char* fairies[] = {"F1=KN", "F1=NR", "F1=ZE", "F1=HJ", "F1=RS", "F1=GH", "F1=LO", "F1=PA", "F1=SH",
                           "F1=MA", "F1=SS", "F1=HA", "F1=NE", "F1=TT", "F1=RO", "F1=DL", "F1=LI", "F1=EH"};
  const piece_query_fn unanswered = hook_return0;
  for (const char* fairy : fairies) {
    SCOPED_TRACE(fairy);
    reset_all();
    set_up(fairy, 0, RK_SER_STALE);
    const piece& r = PIECE(PC_F1);
    const bool leap_unanswered = r.hi_movable_leap != unanswered && r.yo_movable_leap == unanswered;
    const bool ride_unanswered = r.hi_movable_ride != unanswered && r.yo_movable_ride == unanswered;
    hints = HINT_YMPC2;
    adjust_options_for_problem();
    EXPECT_EQ((hints & HINT_YMPC2) == 0, leap_unanswered || ride_unanswered);
  }
  // The standard men alone keep it.
  reset_all();
  set_up(nullptr, 0, RK_SER_STALE);
  hints = HINT_YMPC2;
  adjust_options_for_problem();
  EXPECT_EQ(hints & HINT_YMPC2, HINT_YMPC2);
}

}  // namespace
}  // namespace tovu
