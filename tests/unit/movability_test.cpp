#include "moves/movability.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/line.h"
#include "core/option_words.h"
#include "core/rule_words.h"
#include "moves/analyze.h"
#include "moves/make_move.h"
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

struct man {
  int fr;  // file * 10 + rank
  int pc;
  std::uint8_t owner;  // 0 for an obstacle
};

class Movability : public ::testing::Test {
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
  }
  static void set_up(const char* fairy, std::uint64_t cond) {
    if (fairy) {
      std::string typed(fairy);
      e_option_text = typed.c_str();
      ASSERT_EQ(parse_e_option(fairy, 0), 0) << fairy;
      e_option_text = nullptr;
    }
    rule_kind = RK_SER_STALE;
    cond_bits = cond;
    set_rule_hooks();
    init_make_moves();
  }
  // An analysed position, the attacker to move.
  static phase position_of(const std::vector<man>& men) {
    phase p{};
    p.mv = no_move_template;
    p.hi_king = p.yo_king = p.imitator = NOP;
    for (const man& m : men) p.board[at(m.fr)] = static_cast<std::uint8_t>(m.pc | m.owner);
    std::memcpy(p.eff_kind, p.board, sizeof p.eff_kind);
    EXPECT_EQ(slot.scan_analysis(&p), 0);
    return p;
  }
  static constexpr int LINE = 8;
  phase* line[LINE] = {};
};

struct count_case {
  const char* name;
  const char* fairy;  // "/E" text, or null
  std::uint64_t cond;
  std::vector<man> men;
  std::vector<std::pair<int, int>> hi_hand, yo_hand;  // kind, count
  int hi_count, yo_count;
};

// The attacker's installed count and the defender's count over small positions.
TEST_F(Movability, Counts) {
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
      {"grasshoppers of both sides",
       "F1=GH",
       0,
       {{55, F1, HI}, {54, PC_FU, YO}, {15, F1, YO}, {16, PC_FU, HI}},
       {},
       {},
       2,
       1},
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
    set_up(t.fairy, t.cond);
    ASSERT_NE(slot.hi_count_movable, nullptr);
    EXPECT_STREQ(handler_name(reinterpret_cast<const void*>(slot.hi_count_movable)),
                 t.cond & COND_AN ? "hi_count_movable_xform" : "hi_count_movable");
    phase p = position_of(t.men);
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
TEST_F(Movability, DefenderCountHintFollowsTheSlots) {
  const char* fairies[] = {"F1=KN", "F1=NR", "F1=ZE", "F1=HJ", "F1=RS", "F1=GH", "F1=LO", "F1=PA", "F1=SH",
                           "F1=MA", "F1=SS", "F1=HA", "F1=NE", "F1=TT", "F1=RO", "F1=DL", "F1=LI", "F1=EH"};
  const piece_query_fn unanswered = hook_return0;
  for (const char* fairy : fairies) {
    SCOPED_TRACE(fairy);
    reset_all();
    set_up(fairy, 0);
    const piece& r = PIECE(PC_F1);
    const bool leap_unanswered = r.hi_movable_leap != unanswered && r.yo_movable_leap == unanswered;
    const bool ride_unanswered = r.hi_movable_ride != unanswered && r.yo_movable_ride == unanswered;
    hints = HINT_YMPC2;
    adjust_options_for_problem();
    EXPECT_EQ((hints & HINT_YMPC2) == 0, leap_unanswered || ride_unanswered);
  }
  // The standard men alone keep it.
  reset_all();
  set_up(nullptr, 0);
  hints = HINT_YMPC2;
  adjust_options_for_problem();
  EXPECT_EQ(hints & HINT_YMPC2, HINT_YMPC2);
}

}  // namespace
}  // namespace tovu
