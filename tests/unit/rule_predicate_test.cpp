#include "moves/rule_predicate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <random>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "core/option_words.h"
#include "core/rule_words.h"
#include "moves/analyze.h"
#include "moves/rule_hooks.h"
#include "run/arrange.h"
#include "run/option.h"
#include "pieces/move_table.h"
#include "pieces/piece.h"
#include "run/rule.h"

namespace tovu {
namespace {

int sq(int file, int rank) { return (file - 1) * 9 + (rank - 1); }

move make(int pc, int from, int to) {
  move m = no_move_template;
  m.pc = m.kind = static_cast<std::uint8_t>(pc);
  m.from = static_cast<std::uint8_t>(from);
  m.to = static_cast<std::uint8_t>(to);
  return m;
}

class RulePredicates : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_problem_state();
    p = root_template;
    p.mv = no_move_template;
  }
  void TearDown() override { reset_problem_state(); }
  phase p{};
};

TEST_F(RulePredicates, KokoNeedsAManBesideTheLandingSquare) {
  cond_bits = COND_KO;
  move m = make(PC_KI, sq(5, 5), sq(5, 4));
  phase child = p;
  child.board[sq(5, 4)] = PC_KI | B_HI;
  EXPECT_EQ(koko_violation(&p, &m, &child), 1);
  child.board[sq(6, 3)] = PC_ROCK;  // an obstacle is no man
  EXPECT_EQ(koko_violation(&p, &m, &child), 1);
  child.board[sq(4, 3)] = PC_FU | B_YO;
  EXPECT_EQ(koko_violation(&p, &m, &child), 0);
  // Under Anticirce a capture lands on the rebirth square.
  cond_bits = COND_KO | COND_AC;
  m.flags = MV_REBIRTH;
  m.reborn = static_cast<std::uint8_t>(sq(9, 9));
  EXPECT_EQ(koko_violation(&p, &m, &child), 1);
  cond_bits = 0;
  EXPECT_EQ(koko_violation(&p, &m, &child), 0);
}

TEST_F(RulePredicates, CapturesUnderPatrolLortapAndTheBans) {
  p.board[sq(5, 4)] = PC_FU | B_YO;
  const move capture = make(PC_KI, sq(5, 5), sq(5, 4));
  const move quiet = make(PC_KI, sq(5, 5), sq(4, 4));
  struct row {
    std::uint64_t cond;
    bool observed;
    int capture, quiet;
  } rows[] = {
      {COND_PT, false, 1, 0}, {COND_PT, true, 0, 0}, {COND_LT, true, 1, 0}, {COND_LT, false, 0, 0}, {0, false, 0, 0},
  };
  for (const auto& r : rows) {
    cond_bits = r.cond;
    p.effect[sq(5, 5)] = r.observed ? EF_OBSERVED : 0;
    EXPECT_EQ(rule_move_illegal(&p, &capture), r.capture) << std::hex << r.cond << r.observed;
    EXPECT_EQ(rule_move_illegal(&p, &quiet), r.quiet) << std::hex << r.cond << r.observed;
  }
  // 駒全マネ取禁: no capture with the kind the opponent just moved.
  cond_bits = COND_MNC;
  p.effect[sq(5, 5)] = 0;
  p.mv = make(PC_KI, sq(1, 1), sq(1, 2));
  EXPECT_EQ(rule_move_illegal(&p, &capture), 1);
  EXPECT_EQ(rule_move_illegal(&p, &quiet), 0);
  // All-in-Shogi: a move that exactly takes back the opponent's quiet move is illegal.
  cond_bits = COND_AIS;
  p.mv = make(PC_GI, sq(1, 1), sq(2, 2));
  const move back = make(PC_GI, sq(2, 2), sq(1, 1));
  EXPECT_EQ(rule_move_illegal(&p, &back), 1);
  p.mv.cap = PC_FU;
  EXPECT_EQ(rule_move_illegal(&p, &back), 0);
}

TEST_F(RulePredicates, AnIndestructibleManIsNeverTaken) {
  std::string text = "F1=KN@U";
  e_option_text = text.c_str();
  ASSERT_EQ(parse_e_option(text.c_str(), 0), 0);
  e_option_text = nullptr;
  p.board[sq(5, 4)] = PC_F1 | B_YO;
  const move capture = make(PC_KI, sq(5, 5), sq(5, 4));
  for (std::uint64_t c : {std::uint64_t{0}, COND_PT}) {
    cond_bits = c;
    p.effect[sq(5, 5)] = EF_OBSERVED;
    EXPECT_EQ(rule_move_illegal(&p, &capture), 1) << std::hex << c;
  }
}

TEST_F(RulePredicates, TheImitatorFollowsOrBlocks) {
  std::string text = "F1=IM";
  e_option_text = text.c_str();
  ASSERT_EQ(parse_e_option(text.c_str(), 0), 0);
  e_option_text = nullptr;
  rule_kind = RK_HELP;
  set_rule_hooks();
  p.flags = PF_HI_SIDE;
  struct row {
    const char* name;
    int imitator;
    int pc, from, to;
    int blocker;  // a square holding a man in the child, 0 for none
    int pit;
    int result, child_imitator;
  } rows[] = {
      {"shift off the board", sq(1, 5), PC_KI, sq(5, 5), sq(4, 5), 0, 0, 1, -1},
      {"leaper follows", sq(2, 5), PC_KE, sq(5, 5), sq(4, 3), 0, 0, 0, sq(1, 3)},
      {"shifted square taken", sq(2, 5), PC_KE, sq(5, 5), sq(4, 3), sq(1, 3), 0, 1, sq(1, 3)},
      {"rook path free", sq(8, 9), PC_HI, sq(5, 9), sq(5, 5), 0, 0, 0, sq(8, 5)},
      {"rook path blocked", sq(8, 9), PC_HI, sq(5, 9), sq(5, 5), sq(8, 7), 0, 1, sq(8, 5)},
      {"rook path over a pit", sq(8, 9), PC_HI, sq(5, 9), sq(5, 5), 0, sq(8, 7), 0, sq(8, 5)},
  };
  for (const auto& r : rows) {
    phase parent = p;
    parent.imitator = static_cast<std::uint8_t>(r.imitator);
    parent.board[r.from] = static_cast<std::uint8_t>(r.pc | B_HI);
    phase child = parent;
    child.board[r.from] = 0;
    child.board[r.to] = static_cast<std::uint8_t>(r.pc | B_HI);
    if (r.blocker) child.board[r.blocker] = PC_FU | B_YO;
    if (r.pit) child.board[r.pit] = PC_PIT;
    move m = make(r.pc, r.from, r.to);
    EXPECT_EQ(imitator_blocks_move(&parent, &m, &child), r.result) << r.name;
    if (r.child_imitator >= 0) {
      EXPECT_EQ(child.imitator, r.child_imitator) << r.name;
    }
  }
  p.imitator = static_cast<std::uint8_t>(sq(3, 3));
  const move drop = make(PC_FU, NOP, sq(3, 3));
  EXPECT_EQ(move_captures_imitator(&p, &drop), 1);
}

// The Imitator follows a move of a stepped leaper, a hopper or a bent hopper only along
// its own copy of the mover's path: the same squares free, a hurdle at the same offset.
class ImitatorPaths : public RulePredicates {
 protected:
  void SetUp() override {
    RulePredicates::SetUp();
    for (const char* text : {"F1=IM", "F2=SH", "F3=HA", "F4=SP", "F5=EA", "F6=MS", "F7=GH", "F8=RS"}) {
      std::string typed(text);
      e_option_text = typed.c_str();
      ASSERT_EQ(parse_e_option(typed.c_str(), 0), 0) << text;
      e_option_text = nullptr;
    }
    rule_kind = RK_HELP;
    set_rule_hooks();
  }

  struct man {
    int sq;
    std::uint8_t b;
  };

  // The move of the attacker's man `pc` from `from` to `to` (no capture) with the Imitator
  // on `imitator` and the men `men` on the board: 1 when the Imitator cannot follow.
  int blocks(int pc, int from, int to, int imitator, std::initializer_list<man> men, bool attacker = true) {
    phase parent = p;
    parent.flags = attacker ? PF_HI_SIDE : 0;
    parent.imitator = static_cast<std::uint8_t>(imitator);
    for (const man& m : men) parent.board[m.sq] = m.b;
    parent.board[from] = static_cast<std::uint8_t>(pc | (attacker ? B_HI : B_YO));
    phase child = parent;
    child.board[from] = 0;
    child.board[to] = parent.board[from];
    move mv = make(pc, from, to);
    return imitator_blocks_move(&parent, &mv, &child);
  }
};

constexpr std::uint8_t PAWN = PC_FU | B_YO;

TEST_F(ImitatorPaths, TheImitatorTakesTheMoversPath) {
  const int SH = PC_F1 + 1, HA = PC_F1 + 2, SP = PC_F1 + 3, EA = PC_F1 + 4, MS = PC_F1 + 5, GH = PC_F1 + 6;
  struct row {
    const char* name;
    int result;
    int pc, from, to, imitator;
    std::initializer_list<man> men;
  } rows[] = {
      {"Shan: the middle square free", 0, SH, sq(5, 5), sq(3, 3), sq(7, 7), {}},
      {"Shan: the middle square taken", 1, SH, sq(5, 5), sq(3, 3), sq(7, 7), {{sq(6, 6), PAWN}}},
      {"Shan: a pit in the middle", 0, SH, sq(5, 5), sq(3, 3), sq(7, 7), {{sq(6, 6), PC_PIT}}},
      {"Shan: the middle is the mover's origin", 0, SH, sq(5, 5), sq(3, 3), sq(6, 6), {}},
      {"Hamster: a hurdle right beyond", 0, HA, sq(5, 9), sq(5, 3), sq(6, 9), {{sq(5, 2), PAWN}, {sq(6, 2), PAWN}}},
      {"Hamster: nothing beyond", 1, HA, sq(5, 9), sq(5, 3), sq(6, 9), {{sq(5, 2), PAWN}}},
      {"Hamster: a pit beyond", 1, HA, sq(5, 9), sq(5, 3), sq(6, 9), {{sq(5, 2), PAWN}, {sq(6, 2), PC_PIT}}},
      {"Hamster: the path taken", 1, HA, sq(5, 9), sq(5, 3), sq(6, 9),
       {{sq(5, 2), PAWN}, {sq(6, 2), PAWN}, {sq(6, 6), PAWN}}},
      {"Hamster: the board's edge beyond", 1, HA, sq(5, 7), sq(5, 3), sq(1, 5), {{sq(5, 2), PAWN}}},
      {"Hamster: back onto its square", 0, HA, sq(5, 5), sq(5, 5), sq(7, 7), {{sq(5, 4), PAWN}, {sq(7, 6), PAWN}}},
      {"Hamster: back onto its square off another man", 1, HA, sq(5, 5), sq(5, 5), sq(7, 7),
       {{sq(5, 4), PAWN}, {sq(8, 7), PAWN}}},
      {"Sparrow: a hurdle at the mover's offset", 0, SP, sq(1, 2), sq(1, 1), sq(5, 5),
       {{sq(2, 1), PC_PRMD}, {sq(6, 4), PAWN}}},
      {"Sparrow: a hurdle at another offset to the same square", 1, SP, sq(1, 2), sq(1, 1), sq(5, 5),
       {{sq(2, 1), PC_PRMD}, {sq(6, 5), PAWN}}},
      {"Sparrow: the mover had that offset too", 0, SP, sq(1, 2), sq(1, 1), sq(5, 5),
       {{sq(2, 1), PC_PRMD}, {sq(2, 2), PAWN}, {sq(6, 5), PAWN}}},
      {"Eagle: a diagonal hop three files over", 0, EA, sq(5, 5), sq(2, 4), sq(7, 8), {{sq(3, 3), PAWN}, {sq(5, 6), PAWN}}},
      {"Eagle: the orthogonal hop is not the mover's", 1, EA, sq(5, 5), sq(2, 4), sq(7, 8),
       {{sq(3, 3), PAWN}, {sq(4, 8), PAWN}}},
      {"Eagle: the orthogonal hop", 0, EA, sq(5, 5), sq(2, 4), sq(7, 8), {{sq(2, 5), PAWN}, {sq(4, 8), PAWN}}},
      {"Moose: a hurdle one step back diagonally", 0, MS, sq(3, 2), sq(1, 1), sq(6, 6),
       {{sq(2, 1), PC_PRMD}, {sq(5, 5), PAWN}}},
      {"Moose: an orthogonal hurdle to the same square", 1, MS, sq(3, 2), sq(1, 1), sq(6, 6),
       {{sq(2, 1), PC_PRMD}, {sq(5, 6), PAWN}}},
      {"Moose: a Rock is no hurdle", 1, MS, sq(3, 2), sq(1, 1), sq(6, 6), {{sq(2, 1), PC_PRMD}, {sq(5, 5), PC_ROCK}}},
      {"Grasshopper: a hurdle right before the new square", 0, GH, sq(1, 5), sq(1, 1), sq(5, 8),
       {{sq(1, 2), PAWN}, {sq(5, 5), PAWN}}},
      {"Grasshopper: no hurdle", 1, GH, sq(1, 5), sq(1, 1), sq(5, 8), {{sq(1, 2), PAWN}}},
      {"Grasshopper: a pit is no hurdle", 1, GH, sq(1, 5), sq(1, 1), sq(5, 8), {{sq(1, 2), PAWN}, {sq(5, 5), PC_PIT}}},
      {"Grasshopper: a Rock is no hurdle", 1, GH, sq(1, 5), sq(1, 1), sq(5, 8), {{sq(1, 2), PAWN}, {sq(5, 5), PC_ROCK}}},
      {"Grasshopper: a man before the hurdle", 1, GH, sq(1, 5), sq(1, 1), sq(5, 8),
       {{sq(1, 2), PAWN}, {sq(5, 5), PAWN}, {sq(5, 7), PAWN}}},
      {"Grasshopper: the vacated origin is no hurdle", 1, GH, sq(1, 5), sq(1, 1), sq(1, 8), {{sq(1, 2), PAWN}}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(blocks(r.pc, r.from, r.to, r.imitator, r.men), r.result) << r.name;
  }
  // The defender's man reads its own side's tables.
  EXPECT_EQ(blocks(SH, sq(5, 5), sq(3, 7), sq(7, 3), {{sq(6, 4), PC_FU | B_HI}}, false), 1);
  EXPECT_EQ(blocks(SH, sq(5, 5), sq(3, 7), sq(7, 3), {}, false), 0);
}

// A Rose's two steps can be walked round the circle either way: the Imitator follows when
// one of the two ways is open to both.
TEST_F(ImitatorPaths, TheRoseFollowsOnAWayOpenToTheMover) {
  const int RS = PC_F1 + 7, from = sq(5, 5);
  const int to = hi_ride_tbl[RS][from][0][1];
  std::vector<int> middles;
  for (std::uint8_t** path = hi_ride_tbl[RS][from]; *path; ++path) {
    if ((*path)[0] != 0xff && (*path)[1] == to) middles.push_back((*path)[0]);
  }
  ASSERT_EQ(middles.size(), 2u);
  // The Imitator one rank below the mover: its ways pass the squares one rank below.
  const int imitator = from + 1;
  const int m0 = middles[0] + 1, m1 = middles[1] + 1;
  EXPECT_EQ(blocks(RS, from, to, imitator, {}), 0);
  EXPECT_EQ(blocks(RS, from, to, imitator, {{m0, PAWN}}), 0);
  EXPECT_EQ(blocks(RS, from, to, imitator, {{m0, PAWN}, {m1, PAWN}}), 1);
  // The mover's second way shut: only the first way counts, and the Imitator's is shut.
  EXPECT_EQ(blocks(RS, from, to, imitator, {{m0, PAWN}, {middles[1], PAWN}}), 1);
  EXPECT_EQ(blocks(RS, from, to, imitator, {{m1, PAWN}, {middles[1], PAWN}}), 0);
}

// The destinations that the generators give the man on `sq` of side `side`.
std::vector<move> offered;
void collect(node*, phase*, move* mvp) { offered.push_back(*mvp); }

std::vector<move> moves_of(phase* position, int side, int sq) {
  offered.clear();
  const emitter_fn hi = slot.hi_try_move, yo = slot.yo_try_move;
  slot.hi_try_move = slot.yo_try_move = collect;
  move m = no_move_template;
  m.from = static_cast<std::uint8_t>(sq);
  m.pc = m.kind = position->board[sq] & B_PC_MASK;
  const piece& man = PIECE(m.kind);
  (side == 0 ? man.hi_gen_leap : man.yo_gen_leap)(nullptr, position, &m);
  (side == 0 ? man.hi_gen_ride : man.yo_gen_ride)(nullptr, position, &m);
  slot.hi_try_move = hi;
  slot.yo_try_move = yo;
  return offered;
}

// The ways of the man of `kind` and side `side` from `from` to `to`, each as the offsets
// from `from` of the squares it passes up to its destination (for a bent hopper, of its
// hurdle), whatever stands on them.
std::set<std::vector<std::pair<int, int>>> ways(int kind, int side, int from, int to) {
  std::set<std::vector<std::pair<int, int>>> found;
  auto offset = [&](int sq) { return std::make_pair(sq / 9 - from / 9, sq % 9 - from % 9); };
  const std::uint32_t mt = PIECE(kind).move_type;
  std::uint8_t** leaps = side == 0 ? hi_leap_tbl[kind] : yo_leap_tbl[kind];
  if ((mt & MT_LEAP) && leaps) {
    for (const std::uint8_t* q = leaps[from]; *q != 0xff; ++q) {
      if (*q == to) found.insert({offset(to)});
    }
  }
  std::uint8_t*** rays = side == 0 ? hi_ride_tbl[kind] : yo_ride_tbl[kind];
  std::uint8_t*** aux = side == 0 ? hi_aux_tbl[kind] : yo_aux_tbl[kind];
  for (std::uint8_t** ray = rays ? rays[from] : nullptr; ray && *ray; ++ray) {
    std::vector<std::pair<int, int>> passed;
    for (const std::uint8_t* q = *ray; *q != 0xff; ++q) {
      passed.push_back(offset(*q));
      bool lands = *q == to && !(mt & MT_BENT_HOPPERS);
      for (const std::uint8_t* t = (mt & MT_BENT_HOPPERS) ? aux[from][*q] : nullptr; t && *t != 0xff; ++t) {
        lands = lands || *t == to;
      }
      if (lands) found.insert((mt & MT_BENT_HOPPERS) ? std::vector<std::pair<int, int>>{offset(*q)} : passed);
    }
  }
  return found;
}

// Against the men's own generators: in random positions, wherever the Imitator follows a
// move, a man of the mover's kind on the Imitator's square could make the Imitator's move
// after it; and where it could and both moves have one and the same way, it follows.
TEST_F(ImitatorPaths, TheImitatorGoesWhereACopyOfTheMoverCanGo) {
  const std::vector<int> codes = {PC_KY, PC_KE, PC_KA, PC_HI, PC_UM, PC_RY, PC_FU, PC_KI,
                                  PC_F1 + 1, PC_F1 + 2, PC_F1 + 3, PC_F1 + 4, PC_F1 + 5, PC_F1 + 6, PC_F1 + 7};
  const int obstacles[] = {PC_PIT, PC_ROCK, PC_PRMD};
  std::mt19937 random(3301);
  int followed = 0, refused = 0, unique = 0;
  for (int round = 0; round < 400; ++round) {
    phase parent = p;
    std::memset(parent.board, 0, sizeof parent.board);
    auto empty_square = [&] {
      int q;
      do q = static_cast<int>(random() % 81);
      while (parent.board[q]);
      return q;
    };
    const int men = 4 + static_cast<int>(random() % 24);
    for (int i = 0; i < men; ++i) {
      const int pc = codes[random() % codes.size()];
      parent.board[empty_square()] = static_cast<std::uint8_t>(pc | (random() % 2 ? B_HI : B_YO));
    }
    for (int i = static_cast<int>(random() % 3); i > 0; --i) parent.board[empty_square()] = obstacles[random() % 3];
    const int im = empty_square();
    parent.imitator = static_cast<std::uint8_t>(im);
    std::memcpy(parent.eff_kind, parent.board, sizeof parent.eff_kind);
    for (int from = 0; from < 81; ++from) {
      const std::uint8_t b = parent.board[from];
      const int side = (b & B_HI) ? 0 : 1;
      if (!(b & B_OWNER_MASK)) continue;
      for (move m : moves_of(&parent, side, from)) {
        phase child = parent;
        child.board[from] = 0;
        child.board[m.to] = b;
        parent.flags = side == 0 ? PF_HI_SIDE : 0;
        const int result = imitator_blocks_move(&parent, &m, &child);
        const int f = im / 9 + m.to / 9 - from / 9, r = im % 9 + m.to % 9 - from % 9;
        if (f < 0 || f > 8 || r < 0 || r > 8 || child.board[f * 9 + r]) {
          EXPECT_EQ(result, 1);
          continue;
        }
        const int target = f * 9 + r;
        // A copy of the mover on the Imitator's square of the child.
        phase copy = child;
        copy.board[im] = b;
        std::memcpy(copy.eff_kind, copy.board, sizeof copy.eff_kind);
        bool reaches = false;
        for (const move& c : moves_of(&copy, side, im)) reaches = reaches || c.to == target;
        // The one way of the kind to both destinations, if it has exactly one.
        const auto mover_ways = ways(m.kind, side, from, m.to), imitator_ways = ways(m.kind, side, im, target);
        const bool one_way = mover_ways.size() == 1 && mover_ways == imitator_ways;
        SCOPED_TRACE(testing::Message() << "round " << round << " kind " << int(m.kind) << " from " << from << " to "
                                        << int(m.to) << " imitator " << im);
        if (result == 0) {
          ++followed;
          EXPECT_TRUE(reaches);
        } else {
          ++refused;
        }
        if (reaches && one_way) {
          ++unique;
          EXPECT_EQ(result, 0);
        }
      }
    }
  }
  EXPECT_GT(followed, 1000);
  EXPECT_GT(refused, 1000);
  EXPECT_GT(unique, 1000);
}

}  // namespace
}  // namespace tovu
