#include "core/rule_words.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "run/validate.h"

namespace tovu {
namespace {

// The expected sides follow from the stipulations, not from the code: in a plain kind the
// sides alternate, and the one who reaches the goal makes the last move (ply length - 1); a
// series kind gives one side every move but, in some kinds, the last.
struct side_row {
  const char* name;
  std::uint32_t kind;
  int length;
  int ply;
  bool attacker;
};

constexpr bool A = true;   // the attacker moves
constexpr bool D = false;  // the defender moves

const side_row SIDE_ROWS[] = {
    // #: the attacker mates with the last move; an odd length opens with him.
    {"# 3, first", RK_DIRECT, 3, 0, A},
    {"# 3, reply", RK_DIRECT, 3, 1, D},
    {"# 3, mate", RK_DIRECT, 3, 2, A},
    {"# 4 opens with the defender", RK_DIRECT, 4, 0, D},
    {"# 4, mate", RK_DIRECT, 4, 3, A},
    // S#: the defender is forced to mate with the last move; an even length opens with the attacker.
    {"S# 4, first", RK_SELF, 4, 0, A},
    {"S# 4, second", RK_SELF, 4, 1, D},
    {"S# 4, forced mate", RK_SELF, 4, 3, D},
    {"S# 3 opens with the defender", RK_SELF, 3, 0, D},
    {"S# 3, then the attacker", RK_SELF, 3, 1, A},
    // H#, H=: the attacker gives the (stale)mate, as in #.
    {"H# 3, first", RK_HELP, 3, 0, A},
    {"H# 3, mate", RK_HELP, 3, 2, A},
    {"H# 4 opens with the defender", RK_HELP, 4, 0, D},
    {"H= 5, last", RK_HELP_STALE, 5, 4, A},
    {"H= 2 opens with the defender", RK_HELP_STALE, 2, 0, D},
    // HS#, HS=: the defender's last move reaches the goal, as in S#.
    {"HS# 2, first", RK_HELP_SELF, 2, 0, A},
    {"HS# 2, forced mate", RK_HELP_SELF, 2, 1, D},
    {"HS# 1: the defender only", RK_HELP_SELF, 1, 0, D},
    {"HS= 3 opens with the defender", RK_HELP_SELF_STALE, 3, 0, D},
    // The devil kinds: E#, EO# as #, ES#, EOS# as S#.
    {"E# 3, first", RK_DEVIL, 3, 0, A},
    {"EO# 2 opens with the defender", RK_OLD_DEVIL, 2, 0, D},
    {"ES# 2, first", RK_DEVIL_SELF, 2, 0, A},
    {"EOS# 2, last", RK_OLD_DEVIL_SELF, 2, 1, D},
    // H@ (even lengths only): the attacker opens; 受先 H@: the defender opens.
    {"H@ 4, first", RK_HELP_REP, 4, 0, A},
    {"H@ 4, last", RK_HELP_REP, 4, 3, D},
    {"US H@ 4, first", RK_HELP_REP_YO, 4, 0, D},
    {"US H@ 4, second", RK_HELP_REP_YO, 4, 1, A},
    {"US H@ 4, last", RK_HELP_REP_YO, 4, 3, A},
    // SER-#, SER-=: the attacker makes every move.
    {"SER-# 3, first", RK_SER, 3, 0, A},
    {"SER-# 3, second", RK_SER, 3, 1, A},
    {"SER-# 3, mate", RK_SER, 3, 2, A},
    {"SER-# 3, past the end", RK_SER, 3, 3, D},
    {"SER-= 4, second", RK_SER_STALE, 4, 1, A},
    // SH#, SH= (n+1): the defender makes the series, the attacker the one mating move.
    {"SH# 2+1, first", RK_SER_HELP, 3, 0, D},
    {"SH# 2+1, second", RK_SER_HELP, 3, 1, D},
    {"SH# 2+1, mate", RK_SER_HELP, 3, 2, A},
    {"SH# 0+1: the mate only", RK_SER_HELP, 1, 0, A},
    {"SH= 3+1, third", RK_SER_HELP_STALE, 4, 2, D},
    {"SH= 3+1, stalemate", RK_SER_HELP_STALE, 4, 3, A},
    // SS#, SS=, SHS#, SHS= (n+1): the attacker makes the series, the defender the last move.
    {"SS# 2+1, first", RK_SER_SELF, 3, 0, A},
    {"SS# 2+1, second", RK_SER_SELF, 3, 1, A},
    {"SS# 2+1, forced mate", RK_SER_SELF, 3, 2, D},
    {"SS# 0+1: the defender only", RK_SER_SELF, 1, 0, D},
    {"SS= 1+1, first", RK_SER_SELF_STALE, 2, 0, A},
    {"SS= 1+1, last", RK_SER_SELF_STALE, 2, 1, D},
    {"SHS# 3+1, third", RK_SER_HELP_SELF, 4, 2, A},
    {"SHS# 3+1, last", RK_SER_HELP_SELF, 4, 3, D},
    {"SHS= 2+1, last", RK_SER_HELP_SELF_STALE, 3, 2, D},
    // Several kind bits (the token "#3SER-#" reads as #|SER-#): the terms are or-ed.
    {"#|SER-# 3, second", RK_DIRECT | RK_SER, 3, 1, A},
    {"#|SER-# 4, first", RK_DIRECT | RK_SER, 4, 0, A},
    // The retro kinds at ply 0: is the attacker to move in the diagram (the defender retracting
    // first)? In HR and FHR the retractions alternate as the moves do, each one turning the side
    // to move, so the parity of the whole length (retractions plus moves) decides as in H#, HS#.
    {"HR/H# -2+3", RK_RETRO | RK_HELP, 5, 0, A},
    {"HR/H# -1+3", RK_RETRO | RK_HELP, 4, 0, D},
    {"HR/H= -2+1", RK_RETRO | RK_HELP_STALE, 3, 0, A},
    {"HR/HS# -2+2", RK_RETRO | RK_HELP_SELF, 4, 0, A},
    {"HR/HS# -2+3", RK_RETRO | RK_HELP_SELF, 5, 0, D},
    {"FHR/H# -1+2", RK_FREE_RETRO | RK_HELP, 3, 0, A},
    {"FHR/HS= -1+2", RK_FREE_RETRO | RK_HELP_SELF_STALE, 3, 0, D},
    // YSRH: the defender retracts a series, so he retracts first whatever the length.
    {"YSRH/H# -2+3", RK_YO_SER_RETRO | RK_HELP, 5, 0, A},
    {"YSRH/H# -1+3", RK_YO_SER_RETRO | RK_HELP, 4, 0, A},
    {"YSRH/H= -2+2", RK_YO_SER_RETRO | RK_HELP_STALE, 4, 0, A},
    {"受方連続協力逆算 without a goal word", RK_YO_SER_RETRO, 4, 0, A},
    // A retro kind counts only its help kind: without one, or with # beside it, the attacker
    // is not to move.
    {"協力逆算 without a goal word", RK_RETRO, 5, 0, D},
    {"retro with #", RK_RETRO | RK_DIRECT, 3, 0, D},
};

TEST(AttackerMovesAt, SideOfEveryKindAtAPly) {
  for (const side_row& r : SIDE_ROWS) {
    EXPECT_EQ(attacker_moves_at(r.kind, r.length, r.ply), r.attacker) << r.name;
  }
}

TEST(AttackerMovesAt, RetroKindsAreAnsweredForTheFirstPlyOnly) {
  EXPECT_EXIT(attacker_moves_at(RK_RETRO | RK_HELP, 5, 1), testing::ExitedWithCode(255), "ply == 0");
}

// attacker_moves_first adds the condition 受先 to the retro kinds: the defender retracts first.
TEST(AttackerMovesFirst, UsPutsTheAttackerToMoveInARetroDiagram) {
  const std::uint64_t saved = cond_bits;
  cond_bits = 0;
  EXPECT_FALSE(attacker_moves_first(RK_RETRO | RK_HELP, 4));
  EXPECT_FALSE(attacker_moves_first(RK_RETRO | RK_HELP_SELF, 5));
  EXPECT_TRUE(attacker_moves_first(RK_DIRECT, 3));
  cond_bits = COND_US;
  EXPECT_TRUE(attacker_moves_first(RK_RETRO | RK_HELP, 4));
  EXPECT_TRUE(attacker_moves_first(RK_RETRO | RK_HELP_SELF, 5));
  // Outside the retro kinds 受先 leaves the first move to the length.
  EXPECT_FALSE(attacker_moves_first(RK_HELP, 4));
  EXPECT_TRUE(attacker_moves_first(RK_HELP, 3));
  cond_bits = saved;
}

}  // namespace
}  // namespace tovu
