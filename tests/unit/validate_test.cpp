/*
 * Drives the validation of a problem through its global state and compares the return code and the
 * stderr text with what a case expects. The fixture resets that state to a small help mate, a case
 * then changes the board, hands, conditions or fairy slots, and run_read or run_position calls the
 * validation with stderr captured. After an accepted reading the tests also look at what it left
 * behind: censuses, royal counts, hands, piece attributes and options. Because a reading changes
 * the globals it works on, table rows start from reset_all. The last tests stand outside the
 * fixture, check how options are fitted to the rule kind and conditions, and reset the state
 * themselves.
 */
#include "core/option_words.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "pieces/piece_census.h"
#include "run/arrange.h"
#include "run/option.h"
#include "run/rule.h"
#include "run/validate.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "core/position.h"
#include "moves/rule_hooks.h"
#include "pieces/fairy_slot.h"
#include "pieces/move_table.h"
#include "pieces/piece.h"
#include "pieces/piece_adjust.h"

namespace tovu {
namespace {

constexpr int PC_F2 = PC_F1 + 1;
constexpr int PC_C2 = PC_C1 + 1;

// Builds the whole stderr text of a refusal, prefix and trailing dots included. Tests compare it
// for equality, so a second message or a stray line of output fails them too.
std::string error_line(const std::string& message) { return "？？？　" + message + "...\n"; }

// Squares run down a file before moving to the next one, counted from 0: sq(5, 1) is 36, sq(5, 5)
// is 40 and sq(9, 9) is 80.
int sq(int file, int rank) { return (file - 1) * 9 + (rank - 1); }

// Reads the live piece table, so the answer depends on when it is asked: defining a slot or
// running a reading can change the attributes of a code.
std::uint32_t attr(int pc) { return static_cast<std::uint32_t>(PIECE(pc).attr); }

// An empty problem with the defender's king on 51, 協力詰 in 3.
class Validate : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept here because reset_all overwrites run_state; TearDown puts it back for whatever test
    // runs next.
    saved_run_state_ = run_state;
    reset_all();
  }
  // Also called between table rows, not just from SetUp. The king is placed last, since the copy
  // from root_template replaces the whole of problem and would wipe out a man placed earlier.
  static void reset_all() {
    run_state = RS_SOLVE;
    reset_piece_state();
    reset_rule_state();
    reset_options();
    reset_validate_state();
    problem = root_template;
    yo_hand_given = neutral_present = 0;
    decl_length = 0;
    std::memset(obstacle_count, 0, sizeof obstacle_count);
    line_buf[0] = 0;
    rule_kind = RK_HELP;
    length = 3;
    place(5, 1, PC_OU, B_YO);
  }
  void TearDown() override {
    run_state = saved_run_state_;
    reset_piece_state();
    reset_rule_state();
    reset_options();
    reset_validate_state();
  }

  // Places a man as the reader does: a royal man gives the king square, any other man
  // leaves the default defender hand.
  static void place(int file, int rank, int pc, std::uint8_t owner) {
    // A neutral man carries both owner bits, so a neutral royal man sets both king squares. The
    // king returns before the hand is touched, while another royal kind still takes one man from
    // the defender's hand.
    int s = sq(file, rank);
    problem.board[s] = static_cast<std::uint8_t>(pc | owner);
    if (attr(pc) & B_PA_ROYAL) {
      if (owner & B_HI) problem.hi_king = static_cast<std::uint8_t>(s);
      if (owner & B_YO) problem.yo_king = static_cast<std::uint8_t>(s);
      if (pc == PC_OU) return;
    }
    // The low five bits give the kind, so a promoted man is taken from the hand of its unpromoted
    // kind: placing PC_TO lowers yo_hand[PC_FU]. The count may drop below zero, as for a fairy
    // kind whose hand starts at 0.
    --problem.yo_hand[pc & 0x1f];
  }

  // Defines fairy slot d from a definition text and places one attacker man of it on d9.
  static void slot(int d, const char* text) {
    // A failed assertion inside define_slot returns from that function alone, so the man is still
    // placed and the test goes on with the failure recorded.
    define_slot(d, text);
    // Slot 1 maps to PC_F1 and slot 2 to PC_F2. Using the slot number as the file keeps the men of
    // two slots on different squares, 19 and 29.
    place(d, 9, PC_F1 - 1 + d, B_HI);
  }

  // Defines the slot without placing a man, for cases that need the kind alone or set
  // problem.imitator by hand. Slot 1 with "KN" becomes the text "F1=KN".
  static void define_slot(int d, const char* text) {
    std::string t = "F" + std::to_string(d) + "=" + text;
    ASSERT_EQ(define_fairy_piece(t.c_str(), t.c_str(), d), 0) << t;
  }

  // Return code and captured stderr travel together, so a failed expectation on the code can print
  // the message that came with it.
  struct outcome {
    int rc;
    std::string err;
  };
  // The code is stored before the captured text is fetched, because fetching ends the capture and
  // must follow the call being watched.
  static outcome run_read() {
    testing::internal::CaptureStderr();
    int rc = validate_read_problem();
    return {rc, testing::internal::GetCapturedStderr()};
  }
  // Runs the position check by itself, without a reading before it, so the censuses and clamped
  // hands of validate_read_problem are not prepared here.
  static outcome run_position() {
    testing::internal::CaptureStderr();
    int rc = validate_problem_position();
    return {rc, testing::internal::GetCapturedStderr()};
  }

 private:
  std::uint8_t saved_run_state_ = RS_SOLVE;
};

// One refusal of the read problem per row, in the order of the checks.
struct refusal_case {
  const char* name;
  // Called after reset_all, so a row states just its difference from the default problem. A plain
  // function pointer takes a lambda without captures, which is why the fixture helpers used in
  // rows are static.
  void (*arrange)();
  const char* message;
};

// Fills files from rank 3 to rank 9, seven pawns each, clear of the king on 51. Nineteen pawns
// fill files 1 and 2 and reach 37, and take the default hand of 18 down to -1. Several pawns on a
// file do not matter to the reading; the position check is the one that refuses them.
void pawns_on_board(int n) {
  for (int i = 0; i < n; ++i) {
    problem.board[sq(i / 7 + 1, i % 7 + 3)] = PC_FU | B_HI;
    --problem.yo_hand[PC_FU];
  }
}

TEST_F(Validate, RefusalsOfTheReadProblemInOrder) {
  // Rows must avoid the checks that come before their own: the 煙 row for a help repetition has
  // length 4, as an odd length is refused earlier. Imitator rows set problem.imitator to 40,
  // square 55, instead of placing a man. The row with slots SI and CSS expects the message for SI,
  // so the lower slot is reported first.
  static const refusal_case cases[] = {
      {"odd help repetition", [] { rule_kind = RK_HELP_REP; length = 5; }, "協力千日手奇数手数"},
      {"no defender royal", [] { problem.board[sq(5, 1)] = 0; problem.yo_king = NOP; }, "受方王属性駒なし"},
      {"19 pawns, default hand", [] { pawns_on_board(19); }, "駒数非標準"},
      {"circe with a fairy slot", [] { cond_bits = COND_CR; slot(1, "KN"); },
       "キルケ、アンチキルケでは、フェアリー駒は未サポート"},
      {"anticirce with a fairy slot", [] { cond_bits = COND_AC; slot(1, "KN"); },
       "キルケ、アンチキルケでは、フェアリー駒は未サポート"},
      {"PWC with a lion", [] { cond_bits = COND_PWC; slot(1, "CSS"); },
       "PWC, Andernach系, Isardam系では、獅子跳び駒は未サポート"},
      {"Isardam with a lion", [] { cond_bits = COND_IS; slot(1, "CSS"); },
       "PWC, Andernach系, Isardam系では、獅子跳び駒は未サポート"},
      {"Take&Make with a lion", [] { cond_bits = COND_TA; slot(1, "CSS"); }, "Take&Make系では、獅子跳び駒は未サポート"},
      {"rifle with a locust", [] { cond_bits = COND_RF; slot(1, "LO"); },
       "ライフルでは、獅子跳び駒および蝗型の駒は未サポート"},
      {"Orphan under Madrasi", [] { cond_bits = COND_MD; slot(1, "OR"); },
       "変身系、天竺、キルケ、アンチキルケ、Andernach系、マドラシ系、Isardam系、Messigny系、マキシ、ミニ、Lortap系、"
       "Make&Take系、All-in-Shogi, ライフルでは、Orphanは未サポート"},
      {"Orphan with a grasshopper", [] { slot(1, "OR"); slot(2, "GH"); }, "Orphan：ホッパ系駒同時指定不可"},
      // The Orphan and Friend handlers verify no king capture.
      {"Orphan under KOKO", [] { cond_bits = COND_KO | COND_VERIFY_CHECK; slot(1, "OR"); },
       "KOKO、二歩王取無効では、Orphanは未サポート"},
      {"Orphan with an Imitator", [] { slot(1, "OR"); define_slot(2, "IM"); problem.imitator = 40; },
       "Orphan：Imitator同時指定不可"},
      {"Friend under 安南", [] { cond_bits = COND_AN; slot(1, "FR"); },
       "変身系、天竺、キルケ、アンチキルケ、Andernach系、マドラシ系、Isardam系、Messigny系、マキシ、ミニ、Lortap系、"
       "Make&Take系、All-in-Shogi, ライフルでは、Friendは未サポート"},
      {"Friend with a grasshopper", [] { slot(1, "FR"); slot(2, "GH"); }, "Friend：ホッパ系駒同時指定不可"},
      {"Friend under 二歩王取無効", [] { cond_bits = COND_R2F | COND_VERIFY_CHECK; slot(1, "FR"); },
       "KOKO、二歩王取無効では、Friendは未サポート"},
      {"Friend with an Imitator", [] { slot(1, "FR"); define_slot(2, "IM"); problem.imitator = 40; },
       "Friend：Imitator同時指定不可"},
      {"chameleon in a directmate", [] { rule_kind = RK_DIRECT; define_slot(1, "CX"); },
       "最善系、悪魔系では、カメレオンは未サポート"},
      {"chameleon under 強欲", [] { cond_bits = COND_GR; define_slot(1, "CX"); },
       "変身系、天竺、キルケ、アンチキルケ、Andernach系、マドラシ系、Isardam系、Messigny系、強欲、禁欲、マキシ、ミニ、"
       "Lortap系、Make&Take系、ライフルでは、カメレオンは未サポート"},
      {"Imitator with a locust", [] { define_slot(1, "IM"); problem.imitator = 40; slot(2, "LO"); },
       "Imitator：ホッパ系駒同時指定不可"},
      {"Imitator with a Mao", [] { define_slot(1, "IM"); problem.imitator = 40; slot(2, "MA"); },
       "Imitator：ホッパ系駒同時指定不可"},
      {"Imitator with a RoseLion", [] { define_slot(1, "IM"); problem.imitator = 40; slot(2, "RL"); },
       "Imitator：ホッパ系駒同時指定不可"},
      {"neutral man in a devil mate", [] { rule_kind = RK_DEVIL; neutral_present = 0xff; },
       "最善系、悪魔系では、中立駒は未サポート"},
      {"neutral man under Lortap", [] { cond_bits = COND_LT; neutral_present = 0xff; },
       "変身系、天竺、キルケ、アンチキルケ、Andernach系、マドラシ系、Isardam系、Messigny系、Lortap系では、中立駒は未サポート"},
      {"retro with a lion", [] { rule_kind = RK_RETRO | RK_HELP; slot(1, "CSS"); }, "逆算では、獅子跳び駒は未サポート"},
      {"retro with a Shan", [] { rule_kind = RK_RETRO | RK_HELP; slot(1, "SH"); }, "逆算では、跳々駒は未サポート"},
      {"retro with a Mao", [] { rule_kind = RK_RETRO | RK_HELP; slot(1, "MA"); }, "逆算では、Mao跳び駒は未サポート"},
      {"retro with a locust", [] { rule_kind = RK_FREE_RETRO | RK_HELP; slot(1, "LO"); }, "逆算では、蝗ホップ駒は未サポート"},
      {"retro with a kangaroo", [] { rule_kind = RK_RETRO | RK_HELP; slot(1, "RO"); },
       "逆算では、ジャンプホップ駒は未サポート"},
      {"retro with an equihopper", [] { rule_kind = RK_RETRO | RK_HELP; slot(1, "EH"); },
       "逆算では、等距離ホップ駒は未サポート"},
      {"retro with a Rose", [] { rule_kind = RK_RETRO | RK_HELP; slot(1, "RS"); }, "逆算では、回転走り駒は未サポート"},
      {"retro with a dolphin", [] { rule_kind = RK_RETRO | RK_HELP; slot(1, "DL"); }, "逆算では、ダブルホップ駒は未サポート"},
      {"retro with a Pao", [] { rule_kind = RK_RETRO | RK_HELP; slot(1, "PA"); }, "逆算では、Paoジャンプ駒は未サポート"},
      {"retro with a Lion hopper", [] { rule_kind = RK_RETRO | RK_HELP; slot(1, "LI"); }, "逆算では、ジャンプ駒は未サポート"},
      {"retro with a RoseLion", [] { rule_kind = RK_RETRO | RK_HELP; slot(1, "RL"); },
       "逆算では、回転ジャンプ駒は未サポート"},
      {"retro with a Siren", [] { rule_kind = RK_RETRO | RK_HELP; slot(1, "SI"); }, "逆算では、Pao型蝗ホップ駒は未サポート"},
      {"retro: slots in turn", [] { rule_kind = RK_RETRO | RK_HELP; slot(1, "SI"); slot(2, "CSS"); },
       "逆算では、Pao型蝗ホップ駒は未サポート"},
      {"retro with an Orphan", [] { rule_kind = RK_YO_SER_RETRO | RK_HELP; slot(1, "OR"); },
       "逆算では、Orphan, Friend, カメレオン、Imitatorは未サポート"},
      {"retro with an Imitator", [] { rule_kind = RK_RETRO | RK_HELP; define_slot(1, "IM"); problem.imitator = 40; },
       "逆算では、Orphan, Friend, カメレオン、Imitatorは未サポート"},
      {"retro with a chameleon", [] { rule_kind = RK_RETRO | RK_HELP; define_slot(1, "CX"); },
       "逆算では、Orphan, Friend, カメレオン、Imitatorは未サポート"},
      {"非王手可 in a series", [] { rule_kind = RK_SER; cond_bits = COND_NMO; },
       "協力（自玉、逆算）系、最善系以外で、非王手可は未サポート"},
      {"非王手 in a devil mate", [] { rule_kind = RK_DEVIL; cond_bits = COND_MNO; },
       "協力（自玉）系、最善系以外で、非王手は未サポート"},
      {"非王手 in a retro", [] { rule_kind = RK_RETRO | RK_HELP; cond_bits = COND_MNO; },
       "協力（自玉）系、最善系以外で、非王手は未サポート"},
      {"煙 in a help repetition", [] { rule_kind = RK_HELP_REP; length = 4; cond_bits = COND_2P; },
       "協力（自玉）系、最善系以外で、煙は未サポート"},
      {"煙 in a retro", [] { rule_kind = RK_RETRO | RK_HELP; cond_bits = COND_2P; },
       "協力（自玉）系、最善系以外で、煙は未サポート"},
  };
  for (const refusal_case& c : cases) {
    // The previous row left its conditions, slots and changed hands in the globals, and without
    // this reset they could trigger a different refusal.
    reset_all();
    c.arrange();
    outcome o = run_read();
    // Expectations that do not stop the test let the remaining rows run, and the row name tells
    // which one failed.
    EXPECT_EQ(o.rc, -1) << c.name;
    EXPECT_EQ(o.err, error_line(c.message)) << c.name;
  }
}

// Combinations that the rule machinery cannot serve together are refused after every
// other check of the reading.
TEST_F(Validate, UnservedCombinationsAreRefused) {
  // Lortap with Isardam shares the Patrol wording. The last row breaks two rules at once, 煙 in a
  // series and 駒全マネ禁 with Patrol, and expects the first message alone, which pins the order of the
  // checks.
  static const refusal_case cases[] = {
      {"Patrol + Isardam", [] { cond_bits = COND_PT | COND_IS; }, "Patrol系／Isardam系：組合せ未サポート"},
      {"Patrol + Isardam type B", [] { cond_bits = COND_PT | COND_IB; }, "Patrol系／Isardam系：組合せ未サポート"},
      {"天竺 + Madrasi", [] { cond_bits = COND_TJ | COND_MD; }, "天竺／マドラシ系・Isardam系：組合せ未サポート"},
      {"天竺 + K-Madrasi", [] { cond_bits = COND_TJ | COND_KM; }, "天竺／マドラシ系・Isardam系：組合せ未サポート"},
      {"天竺 + Isardam-K", [] { cond_bits = COND_TJ | COND_IK; }, "天竺／マドラシ系・Isardam系：組合せ未サポート"},
      {"Lortap + Isardam", [] { cond_bits = COND_LT | COND_IS; }, "Patrol系／Isardam系：組合せ未サポート"},
      {"駒全マネ禁 + Patrol", [] { cond_bits = COND_MK | COND_PT; },
       "駒全マネ禁・駒全マネ取禁／Patrol・マドラシ系・Isardam系・天竺：組合せ未サポート"},
      {"駒全マネ取禁 + Madrasi", [] { cond_bits = COND_MNC | COND_MD; },
       "駒全マネ禁・駒全マネ取禁／Patrol・マドラシ系・Isardam系・天竺：組合せ未サポート"},
      {"駒全マネ禁 + Isardam", [] { cond_bits = COND_MK | COND_IS; },
       "駒全マネ禁・駒全マネ取禁／Patrol・マドラシ系・Isardam系・天竺：組合せ未サポート"},
      {"駒全マネ取禁 + 天竺", [] { cond_bits = COND_MNC | COND_TJ; },
       "駒全マネ禁・駒全マネ取禁／Patrol・マドラシ系・Isardam系・天竺：組合せ未サポート"},
      {"駒全マネ禁 + Orphan", [] { cond_bits = COND_MK; slot(1, "OR"); }, "駒全マネ禁・駒全マネ取禁：Orphan未サポート"},
      {"駒全マネ取禁 + Orphan", [] { cond_bits = COND_MNC; slot(1, "OR"); }, "駒全マネ禁・駒全マネ取禁：Orphan未サポート"},
      // the checks of the reading come first
      {"煙 in a series with 駒全マネ禁 + Patrol", [] { rule_kind = RK_SER; cond_bits = COND_2P | COND_MK | COND_PT; },
       "協力（自玉）系、最善系以外で、煙は未サポート"},
  };
  for (const refusal_case& c : cases) {
    reset_all();
    c.arrange();
    outcome o = run_read();
    EXPECT_EQ(o.rc, -1) << c.name;
    EXPECT_EQ(o.err, error_line(c.message)) << c.name;
  }
  // Each family alone stays accepted.
  for (std::uint64_t c : {COND_PT, COND_LT, COND_IS, COND_TJ, COND_MD, COND_MK, COND_MNC}) {
    reset_all();
    cond_bits = c;
    outcome o = run_read();
    // These rows have no name, so the condition mask is printed in hex to identify a failure.
    EXPECT_EQ(o.rc, 0) << std::hex << c << o.err;
  }
}

TEST_F(Validate, ProblemsWithoutDefenderRoyal) {
  struct accepted_case {
    std::uint32_t kind;
    std::uint64_t cond;
    std::uint16_t len;
    // Expected return code; the table holds refused rows with -1 as well as accepted ones.
    int rc;
  };
  // Neighbouring cases differ in one respect to show what decides: RK_HELP_SELF without conditions
  // passes at length 1 but not at 3, RK_HELP passes with COND_RP but not with COND_NMO, and
  // COND_RP does not help RK_DIRECT.
  static const accepted_case cases[] = {
      {RK_HELP_STALE, COND_NMO, 4, 0},  {RK_HELP_SELF_STALE, COND_MNO, 3, 0}, {RK_HELP_REP, COND_NMO, 4, 0},
      {RK_HELP_REP_YO, COND_MNO, 4, 0}, {RK_HELP, COND_RP, 3, 0},            {RK_HELP_STALE, COND_RP, 3, 0},
      {RK_HELP_SELF, 0, 1, 0},          {RK_HELP_SELF_STALE, 0, 1, 0},       {RK_HELP_SELF, 0, 3, -1},
      {RK_HELP, COND_NMO, 3, -1},       {RK_DIRECT, COND_RP, 3, -1},         {RK_HELP_STALE, 0, 3, -1},
  };
  for (const accepted_case& c : cases) {
    reset_all();
    // The king placed by reset_all is recorded twice, on the board and as yo_king, so both records
    // have to go.
    problem.board[sq(5, 1)] = 0;
    problem.yo_king = NOP;
    rule_kind = c.kind;
    cond_bits = c.cond;
    length = c.len;
    outcome o = run_read();
    EXPECT_EQ(o.rc, c.rc) << std::hex << c.kind << " " << c.cond << " " << c.len << o.err;
  }
}

TEST_F(Validate, PieceSetAndClampWithExplicitDefenderHand) {
  pawns_on_board(19);
  // The same 19 pawns are refused with the default hand. Marking the hand as given makes the
  // reading accept the set as it stands and raise the hand from -1 to 0.
  yo_hand_given = 0xff;
  outcome o = run_read();
  ASSERT_EQ(o.rc, 0) << o.err;
  EXPECT_EQ(problem.yo_hand[PC_FU], 0);
  EXPECT_EQ(pc_census[PC_FU], 19);
  // The template's defender hand ends up holding the full count of the kind, wherever its men
  // stand in the problem.
  EXPECT_EQ(root_template.yo_hand[PC_FU], 19);

  // A fairy kind placed beyond its set is clamped even with the default hand.
  reset_all();
  slot(1, "KN");
  ASSERT_EQ(problem.yo_hand[PC_F1], -1);
  ASSERT_EQ(run_read().rc, 0);
  EXPECT_EQ(problem.yo_hand[PC_F1], 0);
}

TEST_F(Validate, KindsFoundNowhereLeavePlay) {
  // An empty defender hand given explicitly: no 飛車 anywhere, a 角行 in the attacker's hand.
  std::memset(problem.yo_hand, 0, sizeof problem.yo_hand);
  yo_hand_given = 0xff;
  problem.hi_hand[PC_KA] = 1;
  // The hand was cleared just before, so this leaves yo_hand[PC_KY] at -1. The kind must still
  // count as present, because its one man is on the board.
  place(1, 1, PC_KY, B_YO);
  ASSERT_EQ(run_read().rc, 0);
  // Looks the code up among the first HAND_CODES bytes of hand_pcs. A kind that leaves play must
  // vanish from this list as well as lose its defined attribute.
  auto listed = [](int pc) { return std::memchr(hand_pcs, pc, HAND_CODES) != nullptr; };
  EXPECT_FALSE(attr(PC_HI) & B_PA_DEFINED);
  EXPECT_FALSE(listed(PC_HI));
  EXPECT_FALSE(attr(PC_FU) & B_PA_DEFINED);
  EXPECT_TRUE(attr(PC_KA) & B_PA_DEFINED);
  EXPECT_TRUE(attr(PC_KY) & B_PA_DEFINED);
  EXPECT_TRUE(listed(PC_KA));
  EXPECT_TRUE(listed(PC_KY));

  // The editor keeps every kind.
  reset_all();
  // Set after reset_all, which would put RS_SOLVE back.
  run_state = RS_EDITOR;
  std::memset(problem.yo_hand, 0, sizeof problem.yo_hand);
  yo_hand_given = 0xff;
  ASSERT_EQ(run_read().rc, 0);
  EXPECT_TRUE(attr(PC_HI) & B_PA_DEFINED);
}

TEST_F(Validate, ImitatorNotPlacedLeavesPlay) {
  define_slot(1, "IM");
  // Shows that defining the slot assigned the role, so the 0xff seen after the reading is the
  // reading's own doing.
  ASSERT_EQ(role_pc.imitator_pc, PC_F1);
  ASSERT_EQ(run_read().rc, 0);
  EXPECT_EQ(role_pc.imitator_pc, 0xff);
  EXPECT_FALSE(attr(PC_F1) & B_PA_DEFINED);
  EXPECT_FALSE(cond_bits & COND_VERIFY_CHECK);

  reset_all();
  define_slot(1, "IM");
  // No man goes on the board; the square alone counts as placing it. The reading then turns on
  // COND_VERIFY_CHECK and counts one man of the kind, on the defender's side.
  problem.imitator = static_cast<std::uint8_t>(sq(5, 5));
  ASSERT_EQ(run_read().rc, 0);
  EXPECT_EQ(role_pc.imitator_pc, PC_F1);
  EXPECT_TRUE(cond_bits & COND_VERIFY_CHECK);
  EXPECT_EQ(pc_census[PC_F1], 1);
  EXPECT_EQ(yo_census[PC_F1], 1);
}

// The Imitator follows the men whose paths it can copy; it is refused with the others.
TEST_F(Validate, AnImitatorWithEachMovement) {
  const struct {
    const char* type;
    bool served;
  } rows[] = {
      {"KN", true}, {"NR", true}, {"SH", true}, {"RS", true}, {"GH", true}, {"HA", true}, {"SP", true},
      {"EA", true}, {"MS", true}, {"CSS", true}, {"MA", false}, {"MO", false}, {"RL", false}, {"LI", false},
      {"RO", false}, {"DL", false}, {"PA", false}, {"SI", false}, {"EH", false}, {"NE", false},
  };
  for (const auto& r : rows) {
    reset_all();
    define_slot(1, "IM");
    problem.imitator = static_cast<std::uint8_t>(sq(5, 5));
    slot(2, r.type);
    outcome o = run_read();
    EXPECT_EQ(o.rc, r.served ? 0 : -1) << r.type << o.err;
    if (!r.served) {
      // The text is compared for refused types alone; for a served type just the return code
      // decides, and any output is shown on failure.
      EXPECT_EQ(o.err, error_line("Imitator：ホッパ系駒同時指定不可")) << r.type;
    }
  }
}

TEST_F(Validate, RoyalCounts) {
  // F1 moves as 酔象 and promotes to 太子, a royal type.
  define_slot(1, "SZ");
  // Has to run before the next assertion, which relies on PC_P1 having received its royal
  // attribute.
  ASSERT_EQ(check_fairy_promotions(), 0);
  ASSERT_TRUE(attr(PC_P1) & B_PA_ROYAL);
  place(2, 2, PC_F1, B_YO);
  problem.hi_hand[PC_F1] = 2;
  ASSERT_EQ(run_read().rc, 0);
  // The king is the one royal man on the board, while the total of 2 adds the man on 22 that can
  // promote to a royal. The attacker has none on the board but 2 in hand, so the totals differ
  // from the board counts on both sides.
  EXPECT_EQ(yo_royal_on_board, 1);
  EXPECT_EQ(yo_royal_count, 2);
  EXPECT_EQ(hi_royal_on_board, 0);
  EXPECT_EQ(hi_royal_count, 2);
  EXPECT_TRUE(cond_bits & COND_MULTI_ROYAL);

  // Under 複玉 the promotable ones are not counted; royal droppable slots in hand are.
  reset_all();
  cond_bits = COND_MGY;
  define_slot(1, "KN@@RH");
  ASSERT_EQ(attr(PC_F1) & (B_PA_ROYAL | B_PA_HAND), B_PA_ROYAL | B_PA_HAND);
  place(5, 9, PC_F1, B_HI | B_YO);  // a neutral royal man counts for both sides
  // Assigned after place, which took one man from this hand; setting it earlier would leave 1.
  problem.yo_hand[PC_F1] = 2;
  problem.hi_hand[PC_F1] = 1;
  // Board men only: the neutral man gives each side one, and the king on 51 makes the defender's
  // count 2.
  count_royal_pieces(&problem);
  EXPECT_EQ(hi_royal_count, 1);
  EXPECT_EQ(yo_royal_count, 2);
  // Adds the droppable royals in hand to the totals and leaves the board counts alone: 1 + 1 = 2
  // for the attacker and 2 + 2 = 4 for the defender.
  count_royal_pieces_with_hands(&problem);
  EXPECT_EQ(hi_royal_on_board, 1);
  EXPECT_EQ(yo_royal_on_board, 2);
  EXPECT_EQ(hi_royal_count, 2);
  EXPECT_EQ(yo_royal_count, 4);
  ASSERT_EQ(run_read().rc, 0);
  EXPECT_FALSE(cond_bits & COND_MULTI_ROYAL);
}

TEST_F(Validate, NoCheckConditionNoticeInDirectmates) {
  rule_kind = RK_SELF;
  cond_bits = COND_NMO;
  outcome o = run_read();
  // The notice is no refusal: the reading succeeds, writes to stderr and sets opt_nsam itself. The
  // second half shows the same condition in a help mate doing neither.
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(o.err,
            "★最善系の非王手可条件のとき余詰検索がうまく動かないので、★\n"
            "★とりあえず自動的に余詰検索を除外しています...★\n\n");
  EXPECT_EQ(opt_nsam, 0xff);

  reset_all();
  cond_bits = COND_NMO;
  EXPECT_EQ(run_read().err, "");
  EXPECT_EQ(opt_nsam, 0);
}

TEST_F(Validate, Census) {
  place(2, 3, PC_FU, B_HI);
  place(3, 3, PC_FU, B_YO);
  place(2, 4, PC_TO, B_HI);  // a promoted man counts under its kind
  place(7, 5, PC_FU, B_HI | B_YO);  // a neutral man counts as the defender's
  // Written straight to the board because an obstacle belongs to no hand and must not appear in
  // the census.
  problem.board[sq(8, 8)] = PC_ROCK;
  problem.hi_hand[PC_FU] = 2;
  // Pays for the two pawns given to the attacker's hand, keeping the set at 18. The four placed
  // pawns took 4 already, so 18 - 4 - 2 leaves 12. The attacker then has 2 on the board and 2 in
  // hand, the defender 2 on the board and 12 in hand.
  problem.yo_hand[PC_FU] -= 2;
  ASSERT_EQ(run_read().rc, 0);
  EXPECT_EQ(pc_census[PC_FU], 18);
  EXPECT_EQ(hi_census[PC_FU], 4);
  EXPECT_EQ(yo_census[PC_FU], 14);
  EXPECT_EQ(problem.yo_hand[PC_FU], 12);
  EXPECT_EQ(root_template.yo_hand[PC_FU], 18);
  EXPECT_EQ(pc_census[PC_HI], 2);
  EXPECT_EQ(yo_census[PC_HI], 2);
  EXPECT_EQ(pc_census[PC_OU], 1);
  EXPECT_EQ(yo_census[PC_OU], 1);
  EXPECT_EQ(root_template.yo_hand[PC_OU], 0);  // the king is held by nobody
  EXPECT_EQ(pc_census[0], 0);
}

TEST_F(Validate, CensusNeverWraps) {
  yo_hand_given = 0xff;
  problem.hi_hand[PC_FU] = INT16_MAX;
  problem.yo_hand[PC_FU] = INT16_MAX;
  pawns_on_board(3);
  // Restores the maximum, since pawns_on_board has just taken three from it. The total is 32767 +
  // 32767 + 3 = 65537, which would wrap to 1 in 16 bits, so the census has to stop at 0xffff. The
  // template's hand stops at INT16_MAX.
  problem.yo_hand[PC_FU] = INT16_MAX;
  count_pieces_by_kind(&problem);
  EXPECT_EQ(pc_census[PC_FU], 0xffff);
  EXPECT_EQ(hi_census[PC_FU], INT16_MAX + 3);
  EXPECT_EQ(yo_census[PC_FU], INT16_MAX);
  EXPECT_EQ(root_template.yo_hand[PC_FU], INT16_MAX);
}

TEST_F(Validate, CensusOfChameleonForms) {
  define_slot(1, "CX");
  define_slot(2, "CX1{=KN>FE}");
  define_slot(3, "CX2{=FE>KN}");
  ASSERT_EQ(build_chameleon_cycle(), 0);
  place(4, 4, PC_C1, B_HI);
  place(4, 5, PC_C2, B_YO);
  problem.hi_hand[PC_F1] = 1;
  count_pieces_by_kind(&problem);
  // Men on the board in a later form count under the first: one attacker man on 44, one in the
  // attacker's hand and one defender man on 45 make 3, and the forms' own entries stay 0.
  EXPECT_EQ(pc_census[PC_F1], 3);
  EXPECT_EQ(hi_census[PC_F1], 2);
  EXPECT_EQ(yo_census[PC_F1], 1);
  EXPECT_EQ(pc_census[PC_C1], 0);
  EXPECT_EQ(pc_census[PC_C2], 0);
}

TEST_F(Validate, StartLength) {
  struct length_case {
    std::uint16_t len, lo, hi, start;
  };
  // Columns are the length, the range's low and high ends, and the expected start. Without a range
  // the start is the length itself, and a low end is taken as given. With a high end alone the
  // start is the smallest positive length of the same parity: 1 for 7, 2 for 8.
  static const length_case cases[] = {{7, 0, 0, 7}, {7, 3, 7, 3}, {7, 0, 7, 1}, {8, 0, 8, 2}};
  for (const length_case& c : cases) {
    reset_all();
    length = c.len;
    range_lo = c.lo;
    range_hi = c.hi;
    ASSERT_EQ(run_read().rc, 0);
    EXPECT_EQ(decl_length, c.start) << c.len << " " << c.lo << " " << c.hi;
  }
}

// The checks of the position after the condition adjustments.
struct position_case {
  const char* name;
  void (*arrange)();
  const char* message;  // null: accepted
};

TEST_F(Validate, PositionChecks) {
  // Rows write the board directly and leave the hands out of step, which the position check does
  // not mind.
  static const position_case cases[] = {
      {"attacker pawn on rank 1", [] { problem.board[sq(3, 1)] = PC_FU | B_HI; }, "行き処のない駒"},
      {"defender pawn on rank 1", [] { problem.board[sq(3, 1)] = PC_FU | B_YO; }, nullptr},
      {"attacker knight on rank 2", [] { problem.board[sq(3, 2)] = PC_KE | B_HI; }, "行き処のない駒"},
      {"defender knight on rank 8", [] { problem.board[sq(3, 8)] = PC_KE | B_YO; }, "行き処のない駒"},
      {"neutral pawn on rank 1", [] { problem.board[sq(3, 1)] = PC_FU | B_HI | B_YO; }, nullptr},
      {"two defender pawns on a file",
       [] {
         problem.board[sq(3, 3)] = PC_FU | B_YO;
         problem.board[sq(3, 7)] = PC_FU | B_YO;
       },
       "二歩"},
      {"pawns of both sides on a file",
       [] {
         problem.board[sq(3, 3)] = PC_FU | B_YO;
         problem.board[sq(3, 7)] = PC_FU | B_HI;
       },
       nullptr},
      {"a neutral pawn shares both sides",
       [] {
         // The neutral pawn counts for either side, so with the attacker's pawn on 37 the attacker
         // has two on the file.
         problem.board[sq(3, 3)] = PC_FU | B_YO | B_HI;
         problem.board[sq(3, 7)] = PC_FU | B_HI;
       },
       "二歩"},
      {"pawn and promoted pawn",
       [] {
         problem.board[sq(3, 3)] = PC_TO | B_YO;
         problem.board[sq(3, 7)] = PC_FU | B_YO;
       },
       nullptr},
      {"a fairy slot copied from 歩兵 has 歩兵's base",
       [] {
         // The copy has its own code but shares the base of 歩兵, so the two men count as pawns on
         // one file although their codes differ.
         define_slot(1, "FU/FX:甲");
         problem.board[sq(3, 3)] = PC_F1 | B_YO;
         problem.board[sq(3, 7)] = PC_FU | B_YO;
       },
       "二歩"},
      {"two swallows on a file",
       [] {
         define_slot(1, "TTB");
         problem.board[sq(3, 3)] = PC_F1 | B_YO;
         problem.board[sq(3, 7)] = PC_F1 | B_YO;
       },
       nullptr},
      {"three swallows on a file",
       [] {
         // Two swallows of one side may share a file, and the third is what breaks the rule.
         define_slot(1, "TTB");
         for (int r : {3, 5, 7}) problem.board[sq(3, r)] = PC_F1 | B_HI;
       },
       "三燕"},
      {"three swallows of two sides",
       [] {
         // One for the defender and two for the attacker: the limit applies per side, not to the
         // file's total of three.
         define_slot(1, "TTB");
         problem.board[sq(3, 3)] = PC_F1 | B_YO;
         problem.board[sq(3, 5)] = PC_F1 | B_HI;
         problem.board[sq(3, 7)] = PC_F1 | B_HI;
       },
       nullptr},
      {"dead men come before 二歩",
       [] {
         // Both faults are on the board, the dead pawn on 31 and the pair on file 4, yet one
         // message is expected.
         problem.board[sq(3, 1)] = PC_FU | B_HI;
         problem.board[sq(4, 3)] = PC_FU | B_YO;
         problem.board[sq(4, 7)] = PC_FU | B_YO;
       },
       "行き処のない駒"},
  };
  for (const position_case& c : cases) {
    reset_all();
    c.arrange();
    outcome o = run_position();
    EXPECT_EQ(o.rc, c.message ? -1 : 0) << c.name;
    // A null message stands for silence as well as acceptance; error_line is evaluated only for
    // rows that have a text.
    EXPECT_EQ(o.err, c.message ? error_line(c.message) : "") << c.name;
  }
}

TEST_F(Validate, PawnDropCodes) {
  EXPECT_EQ(run_position().rc, 0);
  EXPECT_EQ(pawn_drop_pc[0], PC_FU);
  // An entry of 0xff is unused; the ordinary pawn alone fills the first one.
  EXPECT_EQ(pawn_drop_pc[1], 0xff);

  reset_all();
  cond_bits = COND_F;
  define_slot(2, "BPM");
  ASSERT_EQ(run_position().rc, 0);
  EXPECT_EQ(pawn_drop_pc[0], PC_FU);
  EXPECT_EQ(pawn_drop_pc[1], PC_F2);

  reset_all();
  cond_bits = COND_SF;
  // Changes the live piece table, so the result depends on the attribute of 歩兵 and not on its
  // code. The following reset_all restores it, and the next case relies on that.
  PIECE(PC_FU).attr &= ~static_cast<std::int32_t>(B_PA_NO_DROP_MATE);
  ASSERT_EQ(run_position().rc, 0);
  EXPECT_EQ(pawn_drop_pc[0], 0xff);
  EXPECT_EQ(pawn_drop_pc[1], 0xff);

  reset_all();
  cond_bits = COND_F;
  define_slot(2, "BPM");
  // Together with 歩兵 and slot 2 this makes three kinds, one more than pawn_drop_pc has entries for
  // in these cases.
  define_slot(5, "BPM/BQ:乙");
  outcome o = run_position();
  EXPECT_EQ(o.rc, -1);
  EXPECT_EQ(o.err, error_line("打歩詰対象駒３種以上"));

  // 打歩可 lifts the rule from every piece, the prototype included.
  reset_all();
  cond_bits = COND_AF;
  define_slot(2, "BPM");
  ASSERT_EQ(run_position().rc, 0);
  EXPECT_FALSE(attr(PC_FU) & B_PA_NO_DROP_MATE);
  EXPECT_FALSE(attr(PC_F2) & B_PA_NO_DROP_MATE);
}

}  // namespace
}  // namespace tovu

namespace tovu {
namespace {

TEST(OptionAdjustments, HintsKeptOnlyWhereTheKindAllowsThem) {
  struct row {
    std::uint32_t kind;
    std::uint64_t cond;
    // HINT_HPC survives in each row except the Patrol one, and for RK_DIRECT it is the only hint
    // left.
    std::uint32_t kept;  // of all hints set before
  } rows[] = {
      {RK_HELP_SELF_STALE, 0,
       HINT_HPPA | HINT_HMPC | HINT_HMPC2 | HINT_HPC | HINT_YMSPA | HINT_YCPA | HINT_YWCPA},
      {RK_HELP_SELF_STALE, COND_PT, HINT_HPPA | HINT_YMSPA | HINT_YCPA | HINT_YWCPA},  // no move counts under Patrol
      {RK_HELP_SELF, 0, HINT_HRPA | HINT_HPC},
      {RK_HELP, COND_HS, HINT_HHPC | HINT_YHPC | HINT_HPC},
      {RK_HELP_REP, 0, HINT_DSQC | HINT_HPC},
      {RK_SER_STALE, 0, HINT_NSMT | HINT_HCPA | HINT_YMPC2 | HINT_HPC},
      {RK_YO_SER_RETRO | RK_HELP_STALE, 0, HINT_YCPA | HINT_NSMT | HINT_HPC},
      {RK_DIRECT, 0, HINT_HPC},
  };
  for (const auto& r : rows) {
    reset_problem_state();
    rule_kind = r.kind;
    cond_bits = r.cond;
    // Sets the top 14 bits, 18 to 31, so the expected value shows exactly which hints the
    // adjustment leaves standing.
    hints = 0xfffc0000u;
    adjust_options_for_problem();
    EXPECT_EQ(hints, r.kept) << std::hex << r.kind << " " << r.cond;
  }
  // No fixture cleans up here, so the rule kind, condition and hints of the last row are cleared
  // by hand.
  reset_problem_state();
}

TEST(OptionAdjustments, ImitatorFastPathAndRetroValues) {
  reset_problem_state();
  rule_kind = RK_HELP;
  // Nonzero values set on purpose: the adjustment must clear both for a plain help mate, and zeros
  // would prove nothing.
  opt_xo = 0xff;
  opt_xp = 3;
  adjust_options_for_problem();
  EXPECT_EQ(opt_xo, 0);
  EXPECT_EQ(opt_xp, 0);
  EXPECT_EQ(imitator_fast, 0u);
  // The string has to outlive the parse, because e_option_text points into its buffer; the pointer
  // is dropped again once the parse is done.
  std::string text = "F1=IM";
  e_option_text = text.c_str();
  ASSERT_EQ(parse_e_option(text.c_str(), 0), 0);
  e_option_text = nullptr;
  adjust_options_for_problem();
  // The top bit appears once an Imitator slot is defined and no condition is set. Adding COND_CR
  // and adjusting again clears it, so the value is worked out afresh on each call.
  EXPECT_EQ(imitator_fast, 0x80000000u);
  cond_bits = COND_CR;  // a condition outside the simple set
  adjust_options_for_problem();
  EXPECT_EQ(imitator_fast, 0u);
  reset_problem_state();
}

}  // namespace
}  // namespace tovu
