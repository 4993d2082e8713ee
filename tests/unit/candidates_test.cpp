#include "moves/candidates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/option_words.h"
#include "core/rule_words.h"
#include "moves/check.h"
#include "moves/escape.h"
#include "moves/rule_hooks.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"
#include "run/arrange.h"
#include "run/option.h"
#include "search/pool.h"

namespace tovu {
namespace {

constexpr std::uint8_t HI = B_HI, YO = B_YO, NEUTRAL = B_HI | B_YO;

// Squares written as file * 10 + rank, as on a printed board.
int at(int fr) { return (fr / 10 - 1) * 9 + (fr % 10 - 1); }
int fr_of(int sq) { return sq == NOP ? 0 : (sq / 9 + 1) * 10 + sq % 9 + 1; }

struct man {
  int fr;
  int pc;
  std::uint8_t owner;  // 0 for an obstacle
};

// A candidate as (destination, second captured square), file * 10 + rank, 0 for none.
using cand = std::pair<int, int>;

std::vector<move> recorded;

// Stands in for the emitter: keeps the candidate and dirties the record the way a
// make-move does, so that nothing of one candidate may reach the next.
void record_emit(node*, phase*, move* m) {
  recorded.push_back(*m);
  m->extra = 0x5a;
  m->cap = PC_FU;
  m->reborn = 0;
}

// Stands in for the acceptance test: keeps the candidate and refuses it, so that the
// enumerator offers every candidate it has.
int record_test(phase*, move* m) {
  recorded.push_back(*m);
  return 1;
}

phase position_of(const std::vector<man>& men, std::uint8_t flags = 0) {
  phase p{};
  p.mv = no_move_template;
  p.hi_king = p.yo_king = p.imitator = NOP;
  p.flags = flags;
  for (const man& m : men) p.board[at(m.fr)] = static_cast<std::uint8_t>(m.pc | m.owner);
  std::memcpy(p.eff_kind, p.board, sizeof p.eff_kind);
  return p;
}

std::vector<cand> sorted(std::vector<cand> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::string text_of(const std::vector<cand>& v) {
  std::string s;
  for (auto [to, sq2] : v) s += " " + std::to_string(to) + (sq2 ? "x" + std::to_string(sq2) : "");
  return s;
}

void define(const char* text) {
  std::string typed(text);
  e_option_text = typed.c_str();
  ASSERT_EQ(parse_e_option(text, 0), 0) << text;
  e_option_text = nullptr;
}

class Candidates : public ::testing::Test {
 protected:
  void SetUp() override { reset_all(); }
  void TearDown() override {
    reset_all();
    set_rule_hooks();
  }
  static void reset_all() {
    reset_piece_state();
    reset_rule_state();
    reset_options();
    imitator_fast = 0;
    recorded.clear();
  }
  // The pieces of the problem, the hooks bound, the emitters and acceptance tests replaced
  // by the recorders.
  static void set_up(const char* fairy) {
    reset_all();
    if (fairy) define(fairy);
    rule_kind = RK_HELP;
    set_rule_hooks();
    slot.hi_try_move = slot.yo_try_move = record_emit;
    slot.hi_test_move = slot.yo_test_move = record_test;
  }

  // The candidates of the man on `fr` (both movement parts, as the generation walk calls
  // them). Checks what every generator leaves in the move record.
  static std::vector<cand> generated(phase& p, int side, int fr) {
    const int sq = at(fr);
    move m = no_move_template;
    m.pc = p.board[sq] & B_PC_MASK;
    m.kind = p.eff_kind[sq] & B_PC_MASK;
    m.from = static_cast<std::uint8_t>(sq);
    const move start = m;
    const piece& r = PIECE(m.kind);
    recorded.clear();
    (side == 0 ? r.hi_gen_leap : r.yo_gen_leap)(nullptr, &p, &m);
    (side == 0 ? r.hi_gen_ride : r.yo_gen_ride)(nullptr, &p, &m);
    EXPECT_EQ(m.pc, start.pc);
    EXPECT_EQ(m.kind, start.kind);
    EXPECT_EQ(m.from, start.from);
    EXPECT_EQ(m.sq2, NOP);
    std::vector<cand> out;
    for (const move& c : recorded) {
      EXPECT_EQ(c.pc, start.pc);
      EXPECT_EQ(c.kind, start.kind);
      EXPECT_EQ(c.from, start.from);
      EXPECT_EQ(c.extra, 0) << "to " << fr_of(c.to);
      out.push_back({fr_of(c.to), fr_of(c.sq2)});
    }
    if (!recorded.empty()) {
      EXPECT_EQ(m.to, recorded.back().to);
    }
    return sorted(out);
  }

  // The distinct candidates the legal-move enumerators of the same man offer.
  static std::set<cand> enumerated(phase& p, int side, int fr) {
    const int sq = at(fr);
    move m = no_move_template;
    m.pc = p.board[sq] & B_PC_MASK;
    m.kind = p.eff_kind[sq] & B_PC_MASK;
    m.from = static_cast<std::uint8_t>(sq);
    const piece& r = PIECE(m.kind);
    recorded.clear();
    EXPECT_EQ((side == 0 ? r.hi_test_leap : r.yo_test_leap)(&p, &m), 1);
    EXPECT_EQ((side == 0 ? r.hi_test_ride : r.yo_test_ride)(&p, &m), 1);
    std::set<cand> out;
    for (const move& c : recorded) out.insert({fr_of(c.to), fr_of(c.sq2)});
    return out;
  }
};

constexpr int F1 = PC_F1;

struct gen_case {
  const char* name;
  const char* fairy;  // "/E" text, or null
  int side;           // 0 the attacker's man, 1 the defender's
  int fr;             // the man's square
  int pc;
  std::vector<man> men;  // the rest of the position
  std::vector<cand> expected;
  std::uint8_t flags = 0;  // position flags
};

// Every square of the 5 x 5 block around `fr` (the centre itself: the Lion's pass).
std::vector<cand> lion_block(int fr) {
  std::vector<cand> v;
  for (int f = fr / 10 - 2; f <= fr / 10 + 2; ++f) {
    for (int r = fr % 10 - 2; r <= fr % 10 + 2; ++r) v.push_back({f * 10 + r, 0});
  }
  return v;
}

TEST_F(Candidates, GenerationByMovementKind) {
  const gen_case cases[] = {
      {"knight near the edge", "F1=KN", 0, 21, F1, {{33, PC_KI, HI}, {13, PC_FU, YO}}, {{13, 0}, {42, 0}}},
      {"defender 桂馬 leaps towards rank 9", nullptr, 1, 52, PC_KE, {{44, PC_FU, HI}, {64, PC_PIT, 0}}, {{44, 0}}},
      {"zero leaper stays", "F1=ZE", 0, 55, F1, {}, {{55, 0}}},
      {"limited rider: two squares, pits passed, neutral taken",
       "F1=F*/LR:甲{*01R2}",
       0,
       55,
       F1,
       {{53, PC_ROCK, 0}, {56, PC_FU, NEUTRAL}, {57, PC_FU, YO}, {45, PC_PIT, 0}, {65, PC_KI, HI}},
       {{54, 0}, {56, 0}, {35, 0}}},
      {"defender lance captures an attacker man",
       nullptr,
       1,
       53,
       PC_KY,
       {{56, PC_GI, HI}, {57, PC_FU, YO}},
       {{54, 0}, {55, 0}, {56, 0}}},
      {"shan: the path must be free",
       "F1=SH",
       0,
       55,
       F1,
       {{44, PC_PIT, 0}, {64, PC_FU, HI}, {37, PC_FU, YO}, {77, PC_FU, HI}},
       {{33, 0}, {37, 0}}},
      {"mao: a pit on the leg lets it jump, a man does not",
       "F1=MA",
       0,
       55,
       F1,
       {{54, PC_PIT, 0}, {63, PC_FU, HI}, {56, PC_FU, YO}, {34, PC_FU, YO}, {65, PC_PRMD, 0}},
       {{43, 0}, {34, 0}, {36, 0}}},
      {"grasshopper: pits passed, rocks stop, pyramids are hurdles",
       "F1=GH",
       0,
       55,
       F1,
       {{54, PC_PIT, 0},
        {53, PC_FU, YO},
        {56, PC_FU, HI},
        {57, PC_PIT, 0},
        {45, PC_ROCK, 0},
        {35, PC_FU, YO},
        {65, PC_PRMD, 0},
        {75, PC_FU, YO},
        {22, PC_FU, HI},
        {46, PC_FU, HI},
        {37, PC_FU, HI},
        {66, PC_FU, YO},
        {77, PC_ROCK, 0}},
       {{52, 0}, {75, 0}, {11, 0}}},
      {"kangaroo lands behind the second hurdle",
       "F1=RO",
       0,
       55,
       F1,
       {{54, PC_FU, YO}, {53, PC_PIT, 0}, {52, PC_FU, HI}, {56, PC_FU, HI}, {57, PC_FU, YO}, {45, PC_FU, YO},
        {35, PC_ROCK, 0}, {65, PC_FU, YO}},
       {{51, 0}, {58, 0}}},
      {"dolphin hops as grasshopper and kangaroo",
       "F1=DL",
       0,
       55,
       F1,
       {{54, PC_FU, YO}, {52, PC_FU, YO}},
       {{53, 0}, {51, 0}}},
      {"locust: only over a man onto an empty square",
       "F1=LO",
       0,
       55,
       F1,
       {{54, PC_FU, YO},
        {56, PC_FU, YO},
        {57, PC_PIT, 0},
        {45, PC_FU, YO},
        {35, PC_FU, HI},
        {65, PC_FU, HI},
        {44, PC_PIT, 0},
        {33, PC_FU, YO},
        {91, PC_FU, YO},
        {46, PC_FU, YO},
        {37, PC_ROCK, 0},
        {66, PC_PRMD, 0}},
       {{53, 54}, {22, 33}}},
      {"locust without captures", "F1=LO", 0, 55, F1, {{54, PC_FU, YO}}, {}, PF_NO_CAPTURE},
      {"defender locust takes attacker and neutral men",
       "F1=LO",
       1,
       55,
       F1,
       {{56, PC_FU, HI}, {54, PC_FU, NEUTRAL}, {45, PC_FU, YO}},
       {{57, 56}, {53, 54}}},
      {"triton: quiet as a rook, captures as a locust",
       "F1=TT",
       0,
       55,
       F1,
       {{53, PC_FU, YO}, {56, PC_PIT, 0}, {59, PC_FU, YO}, {45, PC_FU, HI}, {65, PC_FU, YO}, {75, PC_PIT, 0}},
       {{54, 0}, {52, 53}, {57, 0}, {58, 0}}},
      {"triton without captures keeps its quiet moves",
       "F1=TT",
       0,
       55,
       F1,
       {{53, PC_FU, YO}, {45, PC_FU, HI}, {56, PC_FU, HI}, {65, PC_FU, HI}},
       {{54, 0}},
       PF_NO_CAPTURE},
      {"pao: quiet up to the screen, a capture beyond it",
       "F1=PA",
       0,
       55,
       F1,
       {{53, PC_PIT, 0},
        {52, PC_FU, YO},
        {51, PC_FU, YO},
        {56, PC_FU, HI},
        {58, PC_PIT, 0},
        {59, PC_FU, HI},
        {25, PC_ROCK, 0},
        {15, PC_FU, YO},
        {75, PC_FU, YO},
        {85, PC_PRMD, 0}},
       {{54, 0}, {51, 0}, {45, 0}, {35, 0}, {65, 0}}},
      {"lion hopper: beyond the first hurdle",
       "F1=LI",
       0,
       55,
       F1,
       {{54, PC_PIT, 0}, {53, PC_FU, YO}, {51, PC_FU, YO}, {56, PC_ROCK, 0}, {57, PC_FU, YO}, {45, PC_FU, HI},
        {35, PC_PIT, 0}, {15, PC_FU, HI}},
       {{52, 0}, {51, 0}, {25, 0}}},
      {"moose: two landings per hurdle, each square once",
       "F1=MS",
       0,
       55,
       F1,
       {{54, PC_FU, YO}, {44, PC_FU, HI}, {56, PC_ROCK, 0}},
       {{43, 0}, {63, 0}, {34, 0}}},
      {"hamster lands in front of the hurdle, the origin too",
       "F1=HA",
       0,
       55,
       F1,
       {{54, PC_FU, YO}, {35, PC_FU, HI}},
       {{55, 0}, {45, 0}}},
      {"defender eagle turns at right angles; its own man is a hurdle, not a landing",
       "F1=EA",
       1,
       55,
       F1,
       {{56, PC_FU, HI}, {66, PC_FU, YO}},
       {{46, 0}, {57, 0}, {75, 0}}},
      {"equihopper: the line to the hurdle must be free",
       "F1=EH",
       0,
       55,
       F1,
       {{54, PC_FU, HI}, {53, PC_FU, YO}, {57, PC_FU, YO}, {58, PC_PIT, 0}, {76, PC_FU, HI}},
       {{53, 0}, {59, 0}, {97, 0}}},
      {"non-stop equihopper passes the men between",
       "F1=NE",
       0,
       55,
       F1,
       {{54, PC_FU, HI}, {53, PC_FU, YO}, {57, PC_FU, YO}, {58, PC_PIT, 0}, {76, PC_FU, HI}},
       {{53, 0}, {51, 0}, {59, 0}, {97, 0}}},
      {"lion on an empty board: every square within two, and the pass", "F1=CSS", 0, 55, F1, {}, lion_block(55)},
      {"lion beside an enemy: capture, second steps, capture and return, pass",
       "F1=CSS",
       0,
       11,
       F1,
       {{12, PC_FU, YO}, {21, PC_FU, HI}},
       {{12, 0}, {13, 0}, {22, 0}, {23, 0}, {31, 0}, {32, 0}, {33, 0}, {11, 12}, {13, 12}, {22, 12}, {23, 12}, {11, 0}}},
      {"defender lion beside an attacker man",
       "F1=CSS",
       1,
       99,
       F1,
       {{98, PC_FU, HI}, {89, PC_FU, YO}},
       {{98, 0}, {97, 0}, {88, 0}, {87, 0}, {79, 0}, {78, 0}, {77, 0}, {87, 98}, {88, 98}, {97, 98}, {99, 98}, {99, 0}}},
      {"lion without an empty neighbour has no pass",
       "F1=CSS",
       0,
       11,
       F1,
       {{12, PC_FU, HI}, {21, PC_FU, HI}, {22, PC_FU, HI}},
       {{13, 0}, {23, 0}, {31, 0}, {32, 0}, {33, 0}}},
  };
  for (const gen_case& c : cases) {
    SCOPED_TRACE(c.name);
    set_up(c.fairy);
    std::vector<man> men = c.men;
    men.push_back({c.fr, c.pc, c.side == 0 ? HI : YO});
    phase p = position_of(men, c.flags);
    const std::vector<cand> got = generated(p, c.side, c.fr);
    EXPECT_EQ(got, sorted(c.expected)) << "got" << text_of(got);
    // The legal-move enumerators walk the same candidates (they leave the capture ban to
    // the acceptance test).
    if (!(c.flags & PF_NO_CAPTURE)) {
      const std::set<cand> offered = enumerated(p, c.side, c.fr);
      EXPECT_EQ(std::vector<cand>(offered.begin(), offered.end()), got);
    }
  }
}

// The flying eagle's leap part: the line step after a capture, the return, the pass.
TEST_F(Candidates, FlyingEagleSecondSteps) {
  set_up("F1=PHJ");
  phase p = position_of({{55, F1, HI}, {44, PC_FU, YO}});
  move m = no_move_template;
  m.pc = m.kind = F1;
  m.from = static_cast<std::uint8_t>(at(55));
  recorded.clear();
  PIECE(F1).hi_gen_leap(nullptr, &p, &m);
  std::vector<cand> got;
  for (const move& c : recorded) got.push_back({fr_of(c.to), fr_of(c.sq2)});
  EXPECT_EQ(sorted(got), sorted({{44, 0}, {33, 0}, {64, 0}, {73, 0}, {33, 44}, {55, 44}, {55, 0}})) << text_of(got);
  EXPECT_EQ(m.sq2, NOP);
}

// A Rose walk found without the tables: the Knight circle in turning order, both ways round.
std::set<int> rose_oracle(const phase& p, int side, int sq) {
  static const int v[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  const std::uint8_t enemy = side == 0 ? B_YO : B_HI;
  std::set<int> out;
  for (int i = 0; i < 8; ++i) {
    for (int dir : {1, 7}) {
      int f = sq / 9, r = sq % 9;
      for (int k = 0; k < 7; ++k) {
        const int* d = v[(i + dir * k) % 8];
        f += d[0];
        r += d[1];
        if (f < 0 || f > 8 || r < 0 || r > 8) break;
        const std::uint8_t b = p.board[f * 9 + r];
        if (b == PC_PIT) continue;
        if (b == 0 || (b & enemy)) out.insert(fr_of(f * 9 + r));
        if (b != 0) break;
      }
    }
  }
  return out;
}

TEST_F(Candidates, RoseOffersEachDestinationOnce) {
  set_up("F1=RS");
  // Empty board: from every square.
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    SCOPED_TRACE(fr_of(sq));
    phase p = position_of({});
    p.board[sq] = p.eff_kind[sq] = static_cast<std::uint8_t>(F1 | HI);
    const std::vector<cand> got = generated(p, 0, fr_of(sq));
    std::set<int> dests;
    for (auto [to, sq2] : got) dests.insert(to);
    EXPECT_EQ(dests.size(), got.size()) << "a destination offered twice:" << text_of(got);
    EXPECT_LE(got.size(), 19u);
    EXPECT_EQ(dests, rose_oracle(p, 0, sq));
  }
  // Beside men, both sides.
  const std::vector<man> men = {{43, PC_FU, YO}, {67, PC_FU, HI}, {74, PC_PIT, 0}, {36, PC_ROCK, 0}, {63, PC_FU, NEUTRAL}};
  for (int side : {0, 1}) {
    SCOPED_TRACE(side);
    std::vector<man> all = men;
    all.push_back({55, F1, side == 0 ? HI : YO});
    phase p = position_of(all);
    const std::vector<cand> got = generated(p, side, 55);
    std::set<int> dests;
    for (auto [to, sq2] : got) dests.insert(to);
    EXPECT_EQ(dests.size(), got.size()) << text_of(got);
    EXPECT_EQ(dests, rose_oracle(p, side, at(55)));
    const std::set<cand> offered = enumerated(p, side, 55);
    EXPECT_EQ(std::vector<cand>(offered.begin(), offered.end()), got);
  }
}

// Through the real emitters: a Lion that takes a man on the line between an attacker
// rook and the defender king, and steps on off the line, gives check by the capture.
class CandidatesEmitted : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_problem_state();
    define("F1=CSS");
    rule_kind = RK_DIRECT;
    set_rule_hooks();
    check_mode = 0;
    set_mem_budget(40);
  }
  void TearDown() override {
    check_mode = 0;
    reset_problem_state();
    set_rule_hooks();
  }
  // The children the man on `fr` makes through the bound emitters.
  static std::vector<move> children(std::vector<man> men, int side, int fr) {
    node* parent = node_alloc();
    phase* pos = parent->php;
    *pos = position_of(men);
    EXPECT_EQ(slot.scan_analysis(pos), 0);
    move m = no_move_template;
    m.pc = m.kind = pos->board[at(fr)] & B_PC_MASK;
    m.from = static_cast<std::uint8_t>(at(fr));
    pos->nchild = 0;
    const piece& r = PIECE(m.kind);
    (side == 0 ? r.hi_gen_leap : r.yo_gen_leap)(parent, pos, &m);
    (side == 0 ? r.hi_gen_ride : r.yo_gen_ride)(parent, pos, &m);
    std::vector<move> out;
    for (node* c = parent->next; c; c = c->sibling) out.push_back(c->php->mv);
    EXPECT_EQ(static_cast<int>(out.size()), pos->nchild);
    return out;
  }
};

TEST_F(CandidatesEmitted, LionCaptureOpeningALineChecks) {
  ASSERT_EQ(std::string(handler_name(slot.hi_try_move)), "hi_try_move_checking");
  const std::vector<man> men = {{51, PC_OU, YO}, {19, PC_OU, HI}, {59, PC_HI, HI}, {55, PC_FU, YO}, {64, F1, HI}};
  std::set<cand> line_checks;
  for (const move& c : children(men, 0, 64)) {
    if (c.sq2 != NOP) line_checks.insert({fr_of(c.to), fr_of(c.sq2)});
  }
  // Off the file after taking on 55 (64 itself: take and return); 54 and 56 block again.
  EXPECT_EQ(line_checks, (std::set<cand>{{44, 55}, {45, 55}, {46, 55}, {64, 55}, {65, 55}, {66, 55}}));
}

// Without a king of the other side nothing may read a table at NOP: the attacker's
// checking emitter finds no check, the defender's replies all stand.
TEST_F(CandidatesEmitted, NoKingOnTheBoard) {
  const std::vector<man> men = {{59, PC_HI, HI}, {55, PC_FU, YO}, {64, F1, HI}};
  EXPECT_TRUE(children(men, 0, 64).empty());
  const std::vector<man> defence = {{59, PC_HI, HI}, {55, F1, YO}, {64, PC_FU, HI}};
  // 24 leaps, the 8 second steps after taking on 64, and the pass.
  EXPECT_EQ(children(defence, 1, 55).size(), 24u + 8u + 1u);
}

}  // namespace
}  // namespace tovu
