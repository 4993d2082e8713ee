#include "moves/rule_hooks.h"

#include <gtest/gtest.h>

#include <string>

#include "core/option_words.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "moves/analyze.h"
#include "moves/scan.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"
#include "run/option.h"
#include "run/rule.h"

namespace tovu {
namespace {

class RuleHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_piece_state();
    reset_rule_state();
    reset_options();
    imitator_fast = 0;
  }
  void TearDown() override {
    reset_piece_state();
    reset_rule_state();
    reset_options();
    imitator_fast = 0;
  }
  // The hooks of a directmate under the conditions `cond`, with the fairy piece `piece` when
  // one is given.
  static void install_directmate(std::uint64_t cond, const char* piece) {
    reset_piece_state();
    rule_kind = RK_DIRECT;
    cond_bits = cond;
    if (piece) define(piece);
    set_rule_hooks();
  }
  // Defines fairy pieces as the "/E" option would.
  static void define(const char* text) {
    std::string typed(text);
    e_option_text = typed.c_str();
    ASSERT_EQ(parse_e_option(text, 0), 0) << text;
    e_option_text = nullptr;
  }
};

#define NAME(s) std::string(handler_name(slot.s))

// Every hook is bound after installation, except those that may stay empty.
void expect_all_bound() {
  const void* const* p = reinterpret_cast<const void* const*>(&slot);
  const std::size_t n = sizeof slot / sizeof(void*);
  const void* may_be_null[] = {reinterpret_cast<const void*>(&slot.format_move_suffix),
                               reinterpret_cast<const void*>(&slot.hi_gen_pawn_drops),
                               reinterpret_cast<const void*>(&slot.yo_gen_pawn_drops),
                               reinterpret_cast<const void*>(&slot.hi_count_movable),
                               reinterpret_cast<const void*>(&slot.xform_kinds)};
  for (std::size_t i = 0; i < n; ++i) {
    bool optional = false;
    for (const void* q : may_be_null) optional = optional || q == static_cast<const void*>(p + i);
    if (!optional) {
      EXPECT_NE(p[i], nullptr) << "hook " << i << " left empty";
    }
  }
}

TEST_F(RuleHooks, StandardDirectmate) {
  rule_kind = RK_DIRECT;
  set_rule_hooks();
  expect_all_bound();
  EXPECT_EQ(NAME(hi_gen_moves), "hi_gen_moves");
  EXPECT_EQ(NAME(hi_try_move), "hi_try_move_checking_exact");
  EXPECT_EQ(NAME(hi_gen_drops), "hi_gen_drops_near_king");
  EXPECT_EQ(NAME(hi_try_drop), "hi_try_drop_checking_exact");
  EXPECT_EQ(NAME(hi_mated), "hi_no_move");
  EXPECT_EQ(NAME(hi_test_move), "hi_test_move");
  EXPECT_EQ(NAME(hi_make_move), "hi_make_move");
  EXPECT_EQ(NAME(yo_make_move_test), "yo_make_move_test");
  EXPECT_EQ(NAME(hi_land), "hi_land_plain_search");
  EXPECT_EQ(NAME(yo_land_test), "yo_land_plain");
  EXPECT_EQ(NAME(hi_check_valid), "hook_return0");
  EXPECT_EQ(NAME(scan_analysis), "scan_analysis");
  EXPECT_EQ(NAME(scan_check_state), "scan_check_state");
  EXPECT_EQ(NAME(format_move_suffix), "null");
  EXPECT_EQ(NAME(hi_gen_pawn_drops), "null");
  EXPECT_EQ(NAME(xform_kinds), "null");
  // The standard pieces get the B variants; a piece without a ride part the empty handlers.
  EXPECT_EQ(handler_name(PIECE(PC_KI).hi_effect_leap), std::string("hi_analyze_leap_plain"));
  EXPECT_EQ(handler_name(PIECE(PC_KI).hi_check_ride), std::string("hook_return0"));
  EXPECT_EQ(handler_name(PIECE(PC_KI).yo_test_ride), std::string("hook_return1"));
  EXPECT_EQ(handler_name(PIECE(PC_KA).yo_check_ride), std::string("yo_check_ride_plain"));
  EXPECT_EQ(handler_name(PIECE(PC_UM).hi_gen_leap), std::string("hi_gen_leap"));
  EXPECT_EQ(handler_name(PIECE(PC_UM).hi_gen_ride), std::string("hi_gen_ride"));
}

TEST_F(RuleHooks, ChoicesByCondition) {
  struct row {
    std::uint32_t kind;
    std::uint64_t cond;
    const char* hi_try_move;
    const char* yo_try_move;
    const char* hi_land;
    const char* needs_file_test;
    const char* scan_analysis;
  } rows[] = {
      {RK_DIRECT, COND_CR, "hi_try_move_checking_circe", "yo_try_move_circe", "hi_land_circe", "hook_return1",
       "scan_analysis"},
      {RK_DIRECT, COND_CR | COND_MD, "hi_try_move_circe", "yo_try_move_circe", "hi_land_circe", "hook_return1",
       "scan_analysis_madrasi"},
      {RK_DIRECT, COND_CR | COND_NMO, "hi_try_move_circe", "yo_try_move_circe", "hi_land_circe", "hook_return1",
       "scan_analysis"},
      // Under a stalemate goal with Circe the Circe emitter stays (its rebirth variants).
      {RK_HELP_STALE, COND_CR, "hi_try_move_circe", "yo_try_move_circe", "hi_land_circe", "hook_return1",
       "scan_analysis"},
      {RK_HELP_STALE, 0, "hi_try_move", "yo_try_move", "hi_land_plain_search", "hook_return1", "scan_analysis"},
      {RK_DIRECT, COND_AD, "hi_try_move_checking", "yo_try_move", "hi_land_andernach", "dest_empty",
       "scan_analysis"},
      {RK_DIRECT, COND_AA, "hi_try_move_checking", "yo_try_move", "hi_land_andernach", "dest_occupied",
       "scan_analysis"},
      {RK_DIRECT, COND_ZA, "hi_try_move_checking", "yo_try_move", "hi_land_andernach", "hook_return1",
       "scan_analysis"},
      {RK_DIRECT, COND_AC, "hi_try_move_circe", "yo_try_move_circe", "hi_land_anticirce", "dest_empty",
       "scan_analysis"},
      {RK_HELP, COND_AN, "hi_try_move", "yo_try_move", "hi_land_plain_search", "hook_return1",
       "scan_analysis_xform"},
      {RK_HELP, COND_PT, "hi_try_move", "yo_try_move", "hi_land_plain_search", "hook_return1",
       "scan_analysis_patrol"},
  };
  for (const auto& r : rows) {
    rule_kind = r.kind;
    cond_bits = r.cond;
    set_rule_hooks();
    expect_all_bound();
    EXPECT_EQ(NAME(hi_try_move), r.hi_try_move) << std::hex << r.cond;
    EXPECT_EQ(NAME(yo_try_move), r.yo_try_move) << std::hex << r.cond;
    EXPECT_EQ(NAME(hi_land), r.hi_land) << std::hex << r.cond;
    EXPECT_EQ(NAME(needs_file_test), r.needs_file_test) << std::hex << r.cond;
    EXPECT_EQ(NAME(scan_analysis), r.scan_analysis) << std::hex << r.cond;
  }
}

// The exact check pre-filters only where a check is the plain handlers' reach on the board
// the plain landing leaves; elsewhere the loose ones stay.
TEST_F(RuleHooks, ExactCheckFiltersOnlyWhereTheBoardDecides) {
  const struct {
    std::uint64_t cond;
    const char* piece;  // a fairy piece in play, or null
    const char* hi_try_move;
    const char* hi_try_drop;
  } rows[] = {
      {COND_NC, nullptr, "hi_try_move_checking_exact", "hi_try_drop_checking_exact"},
      {COND_F | COND_MX, nullptr, "hi_try_move_checking_exact", "hi_try_drop_checking_exact"},
      {0, "F1=NR", "hi_try_move_checking_exact", "hi_try_drop_checking_exact"},
      {0, "F1=AM", "hi_try_move_checking_exact", "hi_try_drop_checking_exact"},
      // a ride that skips squares of its line
      {0, "F1=F*{+0+2R|+0-2R}", "hi_try_move_checking", "hi_try_drop_checking"},
      {0, "F1=KN@U", "hi_try_move_checking", "hi_try_drop_checking"},  // the extended make-move
      {COND_AD, nullptr, "hi_try_move_checking", "hi_try_drop_checking"},
      {COND_PWC, nullptr, "hi_try_move_checking", "hi_try_drop_checking"},
      {COND_IB, nullptr, "hi_try_move_checking", "hi_try_drop_checking"},
      {COND_TJ, nullptr, "hi_try_move_checking", "hi_try_drop_checking"},
      {COND_MS, nullptr, "hi_try_move_checking", "hi_try_drop_checking"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.piece ? r.piece : "");
    install_directmate(r.cond, r.piece);
    EXPECT_EQ(NAME(hi_try_move), r.hi_try_move) << std::hex << r.cond;
    EXPECT_EQ(NAME(hi_try_drop), r.hi_try_drop) << std::hex << r.cond;
  }
}

// The directmate search leaves a reply's analysis out only where the check test on the
// defender's king decides its legality and nothing else reads the analysis.
TEST_F(RuleHooks, ChildrenGoUnanalysedOnlyUnderPlainRules) {
  const struct {
    std::uint64_t cond;
    const char* piece;  // a fairy piece in play, or null
    bool lazy;
  } rows[] = {
      {0, nullptr, true},
      {0, "F1=NR", true},
      {0, "F1=AM", true},
      {COND_F, nullptr, false},
      {COND_NC, nullptr, false},
      {COND_AD, nullptr, false},
      {COND_IB, nullptr, false},
      {0, "F1=KN@U", false},  // the extended make-move
      {0, "F1=IM", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.piece ? r.piece : "");
    install_directmate(r.cond, r.piece);
    EXPECT_EQ(lazy_child_analysis, r.lazy) << std::hex << r.cond;
  }
}

// The check test on the defender's king reads the reach tables only where standard men with
// the plain handlers are in play under no condition.
TEST_F(RuleHooks, RoyalTestByReachOnlyForStandardMen) {
  const struct {
    std::uint64_t cond;
    const char* piece;  // a fairy piece in play, or null
    bool neutral;       // a neutral man in play
    bool by_reach;
  } rows[] = {
      {0, nullptr, false, true},
      {0, nullptr, true, false},
      {COND_F, nullptr, false, false},
      {COND_NC, nullptr, false, false},
      {COND_MULTI_ROYAL, nullptr, false, false},
      {COND_MD, nullptr, false, false},
      {COND_TJ, nullptr, false, false},
      {0, "F1=NR", false, false},
      {0, "F1=AM", false, false},
      {0, "F1=GH", false, false},
      {0, "F1=KN@U", false, false},
      {0, "F1=IM", false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.piece ? r.piece : "");
    neutral_present = r.neutral ? 0xff : 0;
    install_directmate(r.cond, r.piece);
    EXPECT_EQ(royal_test_by_reach, r.by_reach) << std::hex << r.cond << " neutral " << r.neutral;
  }
  neutral_present = 0;
}

TEST_F(RuleHooks, ImitatorSwitchesToTheExtendedMakeMoves) {
  define("F1=IM");
  rule_kind = RK_HELP;
  set_rule_hooks();
  EXPECT_EQ(NAME(hi_make_move), "hi_make_move_full");
  EXPECT_EQ(NAME(yo_make_move_test), "yo_make_move_test_full");
  EXPECT_EQ(NAME(hi_check_valid), "hi_king_capture_ok");
  EXPECT_EQ(NAME(hi_gen_drops), "hi_gen_drops");
  // With the fast path the Imitator variants win over the general drops.
  imitator_fast = 0x80000000u;
  set_rule_hooks();
  EXPECT_EQ(NAME(hi_gen_drops), "hi_gen_drops_near_king");
  EXPECT_EQ(NAME(yo_gen_drops), "yo_gen_drops_imitator");
  EXPECT_EQ(NAME(yo_try_move), "yo_try_move_imitator");
  EXPECT_EQ(handler_name(PIECE(PC_KI).hi_effect_leap), std::string("hi_analyze_leap"));  // variant A
}

TEST_F(RuleHooks, IndestructibleFairyMan) {
  rule_kind = RK_DIRECT;
  define("F1=KN@U");
  set_rule_hooks();
  EXPECT_EQ(NAME(hi_make_move), "hi_make_move_full");
}

TEST_F(RuleHooks, PieceHandlersByMovementKind) {
  rule_kind = RK_HELP;
  define("F1=GH");  // Grasshopper: its ride part hops, the defender has no movability handler
  set_rule_hooks();
  const piece& g = PIECE(PC_F1);
  EXPECT_EQ(handler_name(g.hi_gen_ride), std::string("hi_gen_g_hop"));
  EXPECT_EQ(handler_name(g.yo_movable_ride), std::string("hook_return0"));
  EXPECT_EQ(handler_name(g.hi_gen_leap), std::string("handler_nop"));
  EXPECT_EQ(NAME(hi_gen_drops), "hi_gen_drops");  // hoppers in use take the general drops
}

TEST_F(RuleHooks, PawnDropGeneratorsUnderThePawnDropRules) {
  rule_kind = RK_SER_HELP;
  cond_bits = COND_F;
  set_rule_hooks();
  EXPECT_EQ(NAME(hi_gen_pawn_drops), "hi_gen_pawn_drops");
  EXPECT_EQ(NAME(yo_gen_pawn_drops), "yo_gen_pawn_drops");
  EXPECT_EQ(NAME(hi_test_drops), "hi_test_drops_uchifu");
  rule_kind = RK_DIRECT;
  cond_bits = COND_SF;
  set_rule_hooks();
  EXPECT_EQ(NAME(hi_gen_pawn_drops), "hi_gen_pawn_drops_near_king");
  EXPECT_EQ(NAME(yo_gen_pawn_drops), "yo_gen_pawn_drops_blocking");
}

}  // namespace
}  // namespace tovu
