/*
 * Exercises the search-time services one call at a time on small hand-built positions: the
 * progress tick and keyboard, the prescribed-move matcher, the return-to-start bound, the
 * mirror-symmetry filter, the retro dead test, the trace line and the goal conditions. These
 * services take much of their input from globals, so the Services fixture resets or saves that
 * state and points path_phase at its own short array. A typical test fills the line with the
 * earlier plies, sets the globals, builds a child phase, makes the call and checks both the result
 * and the state left behind. The plies must be in the line before the matcher or the start-square
 * count is called, since both compare against them. Tables of named rows carry the variations, and
 * a row sets its own inputs so that it does not depend on the row before.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/line.h"
#include "core/option_words.h"
#include "core/position.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/emit.h"
#include "moves/goal.h"
#include "moves/handlers.h"
#include "moves/legality.h"
#include "moves/reply_filter.h"
#include "moves/rule_hooks.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"
#include "platform/os.h"
#include "run/option.h"
#include "run/rule.h"
#include "search/services.h"

namespace tovu {
namespace {

// Squares written as file * 10 + rank, as on a printed board.
std::uint8_t at(int fr) { return make_square(fr / 10, fr % 10); }

// Starts from no_move_template so that fields a test does not mention, such as sq2, reborn and
// flags2, keep the template's values. The kind is set equal to pc.
move board_move(int pc, int from_fr, int to_fr, std::uint8_t flags = 0) {
  move m = no_move_template;
  m.pc = m.kind = static_cast<std::uint8_t>(pc);
  m.from = at(from_fr);
  m.to = at(to_fr);
  m.flags = flags;
  return m;
}

// The origin 11 is a placeholder that lets board_move compute a real square; it is replaced by
// NOP, which is what marks a drop.
move drop(int pc, int to_fr) {
  move m = board_move(pc, 11, to_fr);
  m.from = NOP;
  return m;
}

// The king and imitator squares are set to NOP explicitly, since the zero left by the initialiser
// is not the marker used for an absent man.
phase empty_position(std::uint16_t depth) {
  phase p{};
  p.mv = no_move_template;
  p.hi_king = p.yo_king = p.imitator = NOP;
  p.depth = depth;
  return p;
}

// Standard input replaced by a pipe: what is written to it arrives as typed keys.
class TypedKeys {
 public:
  TypedKeys() {
    saved_ = dup(0);
    if (pipe(fds_) == 0) dup2(fds_[0], 0);
  }
  // Descriptor 0 is pointed back at the saved input before the copies are closed, so standard
  // input stays valid throughout. The write end stays open until here: an empty pipe with a writer
  // reads as nothing typed yet, whereas one without a writer would read as end of input.
  ~TypedKeys() {
    dup2(saved_, 0);
    close(saved_);
    close(fds_[0]);
    close(fds_[1]);
  }
  // A fatal assertion needs a void function, and it leaves this function without ending the
  // calling test. Comparing the count also catches a short write.
  void type(const std::string& keys) {
    ASSERT_EQ(write(fds_[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

 private:
  int saved_ = -1;
  int fds_[2] = {-1, -1};
};

class Services : public testing::Test {
 protected:
  void SetUp() override {
    reset_piece_state();
    reset_rule_state();
    reset_options();
    for (auto& p : line) p = nullptr;
    // The services reach earlier plies through path_phase, so it is aimed at this fixture's array;
    // TearDown nulls it before the array is destroyed.
    path_phase = line;
    path_size = LINE;
    // Values that the reset calls are not relied on to bring back are saved here and restored in
    // TearDown. The upstream pointer, count and capacity are kept together, as they describe one
    // list.
    saved_run_state = run_state;
    saved_output = output_file;
    saved_upstream = upstream_moves;
    saved_upstream_count = upstream_count;
    saved_upstream_cap = upstream_cap;
    progress_step = next_progress = PROGRESS_STEP;
    display_ticks = show_line_once = show_mate_once = 0;
    interrupt_requested = 0;
  }
  void TearDown() override {
    path_phase = nullptr;
    path_size = 0;
    run_state = saved_run_state;
    output_file = saved_output;
    upstream_moves = saved_upstream;
    upstream_count = saved_upstream_count;
    upstream_cap = saved_upstream_cap;
    progress_step = next_progress = PROGRESS_STEP;
    search_start_time = 0;
    elapsed = last_display = 0;
    display_ticks = show_line_once = show_mate_once = 0;
    interrupt_requested = 0;
    reset_options();
    reset_rule_state();
    reset_piece_state();
  }

  static constexpr int LINE = 8;
  phase* line[LINE] = {};
  std::uint8_t saved_run_state = 0;
  FILE* saved_output = nullptr;
  move* saved_upstream = nullptr;
  int saved_upstream_count = 0;
  int saved_upstream_cap = 0;
};

// ---------------------------------------------------------------------------------------
// Progress tick

// One tick `gap` seconds after the last display, in the normalisation state (which stops
// before the console output). Repeated when the clock's second changed meanwhile.
void tick_after(long long gap, std::uint32_t step, std::uint32_t next) {
  for (;;) {
    // A start time 1000 seconds back makes the elapsed time exactly 1000, and last_display then
    // sets the gap: for a gap of 3 it is 997. The tick changes these globals, so a repeated round
    // has to set them all again.
    const long long now = monotonic_seconds();
    search_start_time = now - 1000;
    last_display = 1000 - gap;
    progress_step = step;
    next_progress = next;
    timer_tick();
    if (monotonic_seconds() == now) return;
  }
}

TEST_F(Services, TickAdaptsItsIntervalToTwoSeconds) {
  // An empty pipe keeps keys from the real terminal out of the tick.
  TypedKeys keys;  // nothing typed
  run_state = RS_NORMALISE;
  // The interval moves by 100000 nodes at most per tick: up when the gap is under two seconds,
  // down when it is over, unchanged at two. It stays between the floor of 100000 and
  // PROGRESS_STEP_MAX. In the first row 300000 becomes 400000, so with the count at 700000 the
  // next tick is due at 1100000.
  const struct {
    const char* name;
    long long gap;
    std::uint32_t step, step_after;
  } cases[] = {
      {"one second: faster nodes, longer interval", 1, 300000, 400000},
      {"two seconds: on target", 2, 300000, 300000},
      {"three seconds: shorter interval", 3, 300000, 200000},
      {"at the floor a slow tick keeps one step", 3, 100000, 100000},
      {"a long stall neither wraps nor stops the ticks", 40, 100000, 100000},
      {"a long stall lowers a long interval by one step only", 40, 500000, 400000},
      {"the interval stops growing at its ceiling", 0, PROGRESS_STEP_MAX, PROGRESS_STEP_MAX},
  };
  for (const auto& c : cases) {
    const std::uint32_t count = 700000;  // the count at which the tick came
    tick_after(c.gap, c.step, count);
    EXPECT_EQ(progress_step, c.step_after) << c.name;
    EXPECT_EQ(next_progress, count + c.step_after) << c.name;
    // The steps are unsigned, so a subtraction carried below zero would wrap and could put the
    // next tick behind the current count, where the search has already passed it.
    EXPECT_GT(next_progress, count) << c.name << ": the next tick must lie ahead";
    EXPECT_EQ(elapsed, 1000) << c.name;
    EXPECT_EQ(last_display, elapsed) << c.name;
  }
}

TEST_F(Services, SigintIsNotedAndEndsTheRunAtTheNextTick) {
  install_interrupt_handler();
  std::raise(SIGINT);
  EXPECT_EQ(interrupt_requested, 1) << "the handler only notes the signal";
  // The death test runs the tick in a child process. The exit with code 9 therefore does not end
  // the test program, and interrupt_requested stays set in the parent, which is why it is cleared
  // by hand next.
  EXPECT_EXIT(timer_tick(), testing::ExitedWithCode(9), "");

  interrupt_requested = 0;
  ignore_interrupt();
  std::raise(SIGINT);
  EXPECT_EQ(interrupt_requested, 0) << "ignored between the searches";
  // The fixture does not save signal dispositions, so the default action is put back here.
  std::signal(SIGINT, SIG_DFL);
}

// ---------------------------------------------------------------------------------------
// Keyboard

TEST_F(Services, DisplayKeys) {
  // C and M ignore case and also raise opt_xd to 0xff, while D and d differ: the capital turns the
  // display on, the small letter turns it off. Keys that turn something on set display_ticks to 5
  // and the small d leaves it alone, so "Dd" ends with the display off but 5 ticks. Unknown keys
  // are skipped without hiding later ones, as "zmzc" shows.
  const struct {
    const char* keys;
    std::uint8_t xd_before;
    std::uint8_t xd, line_once, mate_once, ticks;
  } cases[] = {
      {"C", 0, 0xff, 0xff, 0, 5},      {"c", 0, 0xff, 0xff, 0, 5},
      {"M", 0, 0xff, 0, 0xff, 5},      {"m", 0xff, 0xff, 0, 0xff, 5},
      {"D", 0, 0xff, 0, 0, 5},         {"d", 0xff, 0, 0, 0, 1},
      {"Dd", 0, 0, 0, 0, 5},           {"x?\r", 0xff, 0xff, 0, 0, 1},
      {"zmzc", 0, 0xff, 0xff, 0xff, 5},
  };
  for (const auto& c : cases) {
    TypedKeys keys;
    opt_xd = c.xd_before;
    show_line_once = show_mate_once = 0;
    // Starting from 1 makes an untouched counter distinguishable from one that a key has set to 5.
    display_ticks = 1;
    keys.type(c.keys);
    poll_keyboard();
    EXPECT_EQ(opt_xd, c.xd) << c.keys;
    EXPECT_EQ(show_line_once, c.line_once) << c.keys;
    EXPECT_EQ(show_mate_once, c.mate_once) << c.keys;
    EXPECT_EQ(display_ticks, c.ticks) << c.keys;
    poll_keyboard();  // every key was taken: nothing changes
    EXPECT_EQ(opt_xd, c.xd) << c.keys;
  }
}

TEST_F(Services, InterruptKeysEndTheRun) {
  {
    TypedKeys keys;
    // The literal is split because a hex escape takes in as many hex digits as follow, and c is
    // one of them. Code 3 is Ctrl-C.
    keys.type("\x03" "cc");
    EXPECT_EXIT(poll_keyboard(), testing::ExitedWithCode(9), "\\^C");
  }
  {
    TypedKeys keys;
    // Code 17 is Ctrl-Q. The ordinary key before it shows that the poll goes on reading until it
    // reaches the interrupt key.
    keys.type("a\x11");
    EXPECT_EXIT(poll_keyboard(), testing::ExitedWithCode(9), "\\^Q");
  }
}

TEST_F(Services, NoKeysWithoutInput) {
  // A plain read from this empty pipe would block, so the poll returning at all is part of what is
  // tested.
  TypedKeys keys;
  opt_xd = 0;
  poll_keyboard();
  EXPECT_EQ(opt_xd, 0);
}

// ---------------------------------------------------------------------------------------
// Prescribed line

// Pattern bytes.
constexpr std::uint8_t P_PAIR_SAME = 0x10, P_PAIR = 0x20, P_SAME = 0x40, P_DROP = 0x04, P_BOARD = 0x08;
constexpr std::uint8_t P2_OTHER = 0x04, P2_STAY = 0x08, P2_PROMOTE = 0x80, P2_PLAIN = 0x40, P2_RECOLOUR = 0x10;
// Wildcards add a zero-based file or rank to these bases: 91 + 4 accepts any square on file 5, and
// 101 + 2 any square on rank 3.
constexpr int FILE_ANY_RANK = 91, RANK_ANY_FILE = 101;

// The default pc of 0xff accepts any man, and an origin left at the template's value puts no
// condition on where the move came from. with_from and with_sq2 add those conditions to a copy.
move pattern(std::uint8_t to, std::uint8_t flags = 0, std::uint8_t flags2 = 0, std::uint8_t pc = 0xff) {
  move p = no_move_template;
  p.to = to;
  p.pc = pc;
  p.flags = flags;
  p.flags2 = flags2;
  return p;
}

move with_from(move p, std::uint8_t from) {
  p.from = from;
  return p;
}
move with_sq2(move p, std::uint8_t sq2) {
  p.sq2 = sq2;
  return p;
}

TEST_F(Services, PrescribedMovePatterns) {
  // Ply 1 went to 34; a capture there had its man reborn on 37.
  phase root = empty_position(0);
  phase parent = empty_position(1);
  parent.mv = board_move(PC_HI, 38, 34);
  parent.mv.reborn = at(37);
  line[0] = &root;
  line[1] = &parent;
  // Static, because upstream_moves still points here after the test body has returned, until
  // TearDown restores the old pointer.
  static move list[4];
  for (move& m : list) m = no_move_template;
  upstream_moves = list;
  upstream_cap = 4;
  // The list is indexed by ply, so the pattern under test goes into list[2] and is matched against
  // a child at depth 2. With a count of 1 that ply would lie past the list and everything would
  // match.
  upstream_count = 2;

  const std::uint8_t NO = static_cast<std::uint8_t>(NOP);
  const struct {
    const char* name;
    move p;
    move m;
    // Selects the side that moved, and with it the promotion zone: a move to 53 is in the
    // attacker's zone, one to 57 in the defender's.
    bool hi_moved;
    std::uint64_t cond;
    int expected;
  } cases[] = {
      {"square", pattern(at(55)), board_move(PC_KI, 56, 55), true, 0, 1},
      {"other square", pattern(at(55)), board_move(PC_KI, 56, 54), true, 0, 0},
      {"file wildcard", pattern(FILE_ANY_RANK + 4), board_move(PC_KI, 54, 53), true, 0, 1},
      {"file wildcard, other file", pattern(FILE_ANY_RANK + 4), board_move(PC_KI, 44, 43), true, 0, 0},
      {"rank wildcard", pattern(RANK_ANY_FILE + 2), board_move(PC_KI, 14, 13), true, 0, 1},
      {"rank wildcard, other rank", pattern(RANK_ANY_FILE + 2), board_move(PC_KI, 55, 54), true, 0, 0},
      {"同", pattern(NO, P_SAME), board_move(PC_KI, 24, 34), true, 0, 1},
      {"同, elsewhere", pattern(NO, P_SAME), board_move(PC_KI, 24, 37), true, 0, 0},
      {"同 to the rebirth square under Anticirce", pattern(NO, P_SAME), board_move(PC_KI, 36, 37), true,
       COND_AC, 1},
      {"同 to the rebirth square under Rifle", pattern(NO, P_SAME), board_move(PC_KI, 36, 37), true, COND_RF,
       1},
      {"同 to the rebirth square otherwise", pattern(NO, P_SAME), board_move(PC_KI, 36, 37), true, 0, 0},
      {"piece", pattern(at(55), 0, 0, PC_KI), board_move(PC_KI, 56, 55), true, 0, 1},
      {"other piece", pattern(at(55), 0, 0, PC_GI), board_move(PC_KI, 56, 55), true, 0, 0},
      {"打", pattern(at(55), P_DROP), drop(PC_KI, 55), true, 0, 1},
      {"打, board move", pattern(at(55), P_DROP), board_move(PC_KI, 56, 55), true, 0, 0},
      {"origin", with_from(pattern(at(55)), at(56)), board_move(PC_KI, 56, 55), true, 0, 1},
      {"other origin", with_from(pattern(at(55)), at(56)), board_move(PC_KI, 45, 55), true, 0, 0},
      {"origin rank wildcard, drop", with_from(pattern(at(55)), RANK_ANY_FILE + 0), drop(PC_KI, 55), true, 0,
       0},
      {"origin open, board move", pattern(at(55), P_BOARD), board_move(PC_KI, 56, 55), true, 0, 1},
      {"origin open, drop", pattern(at(55), P_BOARD), drop(PC_KI, 55), true, 0, 0},
      {"居", pattern(NO, 0, P2_STAY), board_move(PC_KI, 55, 55), true, 0, 1},
      {"居, moved", pattern(NO, 0, P2_STAY), board_move(PC_KI, 56, 55), true, 0, 0},
      {"成", pattern(at(53), 0, P2_PROMOTE), board_move(PC_FU, 54, 53, MV_PROMOTE), true, 0, 1},
      {"成, plain", pattern(at(53), 0, P2_PROMOTE), board_move(PC_FU, 54, 53), true, 0, 0},
      {"生 in the zone", pattern(at(53), 0, P2_PLAIN), board_move(PC_FU, 54, 53), true, 0, 1},
      {"生 leaving the zone", pattern(at(54), 0, P2_PLAIN), board_move(PC_HI, 53, 54), true, 0, 1},
      {"生 outside the zone", pattern(at(55), 0, P2_PLAIN), board_move(PC_FU, 56, 55), true, 0, 0},
      {"生, promoted", pattern(at(53), 0, P2_PLAIN), board_move(PC_FU, 54, 53, MV_PROMOTE), true, 0, 0},
      {"生, a man that never promotes", pattern(at(53), 0, P2_PLAIN), board_move(PC_KI, 54, 53), true, 0, 0},
      {"生, an exchange", pattern(at(53), 0, P2_PLAIN), board_move(PC_FU, 54, 53, MV_EXCHANGE), true, 0, 0},
      {"生 never matches a drop", pattern(at(53), 0, P2_PLAIN), drop(PC_FU, 53), true, 0, 0},
      {"生 never matches a drop outside the zone", pattern(at(55), 0, P2_PLAIN), drop(PC_FU, 55), true, 0, 0},
      {"生, defender in its zone", pattern(at(57), 0, P2_PLAIN), board_move(PC_FU, 56, 57), false, 0, 1},
      {"生, defender outside its zone", pattern(at(53), 0, P2_PLAIN), board_move(PC_FU, 52, 53), false, 0, 0},
      {"転", pattern(at(55), 0, P2_RECOLOUR), board_move(PC_KI, 56, 55, MV_RECOLOUR), true, 0, 1},
      {"転, kept its colour", pattern(at(55), 0, P2_RECOLOUR), board_move(PC_KI, 56, 55), true, 0, 0},
      {"pair", with_sq2(pattern(at(55)), at(45)), [] {
         // board_move has no parameter for a second square, so the paired rows fill sq2 in a
         // lambda that is called on the spot.
         move m = board_move(PC_KI, 56, 55);
         m.sq2 = at(45);
         return m;
       }(), true, 0, 1},
      {"pair, other second square", with_sq2(pattern(at(55)), at(45)), [] {
         move m = board_move(PC_KI, 56, 55);
         m.sq2 = at(65);
         return m;
       }(), true, 0, 0},
      {"pair rank wildcard, no second square", with_sq2(pattern(at(55)), RANK_ANY_FILE + 0),
       board_move(PC_KI, 56, 55), true, 0, 0},
      {"pair 同", pattern(at(55), P_PAIR_SAME), [] {
         move m = board_move(PC_KI, 56, 55);
         // Ply 1 landed on 34, so a second square of 34 satisfies the pair 同, while 35 in the next
         // row does not.
         m.sq2 = at(34);
         return m;
       }(), true, 0, 1},
      {"pair 同, elsewhere", pattern(at(55), P_PAIR_SAME), [] {
         move m = board_move(PC_KI, 56, 55);
         m.sq2 = at(35);
         return m;
       }(), true, 0, 0},
      {"pair required", pattern(at(55), P_PAIR), [] {
         move m = board_move(PC_KI, 56, 55);
         // P_PAIR asks for no particular second square, so 35 is accepted here although it has
         // nothing to do with ply 1.
         m.sq2 = at(35);
         return m;
       }(), true, 0, 1},
      {"pair required, single move", pattern(at(55), P_PAIR), board_move(PC_KI, 56, 55), true, 0, 0},
  };
  for (const auto& c : cases) {
    list[2] = c.p;
    // Assigned for each row, zero included, so that the Anticirce or Rifle bit of one row cannot
    // make the rebirth square acceptable in a later one.
    cond_bits = c.cond;
    phase child = empty_position(2);
    child.mv = c.m;
    child.flags = c.hi_moved ? PF_HI_MOVED : 0;
    // The moved man stands on its destination with the mover's colour. The matcher is thereby
    // given an ordinary move; the case where the colour and the mover disagree has its own test
    // below.
    child.board[c.m.to] = static_cast<std::uint8_t>(c.m.pc | (c.hi_moved ? B_HI : B_YO));
    EXPECT_EQ(move_matches_upstream(&child), c.expected) << c.name;
  }
}

// P2_OTHER fits when the man on the destination belongs to the side that did not move. The three
// checks keep the same move and vary the owner and the mover: attacker moving a defender man fits,
// and either side moving its own man does not.
TEST_F(Services, PrescribedMoveOfTheOtherSide) {
  phase root = empty_position(0);
  line[0] = &root;
  static move list[2];
  list[0] = no_move_template;
  list[1] = pattern(at(55), 0, P2_OTHER);
  upstream_moves = list;
  upstream_cap = 2;
  upstream_count = 1;
  phase child = empty_position(1);
  child.mv = board_move(PC_KI, 56, 55);
  child.flags = PF_HI_MOVED;
  child.board[at(55)] = PC_KI | B_YO;  // the attacker moved a defender man
  EXPECT_EQ(move_matches_upstream(&child), 1);
  child.board[at(55)] = PC_KI | B_HI;
  EXPECT_EQ(move_matches_upstream(&child), 0);
  child.flags = 0;  // the defender moved its own man
  child.board[at(55)] = PC_KI | B_YO;
  EXPECT_EQ(move_matches_upstream(&child), 0);
  // Past the list every move fits.
  child.depth = 2;
  EXPECT_EQ(move_matches_upstream(&child), 1);
}

// ---------------------------------------------------------------------------------------
// Return-to-start bound

TEST_F(Services, MenAwayFromTheirStartSquares) {
  // Three squares are occupied at the start: 51, 53 and 22. The bound compares those squares with
  // the current position, and each that differs costs one of the plies left, length minus depth.
  phase root = empty_position(0);
  root.board[at(51)] = PC_OU | B_YO;
  root.board[at(53)] = PC_FU | B_HI;
  root.board[at(22)] = PC_KA | B_HI;
  line[0] = &root;
  length = 6;

  phase p = root;
  p.depth = 4;
  p.board[at(44)] = PC_KI | B_HI;  // a square empty at the start does not count
  EXPECT_EQ(diff_exceeds_remaining(&p), 0);
  // Emptying 53 and changing the owner on 22 makes two squares differ. At depth 4 of length 6 two
  // plies remain and the bound holds; at depth 5 one remains and it is exceeded.
  p.board[at(53)] = 0;
  p.board[at(22)] = PC_KA | B_YO;  // another man on a start square counts
  EXPECT_EQ(diff_exceeds_remaining(&p), 0) << "two away, two plies left";
  p.depth = 5;
  EXPECT_EQ(diff_exceeds_remaining(&p), 1) << "two away, one ply left";

  phase home = root;
  home.depth = 9;  // past the length, but nothing has left
  EXPECT_EQ(diff_exceeds_remaining(&home), 0);
}

// ---------------------------------------------------------------------------------------
// Symmetry

// A fairy code with the given attributes in play while the object lives.
class FairyInPlay {
 public:
  // The old table entry is saved in the initialiser list, before the body overwrites it. The table
  // then points into this object, so the record is valid just as long as the object lives, and the
  // destructor must put the old pointer back.
  FairyInPlay(int pc, std::uint32_t attr) : pc_(pc), saved_(piece_records[pc]) {
    record_.attr = static_cast<std::int32_t>(attr);
    piece_records[pc] = &record_;
  }
  ~FairyInPlay() { piece_records[pc_] = saved_; }

 private:
  int pc_;
  piece* saved_;
  piece record_{};
};

// Mirroring across file 5 swaps 13 with 93 and 28 with 88, and the two kings on file 5 map to
// themselves. The test breaks this symmetry in one place at a time.
phase symmetric_position() {
  phase p = empty_position(1);
  p.board[at(51)] = PC_OU | B_YO;
  p.board[at(59)] = PC_OU | B_HI;
  p.board[at(13)] = PC_FU | B_YO;
  p.board[at(93)] = PC_FU | B_YO;
  p.board[at(28)] = PC_HI | B_HI;
  p.board[at(88)] = PC_HI | B_HI;
  return p;
}

TEST_F(Services, MirrorSymmetricPositions) {
  phase p = symmetric_position();
  EXPECT_EQ(mark_symmetric_position(&p), 1);
  EXPECT_TRUE(p.flags & PF_SYMMETRIC);

  phase lopsided = symmetric_position();
  // The flag is set beforehand so that the check proves it is cleared, not merely left unset.
  lopsided.flags = PF_SYMMETRIC;
  lopsided.board[at(88)] = PC_HI | B_YO;  // same code, other owner
  EXPECT_EQ(mark_symmetric_position(&lopsided), 0);
  EXPECT_FALSE(lopsided.flags & PF_SYMMETRIC);

  phase imitated = symmetric_position();
  imitated.flags = PF_SYMMETRIC;
  // The imitator counts as part of the position: from 45 its mirror would be 65, so the symmetry
  // fails, whereas 55 lies on the axis.
  imitated.imitator = at(45);
  EXPECT_EQ(mark_symmetric_position(&imitated), 0);
  EXPECT_FALSE(imitated.flags & PF_SYMMETRIC);
  imitated.imitator = at(55);
  EXPECT_EQ(mark_symmetric_position(&imitated), 1);

  {
    // An asymmetric fairy piece in play: never symmetric, the flag left alone.
    FairyInPlay unused(8, 0);  // an empty first slot does not hide the next one
    // The attribute blocks symmetry even though this man is not on the board. Unlike a lopsided
    // board, which clears PF_SYMMETRIC, this case returns 0 and leaves the flag as it was, so it
    // is tried with the flag both clear and set.
    FairyInPlay fairy(9, B_PA_PIECE | B_PA_ASYMMETRIC);
    phase q = symmetric_position();
    EXPECT_EQ(mark_symmetric_position(&q), 0);
    EXPECT_FALSE(q.flags & PF_SYMMETRIC);
    q.flags = PF_SYMMETRIC;
    EXPECT_EQ(mark_symmetric_position(&q), 0);
    EXPECT_TRUE(q.flags & PF_SYMMETRIC);
  }
  {
    // A fairy piece without the asymmetric attribute does not stop the position from being marked.
    FairyInPlay fairy(8, B_PA_PIECE);
    phase q = symmetric_position();
    EXPECT_EQ(mark_symmetric_position(&q), 1);
  }
}

// From a symmetric position one move of each mirrored pair is enough. A result of -1 keeps the
// move and 0 drops it as the mirror of another; the mark survives when the move stays on file 5.
// Moving 64 to 54 mirrors 44 to 54 and is dropped, but with the asymmetric man, code 8, it is kept
// because its mirror is not the same move.
TEST_F(Services, MovesFromASymmetricPosition) {
  FairyInPlay lopsided(8, B_PA_PIECE | B_PA_ASYMMETRIC);
  const struct {
    const char* name;
    move m;
    int result;
    bool marked;
  } cases[] = {
      {"drop on file 5 keeps the mark", drop(PC_KI, 52), -1, true},
      {"drop on file 4 stands unmarked", drop(PC_KI, 42), -1, false},
      {"drop on file 6 is the mirror of file 4", drop(PC_KI, 62), 0, false},
      {"move into files 6 to 9", board_move(PC_HI, 28, 98), 0, false},
      {"move within file 5", board_move(PC_OU, 59, 58), -1, true},
      {"move from file 4 to file 5", board_move(PC_KI, 44, 54), -1, false},
      {"move from file 6 to file 5 mirrors one from file 4", board_move(PC_KI, 64, 54), 0, false},
      {"an asymmetric man from file 6 to file 5", board_move(8, 64, 54), -1, false},
      {"move within files 1 to 4", board_move(PC_HI, 28, 23), -1, false},
  };
  for (const auto& c : cases) {
    phase child = empty_position(2);
    child.mv = c.m;
    EXPECT_EQ(symmetry_filter_move(&child), c.result) << c.name;
    EXPECT_EQ((child.flags & PF_SYMMETRIC) != 0, c.marked) << c.name;
    // The permissive variant keeps every row, including those that the filter above has just
    // dropped.
    EXPECT_EQ(symmetry_allow_all(&child), -1) << c.name;
  }
}

// ---------------------------------------------------------------------------------------
// Retro dead-position test

struct generation_seen {
  // Holds what a generator saw while it ran. The dead test changes check_mode and run_state for
  // the call and puts them back before returning, so the values have to be recorded from inside.
  int calls = 0;
  std::uint8_t check_mode = 0;
  std::uint8_t run_state = 0;
};
// Globals, because the generator signature carries just a node and a phase and has no room for
// test data.
generation_seen hi_seen, yo_seen;

void no_retraction_hi(node*, phase*) {
  ++hi_seen.calls;
  hi_seen.check_mode = check_mode;
  hi_seen.run_state = run_state;
}
void no_retraction_yo(node*, phase*) {
  ++yo_seen.calls;
  yo_seen.check_mode = check_mode;
  yo_seen.run_state = run_state;
}

TEST_F(Services, PositionWithoutRetractionsIsDead) {
  // The hook table is global and not saved by the fixture, so the test copies it and restores it
  // at the end.
  const rule_hooks saved_slot = slot;
  slot.hi_gen_retractions = no_retraction_hi;
  slot.yo_gen_retractions = no_retraction_yo;
  check_mode = 0;
  opt_xp = 3;
  run_state = RS_SEARCH;
  phase p = empty_position(2);
  node n{};
  n.php = &p;

  for (bool hi_moved : {true, false}) {
    // Both records are cleared on each pass, so a call left over from the other side cannot
    // satisfy the counts below.
    hi_seen = yo_seen = {};
    p.flags = hi_moved ? PF_HI_MOVED : 0;
    EXPECT_EQ(retro_dead_within(&n), -1);
    const generation_seen& seen = hi_moved ? hi_seen : yo_seen;
    EXPECT_EQ(seen.calls, 1) << "the side that made the last move retracts";
    EXPECT_EQ((hi_moved ? yo_seen : hi_seen).calls, 0);
    EXPECT_EQ(seen.check_mode, 0xff) << "every retraction is wanted";
    EXPECT_EQ(seen.run_state, RS_DEAD_TEST);
    EXPECT_EQ(check_mode, 0);
    EXPECT_EQ(run_state, RS_SEARCH);
  }
  slot = saved_slot;
}

// ---------------------------------------------------------------------------------------
// Trace move line

TEST_F(Services, TraceMoveLineBeyondTheTraceDepth) {
  output_file = std::tmpfile();
  ASSERT_NE(output_file, nullptr);
  trace_depth = 3;
  phase p = empty_position(4);
  EXPECT_EQ(trace_move_line(&p), 0) << "one ply beyond: searched on";
  p.depth = 5;
  EXPECT_EQ(trace_move_line(&p), 1) << "further: cut";
  EXPECT_EQ(std::ftell(output_file), 0) << "nothing printed";
  // This fixture's TearDown restores output_file without closing the temporary one, so it is
  // closed here.
  std::fclose(output_file);
}

// ---------------------------------------------------------------------------------------
// Goal conditions

// A mate position at ply 3 of a three-ply problem, the defender's king on 11.
phase goal_position(bool pawn_drop, std::uint8_t last_from) {
  // The man that gives mate stands on 12, next to the king on 11, and is a pawn or a gold. A
  // last_from of NOP makes the move a drop. The hand is zeroed so that the men left over come from
  // the row alone.
  phase p = root_template;
  p.depth = 3;
  p.flags = PF_HI_MOVED;
  p.mv = no_move_template;
  p.mv.pc = pawn_drop ? PC_FU : PC_KI;
  p.mv.from = last_from;
  p.mv.to = make_square(1, 2);
  p.board[make_square(1, 1)] = PC_OU | B_YO;
  p.board[make_square(1, 2)] = p.mv.pc | B_HI;
  p.yo_king = make_square(1, 1);
  p.hi_king = NOP;
  for (auto& n : p.hi_hand) n = 0;
  return p;
}

TEST_F(Services, GoalConditionsOfAMate) {
  struct row {
    const char* what;
    std::uint64_t cond;
    bool pawn_drop;
    std::uint8_t from;  // NOP: the last move was a drop
    int hand_golds;     // left in the attacker's hand
    std::uint8_t king_square;  // 位置 target, NOP for none
    int stated_length;
    int ok;
    // In these rows the mark goes with failures over how the mate was given, such as a forbidden
    // pawn drop or a missing one. Failures over king square, length or leftover men return 0
    // without it.
    bool marked;  // the last move gets the solved mark
  };
  const std::uint8_t s11 = make_square(1, 1), s21 = make_square(2, 1), s13 = make_square(1, 3);
  const row rows[] = {
      {"a board move mates", 0, false, s13, 0, NOP, 3, 1, false},
      {"a gold drop mates", 0, false, NOP, 0, NOP, 3, 1, false},
      {"a pawn-drop mate fails", 0, true, NOP, 0, NOP, 3, 0, true},
      {"打歩可 allows it", COND_AF, true, NOP, 0, NOP, 3, 1, false},
      {"打歩 asks for it", COND_F, true, NOP, 0, NOP, 3, 1, false},
      {"打歩 refuses a board-move mate", COND_F, false, s13, 0, NOP, 3, 0, true},
      {"単純打歩 refuses a gold drop", COND_SF, false, NOP, 0, NOP, 3, 0, true},
      {"位置 on the king's square", COND_POS, false, s13, 0, s11, 3, 1, false},
      {"位置 elsewhere", COND_POS, false, s13, 0, s21, 3, 0, false},
      {"手数指定 at the stated length", COND_JD, false, s13, 0, NOP, 3, 1, false},
      {"手数指定 short of it", COND_JD, false, s13, 0, NOP, 5, 0, false},
      {"駒余り禁 with an empty hand", COND_NPL, false, s13, 0, NOP, 3, 1, false},
      {"駒余り禁 with a gold left", COND_NPL, false, s13, 1, NOP, 3, 0, false},
      {"煙 with three men", COND_2P, false, s13, 1, NOP, 3, 1, false},
      {"煙 with four men", COND_2P, false, s13, 2, NOP, 3, 0, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    cond_bits = r.cond;
    rule_kind = RK_DIRECT;
    // The position is always at ply 3, so a stated length of 5 is two plies short; the rows show
    // this mattering when COND_JD is set.
    length = static_cast<std::uint16_t>(r.stated_length);
    pos_kings[0] = r.king_square;
    pos_kings[1] = NOP;
    phase p = goal_position(r.pawn_drop, r.from);
    // Men in hand count towards 煙 as well: king, mating gold and one gold in hand make three,
    // which passes, and a second gold in hand makes four, which fails.
    p.hi_hand[PC_KI] = static_cast<std::int16_t>(r.hand_golds);
    EXPECT_EQ(goal_conditions_ok(&p), r.ok);
    EXPECT_EQ((p.mv.flags2 & MV2_SOLVED) != 0, r.marked);
  }
  cond_bits = 0;
  pos_kings[0] = pos_kings[1] = NOP;
}

}  // namespace
}  // namespace tovu
