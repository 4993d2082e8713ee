// Make-moves, plain landings, the Chameleon change and the king-capture tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/position.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/file_rule.h"
#include "moves/handlers.h"
#include "moves/make_move.h"
#include "moves/rule_hooks.h"
#include "pieces/fairy_def.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"
#include "run/rule.h"

using namespace tovu;

namespace {

// Exercises the making of one move from a parent position into a child, for attacker (hi) and
// defender (yo), in test and search forms, and then the king-capture checks and Take&Make
// continuation testers. A case builds a parent from a list of men, builds a move, calls one
// function and compares the return value, the child and the fields written back into the move. The
// functions also read global state: the condition word, the hook table `slot` and the piece
// definitions. The fixture therefore sets these before each test and puts them back after it.
// Pieces and conditions must be set before the call that depends on them.
constexpr std::uint8_t NEUTRAL = B_HI | B_YO;

// `byte` is the whole board byte, owner bits together with the piece kind, so a neutral man
// carries both owner bits. Pits, rocks and pyramids are passed without owner bits, and 0 stands
// for an empty square in lists of expected squares.
struct man {
  int file, rank;
  int byte;
};

int sq(int file, int rank) { return make_square(file, rank); }

// Empty hands and the given men; the parent of every case.
phase position_with(const std::vector<man>& men) {
  phase p{};
  // The template supplies each field that is not cleared below, such as the effect table and the
  // keys. Only the board and the two hands are rebuilt; `eff_kind` is not brought into line with
  // the men placed here. If two men share a square, the later one in the list wins.
  std::memcpy(&p, &root_template, sizeof p);
  std::memset(p.board, 0, sizeof p.board);
  std::memset(p.hi_hand, 0, sizeof p.hi_hand);
  std::memset(p.yo_hand, 0, sizeof p.yo_hand);
  for (const man& m : men) p.board[sq(m.file, m.rank)] = static_cast<std::uint8_t>(m.byte);
  return p;
}

move candidate(int pc, int from, int to, int flags = 0) {
  move m = no_move_template;
  m.pc = static_cast<std::uint8_t>(pc);
  // An ordinary move has the same `pc` and `kind`. The Take&Make tests overwrite `kind`
  // afterwards, so that the man on the board keeps its identity while it borrows another man's
  // movement. A drop is a candidate whose `from` is NOP, and a null move has `from` equal to `to`.
  m.kind = m.pc;
  m.from = static_cast<std::uint8_t>(from);
  m.to = static_cast<std::uint8_t>(to);
  m.flags = static_cast<std::uint8_t>(flags);
  return m;
}

// A child full of garbage, so that a field the make-move leaves alone shows.
phase garbage_child() {
  phase c;
  std::memset(&c, 0xa5, sizeof c);
  return c;
}

// Test-only check-state scan and landing, steered by the tests.
int scan_result = 0;
// Counting the calls lets a test prove that the scan was not consulted at all, which a return
// value alone could not show.
int scan_calls = 0;
int scripted_scan(phase*) {
  ++scan_calls;
  return scan_result;
}
// Refuses the plain try and reports the alternative; makes the move when it is asked for.
int alt_only_landing(phase* parent, move* m, phase* child) {
  if (!(m->flags2 & MV2_ALT)) {
    // The refusal leaves its message in the caller's move: the flag is set and -1 returned. A
    // caller has to notice the flag and call again with it still set to reach the real landing
    // below, so one that gives up after the first -1 reports a failure.
    m->flags2 |= MV2_ALT;
    return -1;
  }
  return hi_land_plain(parent, m, child);
}
// Unlike the landing above, this one never sets MV2_ALT, so it offers the caller no alternative to
// retry.
int never_landing(phase*, move*, phase*) { return -1; }

}  // namespace

class MakeMoves : public ::testing::Test {
 protected:
  rule_hooks saved_slots;
  void SetUp() override {
    // The whole hook table is copied, so a test may replace any slot, as the landing and file-test
    // cases do, without restoring it itself.
    saved_slots = slot;
    run_state = RS_SOLVE;
    reset_piece_state();
    reset_rule_state();
    with_conditions(0);
    // A nonzero answer here means that the mover is subject to the file and dead-square tests. The
    // refused rows for a second pawn on a file and for a pawn on the last rank count on it;
    // DestinationFileTests swaps in other answers.
    slot.needs_file_test = hook_return1;
    slot.hi_land_test = hi_land_plain;
    slot.yo_land_test = yo_land_plain;
    slot.hi_land = hi_land_plain_search;
    slot.yo_land = yo_land_plain_search;
    slot.hi_make_move_test = hi_make_move_test;
    slot.yo_make_move_test = yo_make_move_test;
    slot.hi_make_move = hi_make_move;
    slot.yo_make_move = yo_make_move;
    slot.scan_check_state = scripted_scan;
    scan_result = scan_calls = 0;
  }
  void TearDown() override {
    slot = saved_slots;
    reset_piece_state();
    reset_rule_state();
    // The word is cleared before `init_make_moves` runs, because the start flags in `pf_init` are
    // derived from it. In the other order the flags of the last test's conditions would carry over
    // into later tests.
    cond_bits = 0;
    init_make_moves();
  }
  static void with_conditions(std::uint64_t c) {
    // Both steps belong together: the landings read `cond_bits` directly, while `pf_init` changes
    // only when `init_make_moves` runs. Writing the word alone leaves the two out of step, which
    // CaptureBansFollowTheConditionWord does on purpose.
    cond_bits = c;
    init_make_moves();
  }
  static void define(const char* text) {
    // Text starting with "CX=" describes Chameleon forms; anything else is read as a fairy piece
    // whose slot number is the single digit after the first letter, so "F1=NFU" gives '1' - '0' =
    // 1. A slot number of two digits would be cut to its first.
    int rc = std::strncmp(text, "CX=", 3) == 0 ? define_chameleons(text, text)
                                               : define_fairy_piece(text, text, text[1] - '0');
    // A fatal assertion leaves only the function it stands in. After a failed definition the
    // calling test still runs on, so later failures in that test may merely follow from this one.
    ASSERT_EQ(rc, 0) << text;
  }
};

// The two forms differ in more than speed: under COND_NC or COND_HNC a banned capture returns -1
// from the search form but stands in the test form, whereas COND_ANC makes the test form refuse as
// well.
enum maker { TEST, SEARCH };

// One move made into a child: what is refused, what lands where, what goes to hand.
TEST_F(MakeMoves, MovesCapturesAndBans) {
  define("F1=NFU");  // neutral pawn
  struct row {
    const char* what;
    std::uint64_t cond;
    std::vector<man> men;
    int side;
    maker how;
    move m;
    // Refused rows expect -1, and the loop stops there for them. Their empty lists and zero
    // capture fields are fillers that are never compared.
    int rc;
    std::vector<man> after;                  // bytes of the child (0 = empty)
    std::vector<std::pair<int, int>> hand;   // counts of the mover's hand
    // These hold the kind as it stood on the board, not as it goes to hand: taking a と gives `cap`
    // PC_TO while the hand gains a PC_FU. `cap2` belongs to the second square `sq2`. 0xff means
    // that nothing was captured there, which also covers a man of the mover's own side that is
    // merely removed.
    int cap, cap2;
  } rows[] = {
      {"silver takes a gold", 0, {{5, 5, B_HI | PC_GI}, {5, 4, B_YO | PC_KI}}, 0, SEARCH,
       candidate(PC_GI, sq(5, 5), sq(5, 4)), 0, {{5, 5, 0}, {5, 4, B_HI | PC_GI}}, {{PC_KI, 1}}, PC_KI, 0xff},
      {"pawn promotes", 0, {{2, 4, B_HI | PC_FU}}, 0, TEST, candidate(PC_FU, sq(2, 4), sq(2, 3), MV_PROMOTE), 0,
       {{2, 4, 0}, {2, 3, B_HI | PC_TO}}, {}, 0xff, 0xff},
      {"a captured と金 is a pawn in hand", 0, {{5, 5, B_HI | PC_KI}, {5, 4, B_YO | PC_TO}}, 0, SEARCH,
       candidate(PC_KI, sq(5, 5), sq(5, 4)), 0, {{5, 4, B_HI | PC_KI}}, {{PC_FU, 1}}, PC_TO, 0xff},
      {"defender takes a dragon", 0, {{5, 5, B_YO | PC_KI}, {5, 6, B_HI | PC_RY}}, 1, SEARCH,
       candidate(PC_KI, sq(5, 5), sq(5, 6)), 0, {{5, 6, B_YO | PC_KI}}, {{PC_HI, 1}}, PC_RY, 0xff},
      {"own man on the second square is only removed", 0,
       {{5, 5, B_HI | PC_GI}, {5, 4, B_HI | PC_FU}, {5, 3, B_YO | PC_KI}}, 0, SEARCH,
       [] { move m = candidate(PC_GI, sq(5, 5), sq(5, 3)); m.sq2 = static_cast<std::uint8_t>(sq(5, 4)); return m; }(), 0,
       {{5, 4, 0}, {5, 3, B_HI | PC_GI}}, {{PC_FU, 0}, {PC_KI, 1}}, PC_KI, 0xff},
      {"double capture", 0, {{5, 5, B_HI | PC_GI}, {5, 4, B_YO | PC_FU}, {5, 3, B_YO | PC_KI}}, 0, SEARCH,
       [] { move m = candidate(PC_GI, sq(5, 5), sq(5, 3)); m.sq2 = static_cast<std::uint8_t>(sq(5, 4)); return m; }(), 0,
       {{5, 4, 0}, {5, 3, B_HI | PC_GI}}, {{PC_FU, 1}, {PC_KI, 1}}, PC_KI, PC_FU},
      {"both sides capture a neutral man", 0, {{5, 5, B_YO | PC_KI}, {5, 6, NEUTRAL | PC_F1}}, 1, SEARCH,
       candidate(PC_KI, sq(5, 5), sq(5, 6)), 0, {{5, 6, B_YO | PC_KI}}, {}, PC_F1, 0xff},
      {"null move changes nothing", 0, {{5, 5, B_HI | PC_KI}, {5, 4, B_YO | PC_FU}}, 0, SEARCH,
       candidate(PC_KI, sq(5, 5), sq(5, 5)), 0, {{5, 5, B_HI | PC_KI}, {5, 4, B_YO | PC_FU}}, {}, 0xff, 0xff},
      {"null move promotes", 0, {{5, 3, B_HI | PC_GI}}, 0, TEST, candidate(PC_GI, sq(5, 3), sq(5, 3), MV_PROMOTE), 0,
       {{5, 3, B_HI | PC_NG}}, {}, 0xff, 0xff},
      {"neutral drop", 0, {}, 0, SEARCH, candidate(PC_F1, NOP, sq(5, 5)), 0, {{5, 5, NEUTRAL | PC_F1}},
       {{PC_F1, -1}}, 0xff, 0xff},
      {"drop", 0, {}, 1, TEST, candidate(PC_KI, NOP, sq(5, 5)), 0, {{5, 5, B_YO | PC_KI}}, {{PC_KI, -1}}, 0xff, 0xff},
      {"二歩 drop", 0, {{5, 7, B_HI | PC_FU}}, 0, SEARCH, candidate(PC_FU, NOP, sq(5, 5)), -1, {}, {}, 0, 0},
      {"pawn drop on the last rank", 0, {}, 0, TEST, candidate(PC_FU, NOP, sq(5, 1)), -1, {}, {}, 0, 0},
      {"pawn move to the last rank", 0, {{5, 2, B_HI | PC_FU}}, 0, SEARCH, candidate(PC_FU, sq(5, 2), sq(5, 1)), -1,
       {}, {}, 0, 0},
      {"pawn takes a neutral pawn straight ahead", 0, {{5, 5, B_HI | PC_FU}, {5, 4, NEUTRAL | PC_F1}}, 0, SEARCH,
       candidate(PC_FU, sq(5, 5), sq(5, 4)), 0, {{5, 4, B_HI | PC_FU}}, {{PC_F1, 1}}, PC_F1, 0xff},
      // capture bans
      {"取禁: the search refuses an attacker capture", COND_NC, {{5, 5, B_HI | PC_KI}, {5, 4, B_YO | PC_FU}}, 0,
       SEARCH, candidate(PC_KI, sq(5, 5), sq(5, 4)), -1, {}, {}, 0, 0},
      {"取禁: and a defender capture", COND_NC, {{5, 5, B_YO | PC_KI}, {5, 6, B_HI | PC_FU}}, 1, SEARCH,
       candidate(PC_KI, sq(5, 5), sq(5, 6)), -1, {}, {}, 0, 0},
      {"取禁: the test landing lets it stand", COND_NC, {{5, 5, B_YO | PC_KI}, {5, 6, B_HI | PC_FU}}, 1, TEST,
       candidate(PC_KI, sq(5, 5), sq(5, 6)), 0, {{5, 6, B_YO | PC_KI}}, {{PC_FU, 1}}, PC_FU, 0xff},
      {"攻方取禁: the attacker may not capture", COND_HNC, {{5, 5, B_HI | PC_KI}, {5, 4, B_YO | PC_FU}}, 0, SEARCH,
       candidate(PC_KI, sq(5, 5), sq(5, 4)), -1, {}, {}, 0, 0},
      {"攻方取禁: the defender may", COND_HNC, {{5, 5, B_YO | PC_KI}, {5, 6, B_HI | PC_FU}}, 1, SEARCH,
       candidate(PC_KI, sq(5, 5), sq(5, 6)), 0, {{5, 6, B_YO | PC_KI}}, {{PC_FU, 1}}, PC_FU, 0xff},
      {"攻方取禁: the test landing lets it stand", COND_HNC, {{5, 5, B_HI | PC_KI}, {5, 4, B_YO | PC_FU}}, 0, TEST,
       candidate(PC_KI, sq(5, 5), sq(5, 4)), 0, {{5, 4, B_HI | PC_KI}}, {{PC_FU, 1}}, PC_FU, 0xff},
      {"絶対取禁: the test landing refuses", COND_ANC, {{5, 5, B_HI | PC_KI}, {5, 4, B_YO | PC_FU}}, 0, TEST,
       candidate(PC_KI, sq(5, 5), sq(5, 4)), -1, {}, {}, 0, 0},
      {"絶対取禁: also the second capture", COND_ANC, {{5, 5, B_HI | PC_GI}, {5, 4, B_YO | PC_FU}}, 0, TEST,
       [] { move m = candidate(PC_GI, sq(5, 5), sq(5, 3)); m.sq2 = static_cast<std::uint8_t>(sq(5, 4)); return m; }(),
       -1, {}, {}, 0, 0},
      {"絶対取禁: a king capture is refused unless checks are played", COND_ANC,
       {{5, 5, B_HI | PC_KI}, {5, 4, B_YO | PC_OU}}, 0, TEST, candidate(PC_KI, sq(5, 5), sq(5, 4)), -1, {}, {}, 0, 0},
      {"絶対取禁 with verified checks: a king capture stands", COND_ANC | COND_VERIFY_CHECK,
       {{5, 5, B_HI | PC_KI}, {5, 4, B_YO | PC_OU}}, 0, TEST, candidate(PC_KI, sq(5, 5), sq(5, 4)), 0,
       {{5, 4, B_HI | PC_KI}}, {}, PC_OU, 0xff},
      {"絶対取禁 with verified checks: other captures stay refused", COND_ANC | COND_VERIFY_CHECK,
       {{5, 5, B_HI | PC_KI}, {5, 4, B_YO | PC_FU}}, 0, TEST, candidate(PC_KI, sq(5, 5), sq(5, 4)), -1, {}, {}, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The conditions are set anew for each row, so a ban from one row cannot leak into the next.
    // The definition of F1 made at the top stays in force for all rows.
    with_conditions(r.cond);
    phase parent = position_with(r.men);
    phase child = garbage_child();
    move m = r.m;
    int rc;
    if (r.side == 0) rc = r.how == SEARCH ? hi_make_move(&parent, &m, &child) : hi_make_move_test(&parent, &m, &child);
    else rc = r.how == SEARCH ? yo_make_move(&parent, &m, &child) : yo_make_move_test(&parent, &m, &child);
    ASSERT_EQ(rc, r.rc);
    if (rc != 0) continue;
    for (const man& a : r.after) EXPECT_EQ(child.board[sq(a.file, a.rank)], a.byte) << a.file << a.rank;
    // The parent's hands are empty, so the counts are the net change of this one move: a capture
    // gives 1 and a drop gives -1. The make-moves do not check that the dropped man is in hand;
    // that has to be settled before they are called.
    const std::int16_t* hand = r.side == 0 ? child.hi_hand : child.yo_hand;
    for (auto [kind, count] : r.hand) EXPECT_EQ(hand[kind], count) << "hand kind " << kind;
    EXPECT_EQ(m.cap, r.cap);
    EXPECT_EQ(m.cap2, r.cap2);
    EXPECT_EQ(m.reborn, NOP);
    // The make-move fills in the capture fields through the pointer and then stores the finished
    // move in the child, so both copies must agree byte for byte. A field written to `m` after the
    // copy would show up here.
    EXPECT_EQ(std::memcmp(&child.mv, &m, sizeof m), 0);
    EXPECT_EQ(std::memcmp(child.eff_kind, child.board, sizeof child.board), 0);
  }
}

// Everything a scan reads is written: no field of the child stays as it was.
TEST_F(MakeMoves, ChildFieldsAfterEachMakeMove) {
  phase parent = position_with({{5, 5, B_HI | PC_KI}, {5, 1, B_YO | PC_OU}});
  // The parent gets values that would be wrong in the child, so inheriting them by mistake is as
  // visible as leaving garbage. Depth must go from 6 to 7, while the flags, check state, king
  // squares, child count and effect table must not be carried over.
  parent.depth = 6;
  parent.flags = PF_SYMMETRIC | PF_ISARDAM;
  parent.check_state = CS_YO_CHECKED;
  parent.hi_king = parent.yo_king = sq(5, 1);
  parent.nchild = 12;
  std::memset(parent.effect, 0xff, sizeof parent.effect);
  for (std::uint64_t c : {std::uint64_t{0}, COND_NC}) {
    with_conditions(c);
    // The table is built inside the loop because `pf_init` changes with the conditions. The plain
    // test forms are expected to leave the flags at 0, the search and full test forms start from
    // `pf_init`, and only the attacker's versions of those add PF_HI_MOVED.
    struct {
      make_move_fn make;
      std::uint8_t flags;
    } makers[] = {
        {hi_make_move_test, 0},
        {yo_make_move_test, 0},
        {hi_make_move, static_cast<std::uint8_t>(pf_init | PF_HI_MOVED)},
        {yo_make_move, pf_init},
        {hi_make_move_test_full, static_cast<std::uint8_t>(pf_init | PF_HI_MOVED)},
        {yo_make_move_test_full, pf_init},
    };
    for (auto& mk : makers) {
      SCOPED_TRACE(handler_name(mk.make));
      phase child = garbage_child();
      move m = candidate(PC_KI, sq(5, 5), sq(5, 4));
      if (mk.make == yo_make_move_test || mk.make == yo_make_move || mk.make == yo_make_move_test_full) {
        // The same square is handed to the side whose function is about to run. The move goes to
        // the empty 5四, so the capture ban of the second round does not refuse it.
        parent.board[sq(5, 5)] = B_YO | PC_KI;
      } else {
        parent.board[sq(5, 5)] = B_HI | PC_KI;
      }
      ASSERT_EQ(mk.make(&parent, &m, &child), 0);
      EXPECT_EQ(child.depth, 7);
      EXPECT_EQ(child.flags, mk.flags);
      EXPECT_EQ(child.check_state, 0);
      EXPECT_EQ(child.hi_king, NOP);
      EXPECT_EQ(child.yo_king, NOP);
      EXPECT_EQ(child.imitator, NOP);
      EXPECT_EQ(child.nchild, 0);
      EXPECT_EQ(std::memcmp(child.effect, root_template.effect, sizeof child.effect), 0);
      // The defender's no-move test makes its candidates into an unset scratch position.
      EXPECT_EQ(std::memcmp(child.eff_kind, child.board, sizeof child.eff_kind), 0);
      EXPECT_EQ(child.mv.from, m.from);
      EXPECT_EQ(child.mv.to, m.to);
      EXPECT_EQ(child.mv.pc, m.pc);
      // Both keys are expected to equal the parent's although a gold has just changed squares. At
      // this point they do not yet describe the child's board, so code that looks a position up by
      // key cannot rely on them straight after the make-move.
      EXPECT_EQ(child.board_key, parent.board_key);
      EXPECT_EQ(child.hand_key, parent.hand_key);
    }
  }
  // The last round ran with COND_NC, and its start flags are still in force after the loop.
  EXPECT_EQ(pf_init, PF_NO_CAPTURE);
}

// The 打歩 acceptance tests lift 取禁 and 攻方取禁 in `cond_bits` around one test: the
// landings follow at once, the positions' start flags stay those of the problem.
TEST_F(MakeMoves, CaptureBansFollowTheConditionWord) {
  with_conditions(COND_NC | COND_HNC);
  phase parent = position_with({{5, 5, B_HI | PC_KI}, {5, 4, B_YO | PC_FU}});
  phase child;
  move m = candidate(PC_KI, sq(5, 5), sq(5, 4));
  EXPECT_EQ(hi_make_move(&parent, &m, &child), -1);
  // This deliberately goes round `with_conditions`: `init_make_moves` does not run, so `pf_init`
  // keeps PF_NO_CAPTURE. That is why the second capture succeeds and its child still carries the
  // flag.
  cond_bits &= ~(COND_NC | COND_HNC);
  m = candidate(PC_KI, sq(5, 5), sq(5, 4));
  ASSERT_EQ(hi_make_move(&parent, &m, &child), 0);
  EXPECT_EQ(child.flags, PF_NO_CAPTURE | PF_HI_MOVED);
}

TEST_F(MakeMoves, CountersAndRecaptureMark) {
  with_conditions(0);
  phase parent = position_with({{5, 5, B_HI | PC_KI}, {5, 4, B_YO | PC_FU}, {4, 5, B_HI | PC_GI}});
  // The last move ended on 5四, and the mark depends on that square. The gold going to 5四 gets it
  // from the search form but not from the test form, and the silver going to 4四 does not get it.
  parent.mv = candidate(PC_FU, sq(5, 3), sq(5, 4));
  phase child;
  // The counters are global and keep running through the whole program, so only differences count.
  // Up to the check below there has been one test make and two search makes.
  std::uint64_t t0 = test_makes, s0 = search_makes;
  move m = candidate(PC_KI, sq(5, 5), sq(5, 4));
  ASSERT_EQ(hi_make_move_test(&parent, &m, &child), 0);
  EXPECT_FALSE(m.flags & MV_RECAPTURE);
  ASSERT_EQ(hi_make_move(&parent, &m, &child), 0);
  EXPECT_TRUE(child.mv.flags & MV_RECAPTURE);
  m = candidate(PC_GI, sq(4, 5), sq(4, 4));
  ASSERT_EQ(hi_make_move(&parent, &m, &child), 0);
  EXPECT_FALSE(child.mv.flags & MV_RECAPTURE);
  EXPECT_EQ(test_makes - t0, 1u);
  EXPECT_EQ(search_makes - s0, 2u);
  // reached by a retraction: no mark
  parent.flags = PF_RETRO;
  m = candidate(PC_KI, sq(5, 5), sq(5, 4));
  ASSERT_EQ(hi_make_move(&parent, &m, &child), 0);
  EXPECT_FALSE(child.mv.flags & MV_RECAPTURE);
  // Anticirce and Rifle: the square where the last capturer ended
  parent.flags = 0;
  // `to` is still 5四 while `reborn` is now 4四. Under COND_AC or COND_RF the silver's move to 4四 is
  // marked although that square is empty, so the mark compares squares and needs no capture. With
  // no condition, `reborn` is ignored and no mark is set.
  parent.mv.reborn = static_cast<std::uint8_t>(sq(4, 4));
  for (std::uint64_t c : {COND_AC, COND_RF, std::uint64_t{0}}) {
    with_conditions(c);
    m = candidate(PC_GI, sq(4, 5), sq(4, 4));
    ASSERT_EQ(hi_make_move(&parent, &m, &child), 0);
    EXPECT_EQ((child.mv.flags & MV_RECAPTURE) != 0, c != 0) << c;
  }
}

TEST_F(MakeMoves, DestinationFileTests) {
  phase parent = position_with({{5, 2, B_HI | PC_FU}, {4, 2, B_HI | PC_FU}, {4, 1, B_YO | PC_KI}});
  move to_empty = candidate(PC_FU, sq(5, 2), sq(5, 1));
  move to_man = candidate(PC_FU, sq(4, 2), sq(4, 1));
  EXPECT_EQ(dest_empty(&parent, &to_empty), 1);
  EXPECT_EQ(dest_empty(&parent, &to_man), 0);
  EXPECT_EQ(dest_occupied(&parent, &to_empty), 0);
  EXPECT_EQ(dest_occupied(&parent, &to_man), 1);
  // a mover that is not tested may end on a dead square
  slot.needs_file_test = dest_occupied;
  phase child;
  move m = to_empty;
  EXPECT_EQ(hi_make_move(&parent, &m, &child), 0);
  m = to_man;
  EXPECT_EQ(hi_make_move(&parent, &m, &child), -1);
  slot.needs_file_test = dest_empty;
  m = to_empty;
  EXPECT_EQ(hi_make_move(&parent, &m, &child), -1);
}

TEST_F(MakeMoves, NoMimicRefusedByTheExtendedMakeMoves) {
  with_conditions(COND_MK);
  phase parent = position_with({{5, 5, B_HI | PC_KI}, {4, 5, B_HI | PC_GI}});
  // The last man to move was a gold, and each candidate below is a gold too, moved or dropped for
  // the attacker and moved for the defender. All of them must come back as -1, whichever of the
  // extended forms is used.
  parent.mv = candidate(PC_KI, sq(3, 3), sq(3, 4));
  for (make_move_fn make : {hi_make_move_full, hi_make_move_test_full}) {
    phase child;
    move m = candidate(PC_KI, sq(5, 5), sq(5, 4));
    EXPECT_EQ(make(&parent, &m, &child), -1) << handler_name(make);
    m = candidate(PC_KI, NOP, sq(1, 1));
    EXPECT_EQ(make(&parent, &m, &child), -1) << handler_name(make);
  }
  parent.board[sq(5, 5)] = B_YO | PC_KI;
  for (make_move_fn make : {yo_make_move_full, yo_make_move_test_full}) {
    phase child;
    move m = candidate(PC_KI, sq(5, 5), sq(5, 6));
    EXPECT_EQ(make(&parent, &m, &child), -1) << handler_name(make);
  }
}

// Forms 18 (騎, moves as a knight) and 19 (moves as a silver) turn into each other; the
// hand holds them under the representative F1.
TEST_F(MakeMoves, ChameleonDropMoveAndCapture) {
  // F1 is made the representative first, and the board forms are added by the second definition.
  // The two assertions below confirm the link from F1 and the step from the first form to the
  // second before any move relies on them.
  define("F1=CX");
  define("CX=CX1{=KN>GI},CX2{=GI>KN}");
  ASSERT_EQ(role_pc.chameleon_pc, PC_F1);
  ASSERT_EQ(PIECE(PC_C1).chameleon_next, PC_C1 + 1);
  for (make_move_fn make : {hi_make_move_test, hi_make_move}) {
    SCOPED_TRACE(handler_name(make));
    // a drop of either form leaves one Chameleon less under F1
    for (int form : {PC_C1, PC_C1 + 1}) {
      phase parent = position_with({});
      // With two in hand under F1, a drop must leave 1 there and leave the form's own counter at
      // 0. The dropped form appears on the board unchanged, since the change of form belongs to
      // moves and not to drops.
      parent.hi_hand[PC_F1] = 2;
      phase child;
      move m = candidate(form, NOP, sq(5, 5));
      ASSERT_EQ(make(&parent, &m, &child), 0);
      EXPECT_EQ(child.hi_hand[PC_F1], 1);
      EXPECT_EQ(child.hi_hand[form], 0);
      EXPECT_EQ(child.board[sq(5, 5)], B_HI | form);
    }
    // a moved form turns into the next one; a captured form is held under F1
    phase parent = position_with({{5, 5, B_HI | PC_C1}, {4, 3, B_YO | (PC_C1 + 1)}});
    phase child;
    move m = candidate(PC_C1, sq(5, 5), sq(4, 3));
    ASSERT_EQ(make(&parent, &m, &child), 0);
    EXPECT_EQ(child.board[sq(4, 3)], B_HI | (PC_C1 + 1));
    EXPECT_EQ(child.eff_kind[sq(4, 3)], B_HI | (PC_C1 + 1));
    // The new form is also recorded in the stored move. `pc` names the form that set out, so the
    // form that arrived could not be read from it.
    EXPECT_EQ(child.mv.extra, PC_C1 + 1);
    EXPECT_EQ(child.hi_hand[PC_F1], 1);
    EXPECT_EQ(child.hi_hand[PC_C1 + 1], 0);
  }
}

// Board forms with a gap (forms 1 and 3), a representative on the board (it has no
// successor) and no Chameleon in play: no hand outside 0..21 and no 0xff code on the board.
TEST_F(MakeMoves, ChameleonChangeStaysInRange) {
  define("F1=CX");
  define("CX=CX1{=KN>GI},CX3{=GI>KN}");
  phase parent = position_with({{5, 5, B_HI | PC_F1}, {4, 3, B_YO | (PC_C1 + 2)}, {6, 6, B_HI | PC_C1}});
  phase child;
  // The representative takes form 3 on 4三. It has no next form, so it lands as F1 with `extra` 0,
  // and the captured form is still counted under F1 rather than under its own code.
  move m = candidate(PC_F1, sq(5, 5), sq(4, 3));
  ASSERT_EQ(hi_make_move(&parent, &m, &child), 0);
  EXPECT_EQ(child.board[sq(4, 3)], B_HI | PC_F1);
  EXPECT_EQ(child.hi_hand[PC_C1 + 2], 0);
  EXPECT_EQ(child.hi_hand[PC_F1], 1);
  EXPECT_EQ(m.extra, 0);
  // without a Chameleon in play the codes are plain men
  role_pc.chameleon_pc = 0xff;
  parent = position_with({{6, 6, B_HI | PC_C1}});
  parent.hi_hand[PC_C1] = 1;
  m = candidate(PC_C1, sq(6, 6), sq(5, 4));
  ASSERT_EQ(hi_make_move(&parent, &m, &child), 0);
  EXPECT_EQ(child.board[sq(5, 4)], B_HI | PC_C1);
  EXPECT_EQ(child.hi_hand[PC_C1], 1);
}

// An indestructible Chameleon keeps the attribute in every board form it turns into, and
// a neutral one keeps both owner bits.
TEST_F(MakeMoves, ChameleonFormsKeepTheirNature) {
  define("F1=CX@U");
  define("CX=CX1{=KN>GI},CX2{=GI>KN}");
  phase parent = position_with({{5, 5, B_HI | PC_C1}});
  phase child;
  move m = candidate(PC_C1, sq(5, 5), sq(4, 3));
  ASSERT_EQ(hi_make_move(&parent, &m, &child), 0);
  // The mask strips the owner bits, leaving the kind that indexes the piece table. The attributes
  // were given only in the definition of F1, so finding them on the second form shows that they
  // were passed on to the board forms.
  int form = child.board[sq(4, 3)] & B_PC_MASK;
  EXPECT_EQ(form, PC_C1 + 1);
  EXPECT_TRUE(PIECE(form).attr & static_cast<std::int32_t>(B_PA_INDESTRUCTIBLE));
  EXPECT_TRUE(PIECE(form).attr & static_cast<std::int32_t>(B_PA_CHAMELEON));
  parent.board[sq(5, 5)] = NEUTRAL | PC_C1;
  m = candidate(PC_C1, sq(5, 5), sq(4, 3));
  ASSERT_EQ(hi_make_move(&parent, &m, &child), 0);
  EXPECT_EQ(child.board[sq(4, 3)], NEUTRAL | (PC_C1 + 1));
}

// --- king-capture validity -----------------------------------------------------------

TEST_F(MakeMoves, KingCaptureUnderNifuRule) {
  with_conditions(COND_R2F);
  // a pawn on 5五 attacks the king on 5四; file 5 has another attacker pawn on 5八
  phase p = position_with({{5, 5, B_HI | PC_FU}, {5, 4, B_YO | PC_OU}, {5, 8, B_HI | PC_FU}});
  // The answer is 0 when the king could really be taken and -1 when the capture itself would break
  // a rule. Here the pawn would land unpromoted on 5四 with another on 5八, two on file 5, so it
  // gives no valid attack; without the pawn on 5八 it does.
  EXPECT_EQ(hi_king_capture_ok(&p, PC_FU, PC_FU, sq(5, 5), sq(5, 4), NOP), -1);
  p.board[sq(5, 8)] = 0;
  EXPECT_EQ(hi_king_capture_ok(&p, PC_FU, PC_FU, sq(5, 5), sq(5, 4), NOP), 0);
  // in the zone the pawn captures promoted
  phase z = position_with({{5, 4, B_HI | PC_FU}, {5, 3, B_YO | PC_OU}, {5, 8, B_HI | PC_FU}});
  EXPECT_EQ(hi_king_capture_ok(&z, PC_FU, PC_FU, sq(5, 4), sq(5, 3), NOP), 0);
  // the defender's twin
  phase d = position_with({{5, 5, B_YO | PC_FU}, {5, 6, B_HI | PC_OU}, {5, 2, B_YO | PC_FU}});
  EXPECT_EQ(yo_king_capture_ok(&d, PC_FU, PC_FU, sq(5, 5), sq(5, 6), NOP), -1);
  d.board[sq(5, 2)] = 0;
  EXPECT_EQ(yo_king_capture_ok(&d, PC_FU, PC_FU, sq(5, 5), sq(5, 6), NOP), 0);
  // None of the calls above reached the scan: the plain check decides by the landing alone.
  EXPECT_EQ(scan_calls, 0);
}

TEST_F(MakeMoves, KingCaptureUnderAbsoluteNoCapture) {
  with_conditions(COND_ANC | COND_VERIFY_CHECK);
  phase p = position_with({{5, 5, B_HI | PC_KI}, {5, 4, B_YO | PC_OU}});
  // The ban on captures must not cancel the threat to a king. With COND_VERIFY_CHECK the king
  // capture is exempt, in agreement with the make-move table above, where the same capture is
  // refused when that bit is missing.
  EXPECT_EQ(hi_king_capture_ok(&p, PC_KI, PC_KI, sq(5, 5), sq(5, 4), NOP), 0);
  phase d = position_with({{5, 5, B_YO | PC_KI}, {5, 6, B_HI | PC_OU}});
  EXPECT_EQ(yo_king_capture_ok(&d, PC_KI, PC_KI, sq(5, 5), sq(5, 6), NOP), 0);
}

TEST_F(MakeMoves, KingCaptureIsardamAndAlternativeRebirth) {
  phase p = position_with({{5, 5, B_HI | PC_KI}, {5, 4, B_YO | PC_OU}});
  // the scan of the scratch position decides under Isardam
  scan_result = -1;
  EXPECT_EQ(hi_king_capture_ok_isardam(&p, PC_KI, PC_KI, sq(5, 5), sq(5, 4), NOP), -1);
  EXPECT_EQ(scan_calls, 1);
  scan_result = 0;
  EXPECT_EQ(hi_king_capture_ok_isardam(&p, PC_KI, PC_KI, sq(5, 5), sq(5, 4), NOP), 0);
  // The scripted scan is used by the Isardam version only. Its two calls bring the counter to 1
  // and then 2, and this plain call leaves it at 2.
  EXPECT_EQ(hi_king_capture_ok(&p, PC_KI, PC_KI, sq(5, 5), sq(5, 4), NOP), 0);
  EXPECT_EQ(scan_calls, 2);
  // a landing that only works on the alternative rebirth square, promoted or not
  slot.hi_land_test = alt_only_landing;
  EXPECT_EQ(hi_king_capture_ok(&p, PC_KI, PC_KI, sq(5, 5), sq(5, 4), NOP), 0);
  // A silver going from 5四 to 5三 may promote, so this case covers the retry where promotion is
  // possible, while the gold above covers it where there is none.
  phase z = position_with({{5, 4, B_HI | PC_GI}, {5, 3, B_YO | PC_OU}});
  EXPECT_EQ(hi_king_capture_ok(&z, PC_GI, PC_GI, sq(5, 4), sq(5, 3), NOP), 0);
  slot.hi_land_test = never_landing;
  EXPECT_EQ(hi_king_capture_ok(&p, PC_KI, PC_KI, sq(5, 5), sq(5, 4), NOP), -1);
}

// --- Take&Make follow-up -------------------------------------------------------------

TEST_F(MakeMoves, TakeMakeContinuations) {
  // the capturer on 5五 continues with the captured man's movement
  auto ring = [](std::vector<man> extra) {
    // The silver on 5五 is boxed in by eight opposing pawns. A test then opens one square at a
    // time, so a result of 1 can come only from the square just cleared.
    std::vector<man> men = {{5, 5, B_HI | PC_GI}};
    for (int df = -1; df <= 1; ++df) {
      for (int dr = -1; dr <= 1; ++dr) {
        if (df || dr) men.push_back({5 + df, 5 + dr, B_YO | PC_FU});
      }
    }
    men.insert(men.end(), extra.begin(), extra.end());
    return men;
  };
  move c = candidate(PC_GI, sq(5, 5), NOP);
  // Only the movement is borrowed: `pc` stays a silver while `kind` selects the king's steps. The
  // closed ring gives 0 even though its men belong to the opponent, so a continuation needs an
  // empty square and cannot capture again. On success the tester writes the square it found into
  // `c.to`.
  c.kind = PC_OU;
  phase closed = position_with(ring({}));
  EXPECT_EQ(hi_can_make_leap(&closed, &c), 0);
  closed.board[sq(4, 6)] = 0;
  EXPECT_EQ(hi_can_make_leap(&closed, &c), 1);
  EXPECT_EQ(c.to, sq(4, 6));
  // rook movement: blocked all round, a pit ends a ray too
  c.kind = PC_HI;
  phase rook = position_with(ring({}));
  EXPECT_EQ(hi_can_make_ride(&rook, &c), 0);
  rook.board[sq(5, 4)] = PC_PIT;
  EXPECT_EQ(hi_can_make_ride(&rook, &c), 0);
  rook.board[sq(5, 4)] = 0;
  EXPECT_EQ(hi_can_make_ride(&rook, &c), 1);
  // the lance of the defender moves towards rank 9: the attacker capturer uses that table
  c.kind = PC_KY;
  phase lance = position_with(ring({}));
  lance.board[sq(5, 4)] = 0;
  EXPECT_EQ(hi_can_make_ride(&lance, &c), 0);
  lance.board[sq(5, 6)] = 0;
  EXPECT_EQ(hi_can_make_ride(&lance, &c), 1);
  EXPECT_EQ(c.to, sq(5, 6));
}

TEST_F(MakeMoves, TakeMakeContinuationUnderNifuRule) {
  with_conditions(COND_R2F);
  // a pawn that took on 5五 may not continue onto file 5's 5六 with a pawn on 5八
  phase p = position_with({{5, 5, B_HI | PC_FU}, {5, 8, B_HI | PC_FU}});
  move c = candidate(PC_FU, sq(5, 5), NOP);
  c.kind = PC_KY;  // the defender lance: straight towards rank 9
  EXPECT_EQ(hi_can_make_ride(&p, &c), 0);
  // The capturer itself still stands on 5五 in this position, yet the continuation is now accepted.
  // Its own starting square is therefore not counted as a second pawn on the file.
  p.board[sq(5, 8)] = 0;
  EXPECT_EQ(hi_can_make_ride(&p, &c), 1);
}

TEST_F(MakeMoves, TakeMakeHoppers) {
  define("F1=GH");  // Grasshopper
  move c = candidate(PC_GI, sq(5, 5), NOP);
  c.kind = PC_F1;
  phase p = position_with({{5, 5, B_HI | PC_GI}});
  EXPECT_EQ(hi_can_make_g_hop(&p, &c), 0);  // no hurdle
  // The hopper lands directly behind its hurdle, here 5二 behind 5三. A rock on that landing square
  // leaves it no move, and with no other men on the board no other line offers a hurdle.
  p.board[sq(5, 3)] = B_YO | PC_FU;
  EXPECT_EQ(hi_can_make_g_hop(&p, &c), 1);  // over 5三 to 5二
  EXPECT_EQ(c.to, sq(5, 2));
  p.board[sq(5, 2)] = PC_ROCK;
  EXPECT_EQ(hi_can_make_g_hop(&p, &c), 0);
  p.board[sq(5, 3)] = PC_PRMD;  // a Pyramid is a hurdle as well
  p.board[sq(5, 2)] = 0;
  EXPECT_EQ(hi_can_make_g_hop(&p, &c), 1);
  EXPECT_EQ(hi_can_make_double_hop(&p, &c), 1);
}

// The other movement kinds, the capturer on 5五 taking the captured man's movement.
TEST_F(MakeMoves, TakeMakeOtherKinds) {
  constexpr int MAN = B_YO | PC_FU;
  struct row {
    const char* def;
    piece_make_fn tester;
    std::vector<man> men;
    int expected;
    // Several squares are listed where the movement is symmetric, so the test does not depend on
    // the order in which directions are tried. Note the pits: one on the passing square of SH or
    // MA does not block, although a pit stops a rook's ride. With men on 5三 and 5二, EH is refused
    // and NE reaches 5一, because only EH needs the squares between to be free.
    std::vector<int> targets;  // the accepted square is one of these
  } rows[] = {
      {"F1=RO", hi_can_make_jump_hop, {{5, 4, MAN}, {5, 2, MAN}}, 1, {sq(5, 1)}},
      {"F1=RO", hi_can_make_jump_hop, {{5, 4, MAN}}, 0, {}},
      {"F1=DL", hi_can_make_double_hop, {{5, 4, MAN}}, 1, {sq(5, 3)}},
      {"F1=LI", hi_can_make_jump, {{5, 4, MAN}, {5, 3, MAN}}, 0, {}},
      {"F1=LI", hi_can_make_jump, {{5, 4, MAN}}, 1, {sq(5, 3)}},
      {"F1=SH", hi_can_make_stepped_leap, {{4, 4, MAN}, {6, 4, MAN}, {4, 6, MAN}, {6, 6, MAN}}, 0, {}},
      {"F1=SH", hi_can_make_stepped_leap, {{4, 4, PC_PIT}, {6, 4, MAN}, {4, 6, MAN}, {6, 6, MAN}}, 1, {sq(3, 3)}},
      {"F1=MA", hi_can_make_mao_leap, {{5, 4, MAN}, {5, 6, MAN}, {4, 5, MAN}, {6, 5, MAN}}, 0, {}},
      {"F1=MA", hi_can_make_mao_leap, {{5, 4, PC_PIT}, {5, 6, MAN}, {4, 5, MAN}, {6, 5, MAN}}, 1,
       {sq(4, 3), sq(6, 3)}},
      {"F1=MS", hi_can_make_bent_hop, {}, 0, {}},
      {"F1=MS", hi_can_make_bent_hop, {{5, 3, MAN}}, 1, {sq(4, 2), sq(6, 2)}},
      {"F1=EH", hi_can_make_equi_hop, {{5, 3, MAN}, {5, 2, MAN}}, 0, {}},
      {"F1=NE", hi_can_make_equi_hop, {{5, 3, MAN}, {5, 2, MAN}}, 1, {sq(5, 1)}},
      {"F1=EH", hi_can_make_equi_hop, {{5, 3, MAN}}, 1, {sq(5, 1)}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.def) + " " + handler_name(r.tester) + " " + std::to_string(r.men.size()));
    // Each row defines F1 afresh, so the previous row's definition has to be cleared first.
    reset_piece_state();
    define(r.def);
    std::vector<man> men = r.men;
    // The capturer is the same in each row and is added here, so the rows list only the men that
    // act as hurdles or blocks.
    men.push_back({5, 5, B_HI | PC_GI});
    phase p = position_with(men);
    move c = candidate(PC_GI, sq(5, 5), NOP);
    c.kind = PC_F1;
    EXPECT_EQ(r.tester(&p, &c), r.expected);
    // `c.to` is meaningful only after a 1; after a refusal its content is not looked at.
    if (r.expected == 1) {
      EXPECT_NE(std::find(r.targets.begin(), r.targets.end(), c.to), r.targets.end()) << int(c.to);
    }
  }
}
