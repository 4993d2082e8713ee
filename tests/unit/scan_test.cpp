#include "moves/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/option_words.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "moves/analyze.h"
#include "moves/rule_hooks.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"
#include "run/arrange.h"
#include "run/option.h"
#include "run/rule.h"
#include "run/validate.h"

namespace tovu {
namespace {

constexpr int PC_F2 = PC_F1 + 1;
constexpr int PC_F3 = PC_F1 + 2;
constexpr std::uint8_t HI = B_HI, YO = B_YO, NEUTRAL = B_HI | B_YO;

// Squares written as file * 10 + rank, as on a printed board.
int at(int fr) { return (fr / 10 - 1) * 9 + (fr % 10 - 1); }

struct man {
  int fr;  // file * 10 + rank
  int pc;
  std::uint8_t owner;  // 0 for an obstacle
};

// A position as the make-move leaves it: marks cleared, kings unknown, the board copied
// into the kind map.
phase position_of(const std::vector<man>& men, std::uint16_t depth = 0) {
  phase p{};
  p.mv = no_move_template;
  p.hi_king = p.yo_king = p.imitator = NOP;
  p.depth = depth;
  for (const man& m : men) p.board[at(m.fr)] = static_cast<std::uint8_t>(m.pc | m.owner);
  std::memcpy(p.eff_kind, p.board, sizeof p.eff_kind);
  return p;
}

class Scan : public ::testing::Test {
 protected:
  void SetUp() override { reset_all(); }
  void TearDown() override { reset_all(); }
  static void reset_all() {
    reset_piece_state();
    reset_rule_state();
    reset_options();
    imitator_fast = 0;
    hi_check_pos_idx = yo_check_pos_idx = 0;
    alloc_tenjiku_checkers(4);
  }
  // Defines fairy pieces as the "/E" option would ("F1=GH,F2=KN").
  static void define(const char* text) {
    std::string typed(text);
    e_option_text = typed.c_str();
    ASSERT_EQ(parse_e_option(text, 0), 0) << text;
    e_option_text = nullptr;
  }
  static void set_up(const char* fairy, std::uint64_t cond) {
    if (fairy) define(fairy);
    rule_kind = RK_HELP;
    cond_bits = cond;
    set_rule_hooks();
  }
};

struct scan_case {
  const char* name;
  const char* fairy;  // "/E" text, or null
  std::uint64_t cond;
  std::vector<man> men;
  std::uint8_t check_state;
  std::vector<std::pair<int, int>> effect;    // every square with marks: file*10+rank, bits
  int hi_king, yo_king;                       // file*10+rank, 0 for none
  std::vector<std::pair<int, int>> eff_kind;  // occupied squares whose code differs from the board's
};

std::string describe(const phase& p) {
  std::string s;
  for (int q = 0; q < BOARD_SQUARES; ++q) {
    if (p.effect[q]) s += " " + std::to_string((q / 9 + 1) * 10 + q % 9 + 1) + ":" + std::to_string(p.effect[q]);
  }
  return s;
}

void expect_scan(const scan_case& c) {
  SCOPED_TRACE(c.name);
  phase p = position_of(c.men);
  EXPECT_EQ(slot.scan_analysis(&p), 0);
  EXPECT_EQ(p.check_state, c.check_state);
  std::uint8_t effect[BOARD_SQUARES] = {};
  for (auto [fr, bits] : c.effect) effect[at(fr)] = static_cast<std::uint8_t>(bits);
  EXPECT_EQ(std::memcmp(effect, p.effect, sizeof effect), 0) << "marks:" << describe(p);
  EXPECT_EQ(p.hi_king, c.hi_king ? at(c.hi_king) : NOP);
  EXPECT_EQ(p.yo_king, c.yo_king ? at(c.yo_king) : NOP);
  std::uint8_t kinds[BOARD_SQUARES];
  for (int q = 0; q < BOARD_SQUARES; ++q) kinds[q] = p.board[q] & B_PC_MASK;
  for (auto [fr, pc] : c.eff_kind) kinds[at(fr)] = static_cast<std::uint8_t>(pc);
  EXPECT_EQ(std::memcmp(kinds, p.eff_kind, sizeof kinds), 0);
  // The check-state scan finds the same attacked kings.
  phase q = position_of(c.men);
  EXPECT_EQ(slot.scan_check_state(&q), 0);
  EXPECT_EQ(q.check_state, p.check_state & (CS_YO_CHECKED | CS_HI_CHECKED));
}

constexpr int LINE = EF_YO_CHECK_LINE;

TEST_F(Scan, AnalysisByMovementKind) {
  const std::vector<man> double_check = {{55, PC_HI, HI}, {63, PC_KE, HI}, {51, PC_OU, YO}, {29, PC_OU, HI}};
  const scan_case cases[] = {
      // Rider and leaper together: both type bits; the line runs up to the king.
      {"rook and knight, standard rules", nullptr, 0, double_check, 0xb0, {{52, LINE}, {53, LINE}, {54, LINE}}, 29, 51, {}},
      {"rook and knight, fairy handlers", nullptr, COND_R2F, double_check, 0xb0, {{52, LINE}, {53, LINE}, {54, LINE}}, 29, 51, {}},
      // Grasshopper: a Pit is passed, the hurdle carries the line mark, a Rock ends the ray.
      {"grasshopper over a pit and a hurdle", "F1=GH", 0,
       {{55, PC_F1, HI}, {54, PC_PIT, 0}, {52, PC_FU, YO}, {51, PC_OU, YO}, {29, PC_OU, HI}},
       0x90, {{54, LINE}, {53, LINE}, {52, LINE}}, 29, 51, {}},
      {"grasshopper behind a rock", "F1=GH", 0,
       {{55, PC_F1, HI}, {54, PC_ROCK, 0}, {52, PC_FU, YO}, {51, PC_OU, YO}, {29, PC_OU, HI}}, 0, {}, 29, 51, {}},
      {"grasshopper, king two beyond the hurdle", "F1=GH", 0,
       {{55, PC_F1, HI}, {53, PC_FU, YO}, {51, PC_OU, YO}, {29, PC_OU, HI}}, 0, {}, 29, 51, {}},
      // Locust: checks only with an empty square behind the king; marks the king's square
      // and the landing square too.
      {"locust, empty landing", "F1=LO", 0, {{55, PC_F1, HI}, {53, PC_OU, YO}, {29, PC_OU, HI}},
       0x90, {{54, LINE}, {53, LINE}, {52, LINE}}, 29, 53, {}},
      {"locust, pit behind the king", "F1=LO", 0,
       {{55, PC_F1, HI}, {53, PC_OU, YO}, {52, PC_PIT, 0}, {29, PC_OU, HI}}, 0, {}, 29, 53, {}},
      {"locust, man behind the king", "F1=LO", 0,
       {{55, PC_F1, HI}, {53, PC_OU, YO}, {52, PC_FU, YO}, {29, PC_OU, HI}}, 0, {}, 29, 53, {}},
      // Mao: the leg square is the line; a Pit on it is passed, a man blocks both targets.
      {"mao, empty leg", "F1=MA", 0, {{55, PC_F1, HI}, {43, PC_OU, YO}, {29, PC_OU, HI}}, 0x90, {{54, LINE}}, 29, 43, {}},
      {"mao, pit on the leg", "F1=MA", 0, {{55, PC_F1, HI}, {54, PC_PIT, 0}, {43, PC_OU, YO}, {29, PC_OU, HI}},
       0x90, {{54, LINE}}, 29, 43, {}},
      {"mao, man on the leg", "F1=MA", 0, {{55, PC_F1, HI}, {54, PC_FU, HI}, {43, PC_OU, YO}, {29, PC_OU, HI}},
       0, {}, 29, 43, {}},
      // Kangaroo: two hurdles, with empty squares and pits before, between and after.
      {"kangaroo over two hurdles", "F1=RO", 0,
       {{57, PC_F1, HI}, {56, PC_PIT, 0}, {55, PC_FU, HI}, {53, PC_KI, YO}, {52, PC_OU, YO}, {29, PC_OU, HI}},
       0x90, {{56, LINE}, {55, LINE}, {54, LINE}, {53, LINE}}, 29, 52, {}},
      {"kangaroo over one hurdle", "F1=RO", 0,
       {{57, PC_F1, HI}, {55, PC_FU, YO}, {54, PC_OU, YO}, {29, PC_OU, HI}}, 0, {}, 29, 54, {}},
      // Equihopper: the squares between must be open and are the line; the non-stop one
      // jumps them and checks as a contact check.
      {"equihopper, open path", "F1=EH", 0, {{59, PC_F1, HI}, {56, PC_FU, YO}, {53, PC_OU, YO}, {19, PC_OU, HI}},
       0x90, {{58, LINE}, {57, LINE}, {55, LINE}, {54, LINE}}, 19, 53, {}},
      {"equihopper, closed path", "F1=EH", 0,
       {{59, PC_F1, HI}, {56, PC_FU, YO}, {54, PC_FU, YO}, {53, PC_OU, YO}, {19, PC_OU, HI}}, 0, {}, 19, 53, {}},
      {"non-stop equihopper, closed path", "F1=NE", 0,
       {{59, PC_F1, HI}, {56, PC_FU, YO}, {54, PC_FU, YO}, {53, PC_OU, YO}, {19, PC_OU, HI}}, 0xa0, {}, 19, 53, {}},
      // The defender's twins: mirrored directions, their own bits and line mark.
      {"defender rook and knight", nullptr, COND_R2F,
       {{55, PC_HI, YO}, {47, PC_KE, YO}, {59, PC_OU, HI}, {11, PC_OU, YO}},
       0x70, {{56, EF_HI_CHECK_LINE}, {57, EF_HI_CHECK_LINE}, {58, EF_HI_CHECK_LINE}}, 59, 11, {}},
      // A neutral royal man is both kings and is attacked by either side.
      {"neutral royal man", "F1=NOU", 0, {{55, PC_F1, NEUTRAL}, {53, PC_HI, HI}, {57, PC_HI, YO}},
       0xd0, {{54, LINE}, {56, EF_HI_CHECK_LINE}}, 55, 55, {}},
  };
  for (const scan_case& c : cases) {
    reset_all();
    set_up(c.fairy, c.cond);
    expect_scan(c);
  }
}

// Every man's handlers run, none left out: what the scans must agree with.
phase every_man_analysis(phase p) {
  for (int q = 0; q < BOARD_SQUARES; ++q) {
    const std::uint8_t b = p.board[q];
    if (!(b & B_OWNER_MASK)) continue;
    const int kind = b & B_PC_MASK;
    const piece& r = PIECE(kind);
    if (b & B_HI) {
      r.hi_effect_leap(&p, q, kind);
      r.hi_effect_ride(&p, q, kind);
    }
    if (b & B_YO) {
      r.yo_effect_leap(&p, q, kind);
      r.yo_effect_ride(&p, q, kind);
    }
  }
  return p;
}

// Random positions under the standard handlers, with one or two royal men each side (a
// neutral royal man among them when the set-up defines one): the scans find exactly the
// checks and check lines that running every man's handlers finds. The second set-up
// rebuilds the tables, so what a scan derived from the first must not be kept.
TEST_F(Scan, ScansAgreeWithEveryMansHandlers) {
  const struct {
    const char* name;
    const char* fairy;
  } setups[] = {{"standard men", nullptr}, {"with a neutral royal man", "F1=NOU"}, {"standard men again", nullptr}};
  const int codes[] = {PC_FU, PC_KY, PC_KE, PC_GI, PC_KI, PC_KA, PC_HI, PC_TO, PC_NG, PC_UM, PC_RY};
  std::mt19937 random(20261219);
  for (const auto& setup : setups) {
    SCOPED_TRACE(setup.name);
    reset_all();
    set_up(setup.fairy, 0);
    for (int round = 0; round < 400; ++round) {
      phase p{};
      p.mv = no_move_template;
      p.hi_king = p.yo_king = p.imitator = NOP;
      auto empty_square = [&] {
        int q;
        do q = static_cast<int>(random() % BOARD_SQUARES);
        while (p.board[q]);
        return q;
      };
      p.board[empty_square()] = PC_OU | B_HI;
      const int yo_king = empty_square();
      p.board[yo_king] = PC_OU | B_YO;
      const bool neutral_royal = setup.fairy && round % 2;
      if (neutral_royal) p.board[empty_square()] = PC_F1 | B_HI | B_YO;
      const int men = 2 + static_cast<int>(random() % 24);
      for (int i = 0; i < men; ++i) {
        const int pc = codes[random() % std::size(codes)];
        p.board[empty_square()] = static_cast<std::uint8_t>(pc | (random() % 2 ? B_HI : B_YO));
      }
      std::memcpy(p.eff_kind, p.board, sizeof p.eff_kind);
      const phase expected = every_man_analysis(p);
      phase scanned = p;
      ASSERT_EQ(slot.scan_analysis(&scanned), 0);
      ASSERT_EQ(scanned.check_state, expected.check_state) << "round " << round << describe(scanned);
      ASSERT_EQ(std::memcmp(scanned.effect, expected.effect, sizeof scanned.effect), 0)
          << "round " << round << " marks:" << describe(scanned) << " expected:" << describe(expected);
      phase checked = p;
      ASSERT_EQ(slot.scan_check_state(&checked), 0);
      const std::uint8_t kings = CS_YO_CHECKED | CS_HI_CHECKED;
      ASSERT_EQ(checked.check_state & kings, expected.check_state & kings) << "round " << round;
      const std::int32_t scanned_men = get_hi_piece_count();
      // The scans that follow the test on the one defender king leave out the attacker's
      // men it ran; with a second royal man for the defender they run them all again.
      phase after = p;
      int checker = NOP;
      const int test = attacker_checks_royal(&after, yo_king, &checker);
      ASSERT_TRUE(test >= 0 || neutral_royal) << "round " << round;
      if (test < 0) continue;
      const int hi_done = test == 1 ? checker + 1 : BOARD_SQUARES;
      if (test == 1) {
        ASSERT_TRUE(checker >= 0 && checker < BOARD_SQUARES && (p.board[checker] & B_HI)) << "round " << round;
      }
      phase after_check = after;
      ASSERT_EQ(scan_analysis_after_royal_test(&after, yo_king, hi_done), 0);
      ASSERT_EQ(after.check_state, expected.check_state) << "round " << round << describe(after);
      ASSERT_EQ(std::memcmp(after.effect, expected.effect, sizeof after.effect), 0)
          << "round " << round << " marks:" << describe(after) << " expected:" << describe(expected);
      ASSERT_EQ(std::memcmp(after.eff_kind, scanned.eff_kind, sizeof after.eff_kind), 0) << "round " << round;
      ASSERT_EQ(after.hi_king, scanned.hi_king) << "round " << round;
      ASSERT_EQ(after.yo_king, scanned.yo_king) << "round " << round;
      ASSERT_EQ(get_hi_piece_count(), scanned_men) << "round " << round;
      if (test == 0) {
        ASSERT_EQ(scan_check_state_after_royal_test(&after_check, yo_king, BOARD_SQUARES), 0);
        ASSERT_EQ(after_check.check_state & kings, expected.check_state & kings) << "round " << round;
      }
      if (neutral_royal) continue;  // two royal men for the defender: not the shortcut's case
      // The attacker's checks on the one defender king alone; what they mark leaves the
      // analysis that follows unchanged.
      phase quick = p;
      ASSERT_EQ(attacker_checks_royal(&quick, yo_king), (expected.check_state & CS_YO_CHECKED) ? 1 : 0)
          << "round " << round << describe(expected);
      ASSERT_EQ(slot.scan_analysis(&quick), 0);
      ASSERT_EQ(quick.check_state, expected.check_state) << "round " << round;
      ASSERT_EQ(std::memcmp(quick.effect, expected.effect, sizeof quick.effect), 0) << "round " << round;
    }
  }
}

TEST_F(Scan, RuleFamilies) {
  const int P = EF_PARALYSED, N = EF_HI_NEIGHBOUR, L = EF_HI_LENDER, O = EF_OBSERVED;
  const scan_case cases[] = {
      // A checking rook paralysed by the enemy rook gives no check; the open squares of its
      // rays carry the neighbour mark (the king's and the paralyser's squares not).
      {"madrasi, paralysed checker", nullptr, COND_MD,
       {{55, PC_HI, HI}, {35, PC_HI, YO}, {51, PC_OU, YO}, {99, PC_OU, HI}}, 0,
       {{55, P}, {35, P}, {52, N}, {53, N}, {54, N}, {45, N}, {56, N}, {57, N}, {58, N}, {59, N},
        {65, N}, {75, N}, {85, N}, {95, N}},
       99, 51, {{55, PC_ROCK}, {35, PC_ROCK}}},
      // A free checker: its attacked squares lend, the line is marked again.
      {"madrasi, free checker", nullptr, COND_MD, {{55, PC_HI, HI}, {31, PC_HI, YO}, {51, PC_OU, YO}, {99, PC_OU, HI}},
       0x90,
       {{52, L | LINE}, {53, L | LINE}, {54, L | LINE}, {45, L}, {35, L}, {25, L}, {15, L}, {56, L}, {57, L},
        {58, L}, {59, L}, {65, L}, {75, L}, {85, L}, {95, L}},
       99, 51, {}},
      // Kings paralyse each other only under K-Madrasi.
      {"madrasi, facing kings", nullptr, COND_MD, {{55, PC_OU, HI}, {54, PC_OU, YO}}, 0xe0,
       {{43, 2}, {44, 3}, {45, 3}, {46, 1}, {53, 2}, {54, 1}, {55, 2}, {56, 1}, {63, 2}, {64, 3}, {65, 3}, {66, 1}},
       55, 54, {}},
      {"k-madrasi, facing kings", nullptr, COND_KM, {{55, PC_OU, HI}, {54, PC_OU, YO}}, 0, {{55, P}, {54, P}}, 55,
       54, {{55, PC_ROCK}, {54, PC_ROCK}}},
      // Patrol: the rook checks only while a friendly man guards it; Lortap the reverse.
      {"patrol, unobserved rook", nullptr, COND_PT, {{52, PC_HI, HI}, {51, PC_OU, YO}, {99, PC_OU, HI}}, 0, {}, 99, 51,
       {}},
      {"patrol, observed rook", nullptr, COND_PT,
       {{52, PC_HI, HI}, {53, PC_KI, HI}, {51, PC_OU, YO}, {99, PC_OU, HI}}, 0x90, {{52, O}, {53, O}}, 99, 51, {}},
      {"lortap, unobserved rook", nullptr, COND_LT, {{52, PC_HI, HI}, {51, PC_OU, YO}, {99, PC_OU, HI}}, 0x90, {}, 99,
       51, {}},
      {"lortap, observed rook", nullptr, COND_LT,
       {{52, PC_HI, HI}, {53, PC_KI, HI}, {51, PC_OU, YO}, {99, PC_OU, HI}}, 0, {{52, O}, {53, O}}, 99, 51, {}},
      // A zero leaper does not reach its own square: it neither observes itself nor, as a
      // neutral man of its own code, paralyses itself.
      {"patrol, zero leaper", "F1=ZE", COND_PT, {{55, PC_F1, HI}, {51, PC_OU, YO}, {99, PC_OU, HI}}, 0, {}, 99, 51, {}},
      {"madrasi, neutral zero leaper", "F1=NZE", COND_MD, {{55, PC_F1, NEUTRAL}, {51, PC_OU, YO}, {99, PC_OU, HI}}, 0,
       {}, 99, 51, {}},
  };
  for (const scan_case& c : cases) {
    reset_all();
    set_up(c.fairy, c.cond);
    expect_scan(c);
  }
}

TEST_F(Scan, Isardam) {
  for (std::uint64_t cond : {COND_IS, COND_IB, COND_IK}) {
    reset_all();
    set_up(nullptr, cond);
    const std::vector<man> rooks = {{55, PC_HI, HI}, {52, PC_HI, YO}, {91, PC_OU, YO}, {99, PC_OU, HI}};
    phase p = position_of(rooks);
    EXPECT_EQ(slot.scan_analysis(&p), -1);
    EXPECT_TRUE(p.flags & PF_ISARDAM);
    phase q = position_of(rooks);
    const std::int64_t analyses = analysis_scan_count, checks = check_scan_count;
    EXPECT_EQ(slot.scan_check_state(&q), -1);
    EXPECT_EQ(analysis_scan_count, analyses + 1);
    EXPECT_EQ(check_scan_count, checks);
    // Facing kings violate only Isardam-K.
    phase k = position_of({{55, PC_OU, HI}, {54, PC_OU, YO}});
    EXPECT_EQ(slot.scan_analysis(&k), cond == COND_IK ? -1 : 0) << std::hex << cond;
  }
}

TEST_F(Scan, NoMimicSkipsTheCodeJustMoved) {
  set_up(nullptr, COND_MNC);
  // The defender just moved a rook: the attacker's rook may not capture with it.
  const std::vector<man> men = {{55, PC_HI, HI}, {51, PC_OU, YO}, {99, PC_OU, HI}};
  phase p = position_of(men, 1);
  p.mv.pc = PC_HI;
  EXPECT_EQ(slot.scan_analysis(&p), 0);
  EXPECT_EQ(p.check_state, 0);
  EXPECT_EQ(p.yo_king, at(51));
  p = position_of(men, 1);
  p.mv.pc = PC_HI;
  p.flags = PF_HI_MOVED;  // the attacker moved it: its own rook still checks
  EXPECT_EQ(slot.scan_analysis(&p), 0);
  EXPECT_EQ(p.check_state, 0x90);
  p = position_of(men);  // the root: nothing skipped
  EXPECT_EQ(slot.scan_check_state(&p), 0);
  EXPECT_EQ(p.check_state, CS_YO_CHECKED);
}

// A stand-in for the king-capture validity test: refuses every capture or none, and
// records what it was asked first.
struct valid_call {
  int pc, kind, from, to, sq2;
};
std::vector<valid_call> valid_calls;
bool refuse_all = false;
int record_valid(phase*, int pc, int kind, int from, int to, int sq2) {
  valid_calls.push_back({pc, kind, from, to, sq2});
  return refuse_all ? -1 : 0;
}

TEST_F(Scan, VerifiedChecks) {
  struct row {
    const char* fairy;
    std::uint64_t cond;
    std::vector<man> men;
    bool refused;
    valid_call asked;  // squares as file*10+rank
    std::uint8_t analysis, check;
    std::vector<std::pair<int, int>> effect;
  } rows[] = {
      {nullptr, COND_R2F, {{55, PC_HI, HI}, {51, PC_OU, YO}}, false, {PC_HI, PC_HI, 55, 51, NOP}, 0x90, 0x80,
       {{52, LINE}, {53, LINE}, {54, LINE}}},
      {nullptr, COND_R2F, {{55, PC_HI, HI}, {51, PC_OU, YO}}, true, {PC_HI, PC_HI, 55, 51, NOP}, 0, 0, {}},
      // A locust is asked with its landing square and the king's square.
      {"F1=LO", COND_R2F, {{55, PC_F1, HI}, {53, PC_OU, YO}}, false, {PC_F1, PC_F1, 55, 52, 53}, 0x90, 0x80,
       {{54, LINE}, {53, LINE}, {52, LINE}}},
      {"F1=LO", COND_R2F, {{55, PC_F1, HI}, {53, PC_OU, YO}}, true, {PC_F1, PC_F1, 55, 52, 53}, 0, 0, {}},
      // Refused king captures are no checks, but the kings still paralyse each other.
      {nullptr, COND_KM, {{55, PC_OU, HI}, {54, PC_OU, YO}}, true, {PC_OU, PC_OU, 54, 55, NOP}, 0, 0,
       {{55, EF_PARALYSED}, {54, EF_PARALYSED}}},
  };
  for (const row& r : rows) {
    reset_all();
    set_up(r.fairy, r.cond | COND_VERIFY_CHECK);
    slot.hi_check_valid = slot.yo_check_valid = record_valid;
    refuse_all = r.refused;
    valid_calls.clear();
    phase p = position_of(r.men);
    EXPECT_EQ(slot.scan_analysis(&p), 0);
    EXPECT_EQ(p.check_state, r.analysis);
    ASSERT_FALSE(valid_calls.empty());
    const valid_call& v = valid_calls.front();
    EXPECT_EQ(v.pc, r.asked.pc);
    EXPECT_EQ(v.kind, r.asked.kind);
    EXPECT_EQ(v.from, at(r.asked.from));
    EXPECT_EQ(v.to, at(r.asked.to));
    EXPECT_EQ(v.sq2, r.asked.sq2 == NOP ? NOP : at(r.asked.sq2));
    std::uint8_t effect[BOARD_SQUARES] = {};
    for (auto [fr, bits] : r.effect) effect[at(fr)] = static_cast<std::uint8_t>(bits);
    EXPECT_EQ(std::memcmp(effect, p.effect, sizeof effect), 0) << describe(p);
    phase q = position_of(r.men);
    EXPECT_EQ(slot.scan_check_state(&q), 0);
    EXPECT_EQ(q.check_state, r.check);
  }
  slot.hi_check_valid = slot.yo_check_valid = hook_return0;
  refuse_all = false;
}

// Needs the KOKO rule of the extended make-move.
TEST_F(Scan, KokoChecksNeedANeighbour) {
  set_up(nullptr, COND_KO | COND_VERIFY_CHECK);
  phase lonely = position_of({{55, PC_HI, HI}, {51, PC_OU, YO}, {99, PC_OU, HI}});
  EXPECT_EQ(slot.scan_analysis(&lonely), 0);
  EXPECT_EQ(lonely.check_state, 0);
  phase guarded = position_of({{55, PC_HI, HI}, {51, PC_OU, YO}, {41, PC_FU, YO}, {99, PC_OU, HI}});
  EXPECT_EQ(slot.scan_analysis(&guarded), 0);
  EXPECT_EQ(guarded.check_state, 0x90);
  phase q = position_of({{55, PC_HI, HI}, {51, PC_OU, YO}, {41, PC_FU, YO}, {99, PC_OU, HI}});
  EXPECT_EQ(slot.scan_check_state(&q), 0);
  EXPECT_EQ(q.check_state, CS_YO_CHECKED);
}

// Any number of men can attack one square: every checker is listed, once, and its marks
// are set like those of the first eight.
TEST_F(Scan, MadrasiListsEveryCheckerOnce) {
  set_up("F1=MN", COND_MD);
  // Eight Men around the king and two knights: ten checkers.
  std::vector<man> men = {{55, PC_OU, YO}, {67, PC_KE, HI}, {47, PC_KE, HI}, {19, PC_OU, HI}};
  for (int fr : {44, 45, 46, 54, 56, 64, 65, 66}) men.push_back({fr, PC_F1, HI});
  phase p = position_of(men);
  EXPECT_EQ(slot.scan_analysis(&p), 0);
  EXPECT_EQ(p.check_state & CS_YO_CHECKED, CS_YO_CHECKED);
  EXPECT_EQ(hi_check_pos_idx, 10);
  std::vector<int> listed(hi_check_pos, hi_check_pos + hi_check_pos_idx);
  EXPECT_NE(std::find(listed.begin(), listed.end(), at(67)), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), at(47)), listed.end());
  // The knight's other square carries its lender mark.
  EXPECT_TRUE(p.effect[at(75)] & EF_HI_LENDER);
  // A man that checks two royal men is listed once.
  reset_all();
  set_up("F1=MN", COND_MD | COND_MULTI_ROYAL);
  phase two = position_of({{53, PC_OU, YO}, {55, PC_OU, YO}, {54, PC_F1, HI}, {19, PC_OU, HI}});
  EXPECT_EQ(slot.scan_analysis(&two), 0);
  EXPECT_EQ(hi_check_pos_idx, 1);
  EXPECT_EQ(hi_check_pos[0], at(54));
}

TEST_F(Scan, Tenjiku) {
  set_up(nullptr, COND_TJ);
  // A defender rook checks the attacker king, which then moves like a rook and checks the
  // defender king along rank 9.
  const std::vector<man> men = {{59, PC_OU, HI}, {55, PC_HI, YO}, {19, PC_OU, YO}};
  phase p = position_of(men, 2);
  EXPECT_EQ(slot.scan_analysis(&p), 0);
  EXPECT_EQ(p.check_state, 0xd0);
  EXPECT_EQ(p.hi_king, at(59));
  EXPECT_EQ(p.yo_king, at(19));
  const std::uint8_t yo_row[TENJIKU_ROW] = {PC_HI, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  const std::uint8_t hi_row[TENJIKU_ROW] = {PC_OU, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(std::memcmp(yo_tenjiku_checkers[2], yo_row, TENJIKU_ROW), 0);
  EXPECT_EQ(std::memcmp(hi_tenjiku_checkers[2], hi_row, TENJIKU_ROW), 0);
  for (int fr : {56, 57, 58}) EXPECT_EQ(p.effect[at(fr)], EF_HI_CHECK_LINE) << fr;
  for (int fr : {29, 39, 49}) EXPECT_EQ(p.effect[at(fr)], EF_YO_CHECK_LINE) << fr;
  phase q = position_of(men, 2);
  EXPECT_EQ(slot.scan_check_state(&q), 0);
  EXPECT_EQ(q.check_state, CS_YO_CHECKED | CS_HI_CHECKED);
  // Unchecked, the king moves as a king: no check, the rows empty again.
  phase r = position_of({{59, PC_OU, HI}, {35, PC_HI, YO}, {19, PC_OU, YO}}, 2);
  EXPECT_EQ(slot.scan_analysis(&r), 0);
  EXPECT_EQ(r.check_state, 0);
  EXPECT_EQ(yo_tenjiku_checkers[2][0], 0xff);
  EXPECT_EQ(hi_tenjiku_checkers[2][0], 0xff);
}

TEST_F(Scan, TenjikuRowHoldsTenCodes) {
  define("F1=KN");
  define("F2=CM");
  define("F3=DA");
  set_up(nullptr, COND_TJ);
  // Twelve defender codes check the attacker king on 55; the row keeps the first ten.
  const std::vector<man> men = {
      {55, PC_OU, HI}, {11, PC_OU, YO}, {54, PC_FU, YO}, {44, PC_GI, YO}, {64, PC_KI, YO},
      {45, PC_TO, YO}, {65, PC_TO + 1, YO}, {56, PC_TO + 2, YO}, {46, PC_KA, YO}, {66, PC_UM, YO},
      {43, PC_KE, YO}, {63, PC_F1, YO}, {62, PC_F2, YO}, {53, PC_F3, YO}};
  phase p = position_of(men, 1);
  EXPECT_EQ(slot.scan_analysis(&p), 0);
  int listed = 0;
  for (int i = 0; i < TENJIKU_ROW; ++i) listed += yo_tenjiku_checkers[1][i] != 0xff;
  EXPECT_EQ(listed, TENJIKU_ROW);
  for (int i = 0; i < TENJIKU_ROW; ++i) {
    EXPECT_EQ(yo_tenjiku_checkers[2][i], 0xff);  // the next ply's row is untouched
  }
  phase q = position_of(men, 1);
  EXPECT_EQ(slot.scan_check_state(&q), 0);
  EXPECT_TRUE(q.check_state & CS_HI_CHECKED);
}

TEST_F(Scan, TransformationScansUseTheKindMap) {
  set_up(nullptr, COND_TK);
  // A stand-in map: every attacker gold moves as a rook.
  slot.xform_kinds = [](phase* p) {
    for (int q = 0; q < BOARD_SQUARES; ++q) {
      if (p->board[q]) p->eff_kind[q] = (p->board[q] == (PC_KI | B_HI)) ? PC_HI : p->board[q] & B_PC_MASK;
    }
  };
  const std::vector<man> men = {{55, PC_KI, HI}, {51, PC_OU, YO}, {99, PC_OU, HI}};
  phase p = position_of(men);
  EXPECT_EQ(slot.scan_analysis(&p), 0);
  EXPECT_EQ(p.check_state, 0x90);
  EXPECT_EQ(p.eff_kind[at(55)], PC_HI);
  EXPECT_EQ(hi_piece_count, 1);
  phase q = position_of(men);
  EXPECT_EQ(slot.scan_check_state(&q), 0);
  EXPECT_EQ(q.check_state, CS_YO_CHECKED);
}

// Under Madrasi and Isardam with a transformation the men walk with their mapped kinds,
// while the same-code tests compare the codes on the board.
TEST_F(Scan, MadrasiAndIsardamWithTheKindMap) {
  const xform_fn gold_as_rook = [](phase* p) {
    for (int q = 0; q < BOARD_SQUARES; ++q) {
      if (p->board[q]) p->eff_kind[q] = (p->board[q] == (PC_KI | B_HI)) ? PC_HI : p->board[q] & B_PC_MASK;
    }
  };
  set_up(nullptr, COND_MD | COND_TK);
  slot.xform_kinds = gold_as_rook;
  // The gold, walking as a rook, checks; the defender rook shares its kind, not its code.
  phase p = position_of({{55, PC_KI, HI}, {35, PC_HI, YO}, {51, PC_OU, YO}, {99, PC_OU, HI}});
  EXPECT_EQ(slot.scan_analysis(&p), 0);
  EXPECT_EQ(p.check_state, 0x90);
  EXPECT_EQ(p.effect[at(55)] & EF_PARALYSED, 0);
  phase q = position_of({{55, PC_KI, HI}, {35, PC_HI, YO}, {51, PC_OU, YO}, {99, PC_OU, HI}});
  EXPECT_EQ(slot.scan_check_state(&q), 0);
  EXPECT_EQ(q.check_state, CS_YO_CHECKED);
  reset_all();
  set_up(nullptr, COND_IS | COND_TK);
  slot.xform_kinds = gold_as_rook;
  // The gold reaches the defender gold two squares away only as a rook.
  const std::vector<man> golds = {{55, PC_KI, HI}, {53, PC_KI, YO}, {91, PC_OU, YO}, {99, PC_OU, HI}};
  phase r = position_of(golds);
  EXPECT_EQ(slot.scan_analysis(&r), -1);
  phase t = position_of(golds);
  EXPECT_EQ(slot.scan_check_state(&t), -1);
}

// The check tests answer 1 for a check, -1 once the other king is attacked too.
TEST_F(Scan, CheckTestResults) {
  set_up("F1=GH", COND_R2F);
  phase p = position_of({{55, PC_HI, HI}, {53, PC_FU, YO}, {52, PC_OU, YO}, {45, PC_F1, HI}, {99, PC_OU, HI}});
  EXPECT_EQ(hi_check_ride(&p, at(55), PC_HI), 0);  // the pawn stands in the way
  EXPECT_EQ(hi_check_g_hop(&p, at(45), PC_F1), 0);
  phase q = position_of({{55, PC_HI, HI}, {52, PC_OU, YO}, {99, PC_OU, HI}});
  EXPECT_EQ(hi_check_ride(&q, at(55), PC_HI), 1);
  EXPECT_EQ(q.check_state, CS_YO_CHECKED);
  q.check_state = CS_HI_CHECKED;
  EXPECT_EQ(hi_check_ride(&q, at(55), PC_HI), -1);
  EXPECT_EQ(q.check_state, CS_YO_CHECKED | CS_HI_CHECKED);
  phase g = position_of({{55, PC_F1, HI}, {53, PC_FU, YO}, {52, PC_OU, YO}, {99, PC_OU, HI}});
  EXPECT_EQ(hi_check_g_hop(&g, at(55), PC_F1), 1);
}

// The check on one defender king: answered only for a defender royal man on the square
// and men with the plain handlers.
TEST_F(Scan, AttackerChecksOnOneKing) {
  const struct {
    const char* name;
    const char* fairy;
    std::vector<man> men;
    int king;  // file*10+rank
    int expected;
  } rows[] = {
      {"blocked rook", nullptr, {{55, PC_HI, HI}, {53, PC_FU, YO}, {52, PC_OU, YO}, {99, PC_OU, HI}}, 52, 0},
      {"open rook", nullptr, {{55, PC_HI, HI}, {52, PC_OU, YO}, {99, PC_OU, HI}}, 52, 1},
      {"knight", nullptr, {{64, PC_KE, HI}, {52, PC_OU, YO}, {99, PC_OU, HI}}, 52, 1},
      {"the defender's own rook", nullptr, {{55, PC_HI, YO}, {52, PC_OU, YO}, {99, PC_OU, HI}}, 52, 0},
      {"no king on the square", nullptr, {{55, PC_HI, HI}, {52, PC_OU, YO}, {99, PC_OU, HI}}, 51, -1},
      {"the attacker's king", nullptr, {{55, PC_HI, HI}, {52, PC_OU, HI}, {11, PC_OU, YO}}, 52, -1},
      {"a grasshopper in play", "F1=GH", {{59, PC_F1, HI}, {52, PC_OU, YO}, {99, PC_OU, HI}}, 52, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    reset_all();
    set_up(row.fairy, 0);
    phase p = position_of(row.men);
    EXPECT_EQ(attacker_checks_royal(&p, at(row.king)), row.expected);
  }
}

// The check test on the defender's king by the reach tables against the men's handlers, on
// random positions of standard men: lines from the king holding men of both sides, rocks
// and pits among them, knights and men around it, often several checkers, the attacker's
// king near it now and then, and check bits already set. The same answer, checker and
// position afterwards.
TEST_F(Scan, RoyalTestByReachAgreesWithTheHandlers) {
  set_up(nullptr, 0);
  ASSERT_TRUE(royal_test_by_reach);
  const int codes[] = {PC_FU, PC_KY, PC_KE, PC_GI, PC_KI, PC_KA, PC_HI, PC_TO, PC_TO + 1, PC_TO + 2, PC_NG,
                       PC_UM, PC_RY, PC_ROCK, PC_PIT};
  const int steps[][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}, {1, 2}, {-1, 2},
                          {1, -2}, {-1, -2}};
  const std::uint8_t preset[] = {0, 0, 0, CS_HI_CHECKED, CS_HI_CHECKED | CS_BLOCKABLE, CS_YO_CHECKED | CS_CONTACT};
  std::mt19937 random(20261220);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  int checks = 0, multiple = 0;
  for (int round = 0; round < 4000; ++round) {
    phase p{};
    p.mv = no_move_template;
    p.hi_king = p.yo_king = p.imitator = NOP;
    const int kf = pick(9), kr = pick(9);
    const int king = kf * 9 + kr;
    p.board[king] = PC_OU | B_YO;
    auto put = [&](int f, int r, int pc) {
      if (f < 0 || f > 8 || r < 0 || r > 8 || p.board[f * 9 + r]) return;
      const std::uint8_t owner = pc == PC_ROCK || pc == PC_PIT ? 0 : pc == PC_OU || pick(3) ? B_HI : B_YO;
      p.board[f * 9 + r] = static_cast<std::uint8_t>(pc | owner);
    };
    if (pick(3) == 0) {
      const int* d = steps[pick(8)];
      put(kf + d[0] * (1 + pick(2)), kr + d[1] * (1 + pick(2)), PC_OU);
    }
    for (int i = pick(6); i > 0; --i) {
      const int* d = steps[pick(12)];
      const int near = 1 + pick(4);
      put(kf + d[0] * near, kr + d[1] * near, codes[pick(15)]);
      if (pick(2)) put(kf + d[0] * (near + 1 + pick(3)), kr + d[1] * (near + 1 + pick(3)), codes[pick(13)]);
    }
    for (int i = pick(12); i > 0; --i) put(pick(9), pick(9), codes[pick(15)]);
    std::memcpy(p.eff_kind, p.board, sizeof p.eff_kind);
    p.check_state = preset[pick(std::size(preset))];
    phase scanned, looked;
    std::memcpy(&scanned, &p, sizeof p);
    std::memcpy(&looked, &p, sizeof p);
    int scan_checker = -7, look_checker = -7;
    royal_test_by_reach = false;
    const int scan = attacker_checks_royal(&scanned, king, &scan_checker);
    royal_test_by_reach = true;
    const int look = attacker_checks_royal(&looked, king, &look_checker);
    ASSERT_EQ(look, scan) << "round " << round << describe(scanned);
    ASSERT_EQ(look_checker, scan_checker) << "round " << round;
    ASSERT_EQ(std::memcmp(&looked, &scanned, sizeof looked), 0)
        << "round " << round << " marks:" << describe(looked) << " expected:" << describe(scanned);
    if (scan != 1) continue;
    ++checks;
    phase all = p;
    all.check_state = 0;
    royal_test_by_reach = false;
    int rest = 0;
    for (int q = scan_checker + 1; q < BOARD_SQUARES && !rest; ++q) {
      if (!(all.board[q] & B_HI)) continue;
      PIECE(all.board[q] & B_PC_MASK).hi_effect_leap(&all, q, all.board[q] & B_PC_MASK);
      PIECE(all.board[q] & B_PC_MASK).hi_effect_ride(&all, q, all.board[q] & B_PC_MASK);
      rest = all.check_state & CS_YO_CHECKED;
    }
    royal_test_by_reach = true;
    multiple += rest != 0;
  }
  EXPECT_GT(checks, 1000);
  EXPECT_GT(multiple, 100);  // the lowest of several checkers
}

// Every pair of condition families that no single scan serves is refused by the
// validation of the problem.
TEST_F(Scan, UnservedFamiliesAreRefused) {
  struct row {
    std::uint64_t cond;
    const char* friend_slot;
    const char* message;
  } rows[] = {
      {COND_PT | COND_MD, nullptr, "Patrol系／マドラシ系：組合せ未サポート"},
      {COND_LT | COND_KM, nullptr, "Patrol系／マドラシ系：組合せ未サポート"},
      {COND_LT | COND_MK, nullptr, "駒全マネ禁・駒全マネ取禁／Patrol・マドラシ系・Isardam系・天竺：組合せ未サポート"},
      {COND_MNC, "FR", "駒全マネ禁・駒全マネ取禁：Friend未サポート"},
      {COND_MK, "FR", "駒全マネ禁・駒全マネ取禁：Friend未サポート"},
      {COND_MNC | COND_AN, nullptr, "駒全マネ取禁／変身系・点鏡：組合せ未サポート"},
      {COND_MNC | COND_TK, nullptr, "駒全マネ取禁／変身系・点鏡：組合せ未サポート"},
  };
  for (const row& r : rows) {
    reset_problem_state();
    reset_all();
    problem = root_template;
    problem.board[at(51)] = PC_OU | B_YO;
    problem.yo_king = static_cast<std::uint8_t>(at(51));
    rule_kind = RK_HELP;
    length = 3;
    cond_bits = r.cond;
    if (r.friend_slot) {
      ASSERT_EQ(define_fairy_piece("F1=FR", "F1=FR", 1), 0);
      problem.board[at(19)] = PC_F1 | B_HI;
      --problem.yo_hand[PC_F1];
    }
    testing::internal::CaptureStderr();
    const int rc = validate_read_problem();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, -1) << std::hex << r.cond;
    EXPECT_EQ(err, std::string("？？？　") + r.message + "...\n") << std::hex << r.cond;
  }
  // 駒全マネ禁 with a transformation stays: its scans carry that rule.
  reset_problem_state();
  reset_all();
  problem = root_template;
  problem.board[at(51)] = PC_OU | B_YO;
  rule_kind = RK_HELP;
  length = 3;
  cond_bits = COND_MK | COND_AN;
  testing::internal::CaptureStderr();
  EXPECT_EQ(validate_read_problem(), 0);
  testing::internal::GetCapturedStderr();
  reset_problem_state();
}

}  // namespace
}  // namespace tovu
