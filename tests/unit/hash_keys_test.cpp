/*
 * Checks the 64-bit board key and 32-bit hand key of a position against keys computed from the
 * position itself. The tests first pin the generator and the order in which the key tables are
 * drawn from it, because the remaining comparisons rest on those tables. They then make a move, or
 * build the position after it by hand, update the child's keys from the parent's and compare with
 * a fresh computation, and mostly undo the step as well. Further tests cover retractions, the
 * terms that some rules mix into the hand key for the last move, and the free list of current-line
 * entries.
 */
#include "moves/hash_keys.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/option_words.h"
#include "core/rule_words.h"
#include "moves/make_move.h"
#include "moves/rule_hooks.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"
#include "run/option.h"
#include "run/rule.h"

namespace tovu {
namespace {

constexpr int PC_F2 = PC_F1 + 1;
constexpr int PC_C2 = PC_C1 + 1;
// A man with both colour bits set belongs to neither side alone, so a test for one bit also
// matches it.
constexpr std::uint8_t NEUTRAL = B_HI | B_YO;

constexpr std::uint8_t sq(int file, int rank) { return make_square(file, rank); }
constexpr std::uint8_t hi(int pc) { return static_cast<std::uint8_t>(B_HI | pc); }
constexpr std::uint8_t yo(int pc) { return static_cast<std::uint8_t>(B_YO | pc); }

// Fields not set here keep the template's values; captures, second squares and rebirths are filled
// in afterwards by the cases that need them. A drop has `NOP` as its origin, and `kind` starts
// equal to `pc`.
move make(int pc, int from, int to, std::uint8_t flags = 0) {
  move m = no_move_template;
  m.pc = m.kind = static_cast<std::uint8_t>(pc);
  m.from = static_cast<std::uint8_t>(from);
  m.to = static_cast<std::uint8_t>(to);
  m.flags = flags;
  return m;
}

// Replaces both keys with those of the position alone, so any term for the last move that was in
// the hand key is lost. It has to run after the men and hands are in place.
void rekey(phase& p) { compute_hash_keys(&p); }

::testing::AssertionResult keys_from_scratch(const phase& p) {
  // The computation writes the keys in place, so it works on a copy and leaves the position under
  // test untouched. A hand key that carries a last-move term makes this fail, which some tests
  // below expect.
  phase q = p;
  compute_hash_keys(&q);
  if (q.board_key == p.board_key && q.hand_key == p.hand_key) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hex << "board " << p.board_key << " vs " << q.board_key << ", hand "
                                       << p.hand_key << " vs " << q.hand_key;
}

// Makes a move with the search make-move and updates the child's keys from the parent's.
phase play(phase& parent, move m, int side) {
  // The child starts zeroed, so what it holds afterwards comes from the make-move and the key
  // update. The move is passed by value, which keeps the shared case tables unchanged if the
  // make-move writes to it.
  phase child{};
  int made = side == 0 ? hi_make_move(&parent, &m, &child) : yo_make_move(&parent, &m, &child);
  EXPECT_EQ(made, 0);
  (side == 0 ? hi_hash_update : yo_hash_update)(&parent, &child);
  return child;
}

// The earlier position rebuilt with the later one's keys gets its own keys back.
void expect_unmove_restores(const phase& later, const phase& earlier, int side) {
  // Only the two keys are taken from the later position; board, hands and last move are already
  // the earlier ones. The unmove therefore has to derive the key difference from the two positions
  // and the move in `later.mv`.
  phase e = earlier;
  e.board_key = later.board_key;
  e.hand_key = later.hand_key;
  (side == 0 ? hi_hash_unmove : yo_hash_unmove)(&later, &e);
  EXPECT_EQ(e.board_key, earlier.board_key);
  EXPECT_EQ(e.hand_key, earlier.hand_key);
}

// The generator keeps its state between calls, so it is reset before the tables are drawn;
// otherwise a second build would continue the sequence and give other keys. Tests call this again
// after changing the rule, the conditions or the census in `root_template.yo_hand`.
void rebuild_tables() {
  reset_hash_random();
  init_hash_key_tables();
}

// Fixture that puts the global rule hooks, piece records, rule state and options into a known
// state. The hooks are saved before anything is changed and put back at the end, since the tests
// overwrite them freely.
class Diff : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_slot_ = slot;
    reset_piece_state();
    reset_rule_state();
    reset_options();
    // The plain variants are the default; tests for a capture rule put their own variant in these
    // two slots.
    slot.hi_hash_move = hi_hash_move_plain;
    slot.yo_hash_move = yo_hash_move_plain;
    slot.needs_file_test = hook_return1;
    slot.hi_land = hi_land_plain_search;
    slot.yo_land = yo_land_plain_search;
    init_make_moves();
    // Last in the set-up, because the tables depend on the piece records and on the census that
    // the resets above put in place.
    rebuild_tables();
  }
  void TearDown() override {
    slot = saved_slot_;
    reset_piece_state();
    reset_rule_state();
    reset_options();
    init_make_moves();
    // Only the generator is put back; the tables stay as the test left them until the next set-up
    // builds them again.
    reset_hash_random();
  }

 private:
  rule_hooks saved_slot_{};
};

// ---- generator and tables ----

TEST_F(Diff, GeneratorIsTheReferenceMt19937) {
  mt19937_init_genrand(0);
  const std::uint32_t first[] = {2357136044u, 2546248239u, 3071714933u, 3626093760u, 2588848963u};
  for (std::uint32_t v : first) EXPECT_EQ(mt19937_genrand_int32(), v);
  // Five numbers were drawn above and this loop draws 994 more, for i from 6 to 999, so the next
  // one is number 1000.
  for (int i = 6; i < 1000; ++i) mt19937_genrand_int32();
  EXPECT_EQ(mt19937_genrand_int32(), 3043451800u);  // the 1000th draw

  // Drawn from before any seeding: the reference seed 5489.
  reset_hash_random();
  EXPECT_EQ(mt19937_genrand_int32(), 3499211612u);
  // One draw above and 9998 here make 9999, so the check below sees number 10000.
  for (int i = 2; i < 10000; ++i) mt19937_genrand_int32();
  EXPECT_EQ(mt19937_genrand_int32(), 4123659995u);

  // hash_random seeds with 0 at its first call and then keeps its state.
  reset_hash_random();
  EXPECT_EQ(hash_random(), 2357136044u);
  EXPECT_EQ(hash_random(), 2546248239u);
}

// Walks the tables in the order they are filled, taking one reference number for each expected
// draw. A draw added, dropped or moved shifts the ones after it, which would make stored keys
// useless.
TEST_F(Diff, TablesFollowTheFixedDrawOrder) {
  rule_kind = RK_DEVIL;
  length = 7;
  extra_cook_depth = 2;
  options |= OPT_WFS;
  // The census of a kind sets how many hand keys it gets: 3 here gives the limit 3 checked below,
  // and so four keys, for the counts 0 to 3.
  root_template.yo_hand[PC_F1] = 3;
  rebuild_tables();

  std::mt19937 ref(0);  // the same sequence, as the test above shows
  for (int s = 0; s < BOARD_SQUARES; ++s) {
    for (int pc = 0; pc < PIECE_CODES; ++pc) {
      // A code without a piece record has zero keys and uses up no draw, so defining one more
      // piece changes the keys drawn after it.
      if (!piece_records[pc]) {
        EXPECT_EQ(hi_board_keys[s][pc], 0u) << pc;
        EXPECT_EQ(yo_board_keys[s][pc], 0u) << pc;
        continue;
      }
      // The first draw is the high half. The two draws stand in separate statements because the
      // order of two calls within one sum would be unspecified.
      std::uint64_t h = static_cast<std::uint64_t>(ref()) << 32;
      h += ref();
      std::uint64_t y = static_cast<std::uint64_t>(ref()) << 32;
      y += ref();
      // Stops at the first mismatch, since a shifted sequence would make the later comparisons
      // fail as well.
      ASSERT_EQ(hi_board_keys[s][pc], h) << s << " " << pc;
      ASSERT_EQ(yo_board_keys[s][pc], y) << s << " " << pc;
    }
  }
  EXPECT_EQ(hand_key_limit[PC_FU], 18);
  EXPECT_EQ(hand_key_limit[PC_HI], 2);
  EXPECT_EQ(hand_key_limit[PC_F1], 3);
  std::uint32_t empty_hand = 0;
  for (int k = 0; k < HAND_KINDS; ++k) {
    // The limit itself is included: a kind with the limit 18 takes 19 draws, one of them for
    // holding none.
    for (int n = 0; n <= hand_key_limit[k]; ++n) ASSERT_EQ(hand_keys[k][n], ref()) << k << " " << n;
    // The key of an empty hand is not zero: it combines by exclusive or the count-zero keys of the
    // kinds 1 to `PC_F9`. Kind 0 is left out of it although its keys are checked in the loop.
    if (k >= 1 && k <= PC_F9) empty_hand ^= hand_keys[k][0];
  }
  EXPECT_EQ(root_template.hand_key, empty_hand);
  // The codes from `PC_TO` to `PC_P9` have draws of their own, straight after the hand keys. The
  // two other codes checked below reuse their count-zero hand key, and 0xff gives zero, which
  // changes nothing when combined.
  for (int pc = PC_TO; pc <= PC_P9; ++pc) EXPECT_EQ(mover_key(pc), ref()) << pc;
  EXPECT_EQ(mover_key(PC_KI), hand_keys[PC_KI][0]);
  EXPECT_EQ(mover_key(PC_C1), hand_keys[PC_C1][0]);
  EXPECT_EQ(mover_key(0xff), 0u);
  // The count is the length 7, plus the extra depth 2, plus 30, so 39 salts; the loop below
  // indexes by it, hence the hard stop.
  ASSERT_EQ(ply_key_salt_count, 7 + 2 + 30);
  for (int i = 0; i < ply_key_salt_count; ++i) EXPECT_EQ(ply_key_salts[i], ref());
  EXPECT_EQ(bfs_key_salt, ref());
}

TEST_F(Diff, EveryRunGivesTheSameKeys) {
  phase p = root_template;
  p.board[sq(5, 9)] = hi(PC_OU);
  p.board[sq(5, 1)] = yo(PC_OU);
  p.board[sq(2, 3)] = hi(PC_TO);
  p.hi_hand[PC_KI] = 1;
  p.yo_hand[PC_KI] = 3;
  compute_hash_keys(&p);
  const std::uint64_t board = p.board_key;
  const std::uint32_t hand = p.hand_key;
  rebuild_tables();
  // The tables were rebuilt while the position stayed the same, so equal keys mean that the tables
  // themselves came out the same.
  compute_hash_keys(&p);
  EXPECT_EQ(p.board_key, board);
  EXPECT_EQ(p.hand_key, hand);
  // The first four draws make the attacker and defender keys of code 0 on square 0.
  EXPECT_EQ(hi_board_keys[0][0], (2357136044ULL << 32) + 2546248239ULL);
  EXPECT_EQ(yo_board_keys[0][0], (3071714933ULL << 32) + 3626093760ULL);
  // Pinned: keys stored by an earlier run are read back by a later one.
  EXPECT_EQ(p.board_key, 0xb20864e746978015ULL);
  EXPECT_EQ(p.hand_key, 0x4f8101d4u);
  // Neither the defender's hand nor an obstacle is part of the keys.
  p.yo_hand[PC_KI] = 0;
  p.board[sq(1, 1)] = PC_ROCK;
  compute_hash_keys(&p);
  EXPECT_EQ(p.board_key, board);
  EXPECT_EQ(p.hand_key, hand);
}

// ---- incremental updates made with the make-moves ----

struct made_case {
  const char* name;
  // 0 is the attacker (the `hi_` functions) and 1 the defender (the `yo_` functions), in this
  // table and in those below.
  int side;
  // Places the men on a copy of `root_template`; the keys are computed after it has run.
  void (*setup)(phase& p);
  move m;
};

const made_case made_cases[] = {
    {"attacker drop", 0, [](phase& p) { p.hi_hand[PC_KE] = 2; }, make(PC_KE, NOP, sq(5, 5))},
    {"last piece of a kind dropped", 0, [](phase& p) { p.hi_hand[PC_HI] = 1; }, make(PC_HI, NOP, sq(1, 1))},
    {"defender drop", 1, [](phase&) {}, make(PC_KI, NOP, sq(5, 2))},
    {"promotion", 0, [](phase& p) { p.board[sq(2, 4)] = hi(PC_FU); }, make(PC_FU, sq(2, 4), sq(2, 3), MV_PROMOTE)},
    {"capture of a promoted man into hand", 0,
     [](phase& p) {
       p.board[sq(2, 8)] = hi(PC_HI);
       p.board[sq(2, 3)] = yo(PC_TO);
       // The captured `PC_TO` is held as a `PC_FU`, so the count goes from 3 to 4 and the hand key
       // has to exchange the pawn key for 3 with the one for 4.
       p.hi_hand[PC_FU] = 3;
     },
     make(PC_HI, sq(2, 8), sq(2, 3))},
    {"promoting capture", 0,
     [](phase& p) {
       p.board[sq(8, 8)] = hi(PC_KA);
       p.board[sq(3, 3)] = yo(PC_KI);
     },
     make(PC_KA, sq(8, 8), sq(3, 3), MV_PROMOTE)},
    {"defender capture", 1,
     [](phase& p) {
       p.board[sq(5, 2)] = yo(PC_GI);
       p.board[sq(5, 3)] = hi(PC_KI);
     },
     make(PC_GI, sq(5, 2), sq(5, 3))},
    {"two pawns taken by one move", 0,
     [](phase& p) {
       p.board[sq(5, 9)] = hi(PC_HI);
       p.board[sq(5, 6)] = yo(PC_FU);
       p.board[sq(5, 5)] = yo(PC_FU);
       // With one pawn already held, taking two brings the count to 3. The update has to go from
       // the key for 1 to the key for 3, not change the same count twice as if each pawn came
       // alone.
       p.hi_hand[PC_FU] = 1;
     },
     [] {
       move m = make(PC_HI, sq(5, 9), sq(5, 5));
       // The second victim stands between origin and destination and is named by `sq2`; the man on
       // the destination is the ordinary capture.
       m.sq2 = sq(5, 6);
       return m;
     }()},
    {"null move promoting in place", 0, [](phase& p) { p.board[sq(2, 3)] = hi(PC_GI); },
     make(PC_GI, sq(2, 3), sq(2, 3), MV_PROMOTE)},
    {"neutral man moved by the attacker", 0,
     [](phase& p) {
       // Moved by the attacker although the defender's bit is set too, so taking it off its origin
       // has to use the same keys as the full computation does for a neutral man.
       p.board[sq(5, 5)] = NEUTRAL | PC_F1;
       p.board[sq(5, 4)] = yo(PC_FU);
     },
     make(PC_F1, sq(5, 5), sq(5, 4))},
    {"neutral man captured by the attacker", 0,
     [](phase& p) {
       p.board[sq(5, 9)] = hi(PC_KY);
       p.board[sq(5, 4)] = NEUTRAL | PC_F1;
     },
     make(PC_KY, sq(5, 9), sq(5, 4))},
    {"neutral man dropped by the attacker", 0, [](phase& p) { p.hi_hand[PC_F1] = 1; }, make(PC_F1, NOP, sq(4, 4))},
    {"neutral man captured by the defender", 1,
     [](phase& p) {
       p.board[sq(5, 1)] = yo(PC_HI);
       p.board[sq(5, 6)] = NEUTRAL | PC_F1;
     },
     make(PC_HI, sq(5, 1), sq(5, 6))},
};

TEST_F(Diff, UpdateAfterEachMoveKindEqualsKeysFromScratch) {
  PIECE(PC_F1).attr = static_cast<std::int32_t>(B_PA_DEFINED | B_PA_PIECE | B_PA_NEUTRAL | B_PA_HAND);
  // The neutral man can be captured and held, so the census has to allow for it before the tables
  // are rebuilt; without it there might be no hand key for a count of 1.
  root_template.yo_hand[PC_F1] = 2;
  rebuild_tables();
  for (const made_case& c : made_cases) {
    SCOPED_TRACE(c.name);
    phase p = root_template;
    c.setup(p);
    // The copy came with the template's keys, which do not include the men just placed.
    rekey(p);
    phase child = play(p, c.m, c.side);
    EXPECT_TRUE(keys_from_scratch(child));
    // Each case changes the board, so an update that left the board key alone is caught here as
    // well.
    EXPECT_NE(child.board_key, p.board_key);
    expect_unmove_restores(child, p, c.side);
  }
}

TEST_F(Diff, DefenderMovesChangeOnlyTheBoardKey) {
  phase p = root_template;
  p.board[sq(5, 2)] = yo(PC_GI);
  p.board[sq(5, 3)] = hi(PC_KI);
  rekey(p);
  phase captured = play(p, make(PC_GI, sq(5, 2), sq(5, 3)), 1);
  // The gold goes to the defender's hand, which is not part of the hand key; the drop below takes
  // one out of that hand with the same result.
  EXPECT_EQ(captured.hand_key, p.hand_key);
  phase dropped = play(p, make(PC_KI, NOP, sq(9, 9)), 1);
  EXPECT_EQ(dropped.hand_key, p.hand_key);
}

TEST_F(Diff, ChameleonsAreHeldUnderTheirHandCode) {
  // F1 is the chameleon held in hand; C1 and C2 are its board forms, each turning into the other.
  const std::int32_t attr = static_cast<std::int32_t>(B_PA_DEFINED | B_PA_PIECE | B_PA_HAND | B_PA_CHAMELEON);
  PIECE(PC_F1).attr = PIECE(PC_C1).attr = PIECE(PC_C2).attr = attr;
  PIECE(PC_C1).chameleon_next = PC_C2;
  PIECE(PC_C2).chameleon_next = PC_C1;
  chameleon_forms[0].pc = PC_C1;
  chameleon_forms[1].pc = PC_C2;
  chameleon_count = 2;
  role_pc.chameleon_pc = PC_F1;
  root_template.yo_hand[PC_F1] = 2;  // the census total of all chameleons
  // The board forms have no census of their own, since a held chameleon is counted under `PC_F1`.
  root_template.yo_hand[PC_C1] = root_template.yo_hand[PC_C2] = 0;
  rebuild_tables();

  phase p = root_template;
  p.board[sq(2, 8)] = hi(PC_HI);
  p.board[sq(2, 3)] = yo(PC_C2);
  p.board[sq(7, 7)] = hi(PC_C1);
  p.hi_hand[PC_F1] = 1;
  rekey(p);
  phase taken = play(p, make(PC_HI, sq(2, 8), sq(2, 3)), 0);
  // Capturing the `PC_C2` raises the count of `PC_F1` from 1 to 2, so the update has to map the
  // captured board form to the hand code.
  ASSERT_EQ(taken.hi_hand[PC_F1], 2);
  EXPECT_TRUE(keys_from_scratch(taken));
  EXPECT_NE(taken.hand_key, p.hand_key);
  expect_unmove_restores(taken, p, 0);

  phase dropped = play(taken, make(PC_C1, NOP, sq(5, 5)), 0);
  ASSERT_EQ(dropped.hi_hand[PC_F1], 1);
  // Dropping `PC_C1` takes one from `PC_F1`; an update that used the dropped code would change the
  // hand key of a kind that is not held.
  ASSERT_EQ(dropped.hi_hand[PC_C1], 0);
  EXPECT_TRUE(keys_from_scratch(dropped));
  EXPECT_NE(dropped.hand_key, taken.hand_key);
  expect_unmove_restores(dropped, taken, 0);

  phase turned = play(dropped, make(PC_C1, sq(7, 7), sq(7, 6)), 0);
  // The man leaves 77 as `PC_C1` and arrives on 76 as `PC_C2`, so the key removed and the key
  // added belong to different codes.
  ASSERT_EQ(turned.board[sq(7, 6)], hi(PC_C2));
  EXPECT_TRUE(keys_from_scratch(turned));
}

TEST_F(Diff, ImitatorSquareIsPartOfTheBoardKey) {
  role_pc.imitator_pc = PC_F2;
  rebuild_tables();
  phase p = root_template;
  p.board[sq(5, 9)] = hi(PC_KI);
  p.imitator = sq(5, 5);
  rekey(p);
  phase c = p;  // the Imitator steps as the mover did
  c.board[sq(5, 9)] = 0;
  c.board[sq(5, 8)] = hi(PC_KI);
  c.imitator = sq(5, 4);
  // The update is given only the two positions, so the move between them has to be stored in the
  // child. Nothing makes the move here, which is why the depth is raised by hand too.
  c.mv = make(PC_KI, sq(5, 9), sq(5, 8));
  ++c.depth;
  hi_hash_update(&p, &c);
  EXPECT_TRUE(keys_from_scratch(c));
  expect_unmove_restores(c, p, 0);
  phase moved_only = c;
  // Same men on the same squares with only the Imitator back on 55, so a difference in the board
  // key can come only from its square.
  moved_only.imitator = sq(5, 5);
  rekey(moved_only);
  EXPECT_NE(moved_only.board_key, c.board_key);
}

// ---- the board-move variant of each capture rule, children built by hand ----

struct rule_case {
  const char* name;
  int side;
  hash_move_fn hash_move;
  // Fills in the parent's men, copies the parent to the child and changes the child to the
  // position after the move, with that move in `child.mv`. The make-move is not involved, so a
  // failure points at the key update.
  void (*build)(phase& parent, phase& child);
};

// Puts the given bytes on their squares.
void set(phase& p, std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> men) {
  for (auto [s, b] : men) p.board[s] = b;
}

const rule_case rule_cases[] = {
    {"Circe: promoted victim reborn unpromoted", 0, hi_hash_move_circe,
     [](phase& p, phase& c) {
       set(p, {{sq(2, 8), hi(PC_HI)}, {sq(2, 3), yo(PC_NG)}});
       c = p;
       set(c, {{sq(2, 8), 0}, {sq(2, 3), hi(PC_HI)}, {sq(7, 1), yo(PC_GI)}});
       c.mv = make(PC_HI, sq(2, 8), sq(2, 3), MV_REBIRTH);
       // The captured code is recorded as it stood on the board, promoted, while the reborn man on
       // 71 is the unpromoted `PC_GI`. The hands stay as they are.
       c.mv.cap = PC_NG;
       c.mv.reborn = sq(7, 1);
     }},
    {"Circe: victim reborn on the capturer's origin", 0, hi_hash_move_circe,
     [](phase& p, phase& c) {
       set(p, {{sq(3, 1), hi(PC_KA)}, {sq(5, 3), yo(PC_GI)}});
       c = p;
       set(c, {{sq(3, 1), yo(PC_GI)}, {sq(5, 3), hi(PC_KA)}});
       c.mv = make(PC_KA, sq(3, 1), sq(5, 3), MV_REBIRTH);
       c.mv.cap = PC_GI;
       // The origin is not empty after the move: its key changes from the attacker's `PC_KA` to
       // the defender's `PC_GI`.
       c.mv.reborn = sq(3, 1);
     }},
    {"Circe: no rebirth square, the victim goes to hand", 0, hi_hash_move_circe,
     [](phase& p, phase& c) {
       set(p, {{sq(2, 8), hi(PC_HI)}, {sq(2, 3), yo(PC_KI)}});
       c = p;
       set(c, {{sq(2, 8), 0}, {sq(2, 3), hi(PC_HI)}});
       // Without `MV_REBIRTH` this is an ordinary capture; the parent already holds one gold, so
       // the count goes from 1 to 2.
       ++c.hi_hand[PC_KI];
       c.mv = make(PC_HI, sq(2, 8), sq(2, 3));
       c.mv.cap = PC_KI;
     }},
    {"Circe: defender capture reborn for the attacker", 1, yo_hash_move_circe,
     [](phase& p, phase& c) {
       set(p, {{sq(5, 5), yo(PC_KI)}, {sq(5, 6), hi(PC_FU)}});
       c = p;
       set(c, {{sq(5, 5), 0}, {sq(5, 6), yo(PC_KI)}, {sq(5, 7), hi(PC_FU)}});
       c.mv = make(PC_KI, sq(5, 5), sq(5, 6), MV_REBIRTH);
       c.mv.cap = PC_FU;
       c.mv.reborn = sq(5, 7);
     }},
    {"Anticirce: capturer reborn at home", 0, hi_hash_move_anticirce,
     [](phase& p, phase& c) {
       set(p, {{sq(2, 5), hi(PC_HI)}, {sq(5, 5), yo(PC_KI)}});
       c = p;
       set(c, {{sq(2, 5), 0}, {sq(5, 5), 0}, {sq(2, 8), hi(PC_HI)}});
       ++c.hi_hand[PC_KI];
       c.mv = make(PC_HI, sq(2, 5), sq(5, 5), MV_REBIRTH);
       c.mv.cap = PC_KI;
       c.mv.reborn = sq(2, 8);
     }},
    {"Anticirce: capturer reborn on its own origin", 0, hi_hash_move_anticirce,
     [](phase& p, phase& c) {
       set(p, {{sq(8, 8), hi(PC_KA)}, {sq(5, 5), yo(PC_FU)}});
       c = p;
       set(c, {{sq(5, 5), 0}});
       ++c.hi_hand[PC_FU];
       c.mv = make(PC_KA, sq(8, 8), sq(5, 5), MV_REBIRTH);
       c.mv.cap = PC_FU;
       // The capturer ends where it began, so its removal and its return have to cancel out, and
       // only the victim leaves the board key.
       c.mv.reborn = sq(8, 8);
     }},
    {"Anticirce: defender capturer reborn promoted", 1, yo_hash_move_anticirce,
     [](phase& p, phase& c) {
       set(p, {{sq(8, 5), yo(PC_HI)}, {sq(5, 5), hi(PC_KI)}});
       c = p;
       set(c, {{sq(8, 5), 0}, {sq(5, 5), 0}, {sq(8, 2), yo(PC_RY)}});
       // This count changes without changing the hand key, which leaves the defender's hand out.
       ++c.yo_hand[PC_KI];
       c.mv = make(PC_HI, sq(8, 5), sq(5, 5), MV_REBIRTH | MV_PROMOTE);
       c.mv.cap = PC_KI;
       c.mv.reborn = sq(8, 2);
     }},
    {"PWC: victim placed on the origin", 0, hi_hash_move_pwc,
     [](phase& p, phase& c) {
       set(p, {{sq(4, 8), hi(PC_GI)}, {sq(4, 7), yo(PC_TO)}});
       c = p;
       set(c, {{sq(4, 8), yo(PC_TO)}, {sq(4, 7), hi(PC_GI)}});
       c.mv = make(PC_GI, sq(4, 8), sq(4, 7), MV_REBIRTH);
       c.mv.cap = PC_TO;
       // The victim keeps its promotion here, unlike in the first Circe case, so the key placed on
       // 48 is that of `PC_TO`.
       c.mv.reborn = sq(4, 8);
     }},
    {"PWC: second victim placed on the origin", 0, hi_hash_move_pwc,
     [](phase& p, phase& c) {
       set(p, {{sq(5, 9), hi(PC_F1)}, {sq(5, 8), yo(PC_KI)}});
       c = p;
       set(c, {{sq(5, 9), yo(PC_KI)}, {sq(5, 8), 0}, {sq(5, 7), hi(PC_F1)}});
       c.mv = make(PC_F1, sq(5, 9), sq(5, 7));
       c.mv.sq2 = sq(5, 8);
       c.mv.cap2 = PC_KI;
       // Only the second victim is reborn: the move has no `MV_REBIRTH`, and `cap2` and `reborn2`
       // describe what happens.
       c.mv.reborn2 = sq(5, 9);
     }},
    {"PWC: defender captures, the attacker man placed", 1, yo_hash_move_pwc,
     [](phase& p, phase& c) {
       set(p, {{sq(5, 2), yo(PC_KI)}, {sq(5, 3), hi(PC_HI)}});
       c = p;
       set(c, {{sq(5, 2), hi(PC_HI)}, {sq(5, 3), yo(PC_KI)}});
       c.mv = make(PC_KI, sq(5, 2), sq(5, 3), MV_REBIRTH);
       c.mv.cap = PC_HI;
       c.mv.reborn = sq(5, 2);
     }},
    {"Rifle: promoting capture, the capturer stays", 0, hi_hash_move_rifle,
     [](phase& p, phase& c) {
       set(p, {{sq(2, 8), hi(PC_HI)}, {sq(2, 3), yo(PC_KI)}});
       c = p;
       set(c, {{sq(2, 8), hi(PC_RY)}, {sq(2, 3), 0}});
       ++c.hi_hand[PC_KI];
       c.mv = make(PC_HI, sq(2, 8), sq(2, 3), MV_REBIRTH | MV_PROMOTE);
       c.mv.cap = PC_KI;
       // The rebirth square equals the origin, so the capturer never settles on 23; its key on 28
       // changes from `PC_HI` to `PC_RY` because of the promotion.
       c.mv.reborn = sq(2, 8);
     }},
    {"Rifle: defender capture", 1, yo_hash_move_rifle,
     [](phase& p, phase& c) {
       set(p, {{sq(5, 1), yo(PC_KY)}, {sq(5, 6), hi(PC_GI)}});
       c = p;
       set(c, {{sq(5, 6), 0}});
       ++c.yo_hand[PC_GI];
       c.mv = make(PC_KY, sq(5, 1), sq(5, 6), MV_REBIRTH);
       c.mv.cap = PC_GI;
       c.mv.reborn = sq(5, 1);
     }},
    {"Messigny: exchange with a defender man", 0, hi_hash_move_messigny,
     [](phase& p, phase& c) {
       set(p, {{sq(5, 9), hi(PC_KI)}, {sq(5, 1), yo(PC_KI)}});
       c = p;
       set(c, {{sq(5, 9), yo(PC_KI)}, {sq(5, 1), hi(PC_KI)}});
       c.mv = make(PC_KI, sq(5, 9), sq(5, 1), MV_EXCHANGE);
     }},
    {"Messigny: exchange with an own man", 0, hi_hash_move_messigny,
     [](phase& p, phase& c) {
       set(p, {{sq(5, 9), hi(PC_KI)}, {sq(4, 9), hi(PC_KI)}});
       c = p;
       // Two equal men of one side change places, so the child's board equals the parent's and the
       // update has to end with an unchanged board key.
       c.mv = make(PC_KI, sq(5, 9), sq(4, 9), MV_EXCHANGE);
     }},
    {"Messigny: defender exchange", 1, yo_hash_move_messigny,
     [](phase& p, phase& c) {
       set(p, {{sq(2, 2), yo(PC_GI)}, {sq(8, 8), hi(PC_GI)}});
       c = p;
       set(c, {{sq(2, 2), hi(PC_GI)}, {sq(8, 8), yo(PC_GI)}});
       c.mv = make(PC_GI, sq(2, 2), sq(8, 8), MV_EXCHANGE);
     }},
    {"Andernach: capture recolours the mover", 0, hi_hash_move_andernach,
     [](phase& p, phase& c) {
       set(p, {{sq(5, 7), hi(PC_GI)}, {sq(5, 6), yo(PC_FU)}});
       c = p;
       set(c, {{sq(5, 7), 0}, {sq(5, 6), yo(PC_GI)}});
       ++c.hi_hand[PC_FU];
       c.mv = make(PC_GI, sq(5, 7), sq(5, 6), MV_RECOLOUR);
       c.mv.cap = PC_FU;
     }},
    {"Andernach: defender recoloured in place", 1, yo_hash_move_andernach,
     [](phase& p, phase& c) {
       set(p, {{sq(5, 2), yo(PC_KI)}});
       c = p;
       set(c, {{sq(5, 2), hi(PC_KI)}});
       // Origin and destination are the same square, so only the colour changes, and with it which
       // of the two board tables supplies the key.
       c.mv = make(PC_KI, sq(5, 2), sq(5, 2), MV_RECOLOUR);
     }},
};

TEST_F(Diff, CaptureRuleVariantsEqualKeysFromScratch) {
  for (const rule_case& c : rule_cases) {
    SCOPED_TRACE(c.name);
    phase p = root_template;
    // Hands that are not empty make a capture go from a count of 1 to 2, so an update that assumed
    // an empty hand would fail.
    p.hi_hand[PC_FU] = 1;
    p.hi_hand[PC_KI] = 1;
    phase child{};
    c.build(p, child);
    rekey(p);
    // The child was copied before the parent's keys were computed and still has the template's;
    // they are replaced by the parent's before the update runs.
    child.board_key = p.board_key;
    child.hand_key = p.hand_key;
    child.depth = static_cast<std::uint16_t>(p.depth + 1);
    (c.side == 0 ? slot.hi_hash_move : slot.yo_hash_move) = c.hash_move;
    (c.side == 0 ? hi_hash_update : yo_hash_update)(&p, &child);
    // There is no check here that the board key changed, because the exchange of two own golds
    // above leaves it as it was.
    EXPECT_TRUE(keys_from_scratch(child));
    expect_unmove_restores(child, p, c.side);
  }
}

// ---- retractions ----

struct retract_case {
  const char* name;
  int side;
  // The move taken back is stored in `earlier.mv`, whereas the cases above keep it in the position
  // that the move produced.
  void (*build)(phase& later, phase& earlier);
};

const retract_case retract_cases[] = {
    {"drop taken back", 0,
     [](phase& l, phase& e) {
       set(l, {{sq(5, 5), hi(PC_FU)}});
       e = l;
       e.board[sq(5, 5)] = 0;
       // The pawn returns from the board to the hand, so the count goes from 0 to 1 while its
       // square empties.
       ++e.hi_hand[PC_FU];
       e.mv = make(PC_FU, NOP, sq(5, 5));
     }},
    {"capture and promotion taken back", 0,
     [](phase& l, phase& e) {
       set(l, {{sq(2, 3), hi(PC_TO)}});
       l.hi_hand[PC_KI] = 1;
       e = l;
       set(e, {{sq(2, 4), hi(PC_FU)}, {sq(2, 3), yo(PC_KI)}});
       // Taking back the capture also gives up the captured gold, so the hand goes from 1 to 0.
       e.hi_hand[PC_KI] = 0;
       e.mv = make(PC_FU, sq(2, 4), sq(2, 3), MV_PROMOTE);
       e.mv.cap = PC_KI;
     }},
    {"Anticirce: capturer taken back from its rebirth square", 0,
     [](phase& l, phase& e) {
       set(l, {{sq(2, 8), hi(PC_HI)}});
       l.hi_hand[PC_KI] = 1;
       e = l;
       set(e, {{sq(2, 8), 0}, {sq(2, 5), hi(PC_HI)}, {sq(5, 5), yo(PC_KI)}});
       e.hi_hand[PC_KI] = 0;
       e.mv = make(PC_HI, sq(2, 5), sq(5, 5), MV_REBIRTH);
       e.mv.cap = PC_KI;
       e.mv.reborn = sq(2, 8);
     }},
    {"PWC: captured man taken back from the origin", 0,
     [](phase& l, phase& e) {
       set(l, {{sq(4, 8), yo(PC_KI)}, {sq(4, 7), hi(PC_GI)}});
       l.hi_hand[PC_KI] = 1;  // another gold in hand stays there
       e = l;
       set(e, {{sq(4, 8), hi(PC_GI)}, {sq(4, 7), yo(PC_KI)}});
       e.mv = make(PC_GI, sq(4, 8), sq(4, 7), MV_REBIRTH);
       // The man goes back from the origin to 47 and the hand stays at 1. The flag is set but
       // `reborn` keeps the template's value, unlike in the Anticirce case above.
       e.mv.cap = PC_KI;
     }},
    {"defender uncapture of a neutral man", 1,
     [](phase& l, phase& e) {
       set(l, {{sq(5, 3), yo(PC_KI)}});
       l.yo_hand[PC_F1] = 1;
       e = l;
       set(e, {{sq(5, 2), yo(PC_KI)}, {sq(5, 3), NEUTRAL | PC_F1}});
       e.yo_hand[PC_F1] = 0;
       e.mv = make(PC_KI, sq(5, 2), sq(5, 3));
       e.mv.cap = PC_F1;
     }},
};

TEST_F(Diff, RetractionKeysEqualKeysFromScratch) {
  PIECE(PC_F1).attr = static_cast<std::int32_t>(B_PA_DEFINED | B_PA_PIECE | B_PA_NEUTRAL | B_PA_HAND);
  for (const retract_case& c : retract_cases) {
    SCOPED_TRACE(c.name);
    phase later = root_template;
    phase earlier{};
    c.build(later, earlier);
    rekey(later);
    // The retraction starts from the later position's keys and has to turn them into those of the
    // earlier one, which already has its own board and hands.
    earlier.board_key = later.board_key;
    earlier.hand_key = later.hand_key;
    (c.side == 0 ? hi_hash_retract : yo_hash_retract)(&later, &earlier);
    EXPECT_TRUE(keys_from_scratch(earlier));
  }
}

// ---- history terms ----

// A line that returns to its first position after six plies: the attacker rook goes round
// 2八-2五-2三 and the defender bishop round 9一-7三-6四.
struct line_result {
  // `plies[i]` is the position after i moves, so an odd index was reached by the attacker.
  phase plies[8];
};

line_result play_round_trip() {
  line_result r{};
  r.plies[0] = root_template;
  r.plies[0].board[sq(2, 8)] = hi(PC_HI);
  r.plies[0].board[sq(9, 1)] = yo(PC_KA);
  rekey(r.plies[0]);
  // Each side needs three moves for its round, so the position recurs after six plies and no move
  // directly takes back the same side's previous one. The seventh move repeats the first, so that
  // `plies[7]` matches `plies[1]` in its last move too.
  const move moves[] = {make(PC_HI, sq(2, 8), sq(2, 5)), make(PC_KA, sq(9, 1), sq(7, 3)),
                        make(PC_HI, sq(2, 5), sq(2, 3)), make(PC_KA, sq(7, 3), sq(6, 4)),
                        make(PC_HI, sq(2, 3), sq(2, 8)), make(PC_KA, sq(6, 4), sq(9, 1)),
                        make(PC_HI, sq(2, 8), sq(2, 5))};
  for (int i = 0; i < 7; ++i) {
    int side = i % 2;
    r.plies[i + 1] = play(r.plies[i], moves[i], side);
  }
  return r;
}

TEST_F(Diff, MimicTermNamesTheLastMoverOnly) {
  cond_bits = COND_MK;
  rebuild_tables();
  line_result r = play_round_trip();
  for (int i = 1; i <= 7; ++i) {
    SCOPED_TRACE(i);
    phase scratch = r.plies[i];
    compute_hash_keys(&scratch);
    EXPECT_EQ(r.plies[i].board_key, scratch.board_key);
    // The full computation has no term for the last mover, so it is combined in here. The term
    // sits in the hand key, and the board key is compared without it.
    EXPECT_EQ(r.plies[i].hand_key, scratch.hand_key ^ mover_key(r.plies[i].mv.pc));
    // Going back from ply 2 or later has to exchange two terms: the later mover's comes out and
    // the earlier mover's goes back in. Ply 0 was keyed from scratch and has none.
    expect_unmove_restores(r.plies[i], r.plies[i - 1], i % 2 == 1 ? 0 : 1);
  }
  // The repetition is seen: same position, same last mover.
  EXPECT_EQ(r.plies[7].board_key, r.plies[1].board_key);
  EXPECT_EQ(r.plies[7].hand_key, r.plies[1].hand_key);
  // Back at the start board, but the bishop may not move now: another key.
  EXPECT_EQ(r.plies[6].board_key, r.plies[0].board_key);
  // The last mover at ply 6 is the bishop, while ply 0 has no term, so the keys differ although
  // the men stand alike.
  EXPECT_NE(r.plies[6].hand_key, r.plies[0].hand_key);
  // A drop carries the term too.
  phase p = r.plies[0];
  p.hi_hand[PC_KI] = 1;
  rekey(p);
  phase dropped = play(p, make(PC_KI, NOP, sq(5, 5)), 0);
  phase scratch = dropped;
  compute_hash_keys(&scratch);
  EXPECT_EQ(dropped.hand_key, scratch.hand_key ^ mover_key(PC_KI));
  EXPECT_NE(mover_key(PC_TO), mover_key(PC_FU));
}

TEST_F(Diff, RifleAndAllInKeysKeepRepetitionsVisible) {
  struct variant {
    const char* name;
    std::uint64_t cond;
    hash_move_fn hi_move, yo_move;
    bool start_board_same_key;  // after the round trip, back at the first board
  };
  const variant variants[] = {
      {"Rifle", COND_RF, hi_hash_move_rifle, yo_hash_move_rifle, true},
      {"All-in-Shogi", COND_AIS, hi_hash_move_plain, yo_hash_move_plain, false},
      {"All-in-Shogi and Rifle", COND_AIS | COND_RF, hi_hash_move_rifle, yo_hash_move_rifle, false},
  };
  for (const variant& v : variants) {
    SCOPED_TRACE(v.name);
    cond_bits = v.cond;
    slot.hi_hash_move = v.hi_move;
    slot.yo_hash_move = v.yo_move;
    rebuild_tables();
    line_result r = play_round_trip();
    for (int i = 1; i <= 7; ++i) expect_unmove_restores(r.plies[i], r.plies[i - 1], i % 2 == 1 ? 0 : 1);
    EXPECT_EQ(r.plies[7].board_key, r.plies[1].board_key);
    EXPECT_EQ(r.plies[7].hand_key, r.plies[1].hand_key);
    // Under Rifle alone the first position gets its own hand key back. With All-in-Shogi the
    // bishop's last move leaves a term that ply 0 lacks.
    EXPECT_EQ(r.plies[6].hand_key == r.plies[0].hand_key, v.start_board_same_key);
    // The combined variant is left out on purpose of this check: its quiet last move leaves a term
    // that a computation from scratch does not have.
    if (v.cond == COND_RF) {
      EXPECT_TRUE(keys_from_scratch(r.plies[7]));
    }
  }
}

TEST_F(Diff, AllInTermOnlyWhileTheLastMoveCanBeTakenBack) {
  cond_bits = COND_AIS;
  rebuild_tables();
  phase p = root_template;
  p.board[sq(2, 4)] = hi(PC_FU);
  p.board[sq(8, 8)] = hi(PC_KA);
  p.board[sq(7, 7)] = yo(PC_FU);
  rekey(p);
  // A promotion or a capture cannot be taken back: no term.
  EXPECT_TRUE(keys_from_scratch(play(p, make(PC_FU, sq(2, 4), sq(2, 3), MV_PROMOTE), 0)));
  EXPECT_TRUE(keys_from_scratch(play(p, make(PC_KA, sq(8, 8), sq(7, 7)), 0)));
  // Gold 5九-4八 beside a gold on 6八, or gold 5九-6八 beside one on 4八: one board, but the
  // move that may not be taken back differs.
  phase pa = root_template;
  pa.board[sq(5, 9)] = hi(PC_KI);
  pa.board[sq(6, 8)] = hi(PC_KI);
  rekey(pa);
  phase pb = root_template;
  pb.board[sq(5, 9)] = hi(PC_KI);
  pb.board[sq(4, 8)] = hi(PC_KI);
  rekey(pb);
  phase a = play(pa, make(PC_KI, sq(5, 9), sq(4, 8)), 0);
  phase b = play(pb, make(PC_KI, sq(5, 9), sq(6, 8)), 0);
  // Both lines end with golds on 48 and 68, so only the hand key can tell the two last moves
  // apart.
  EXPECT_EQ(a.board_key, b.board_key);
  EXPECT_NE(a.hand_key, b.hand_key);
  EXPECT_FALSE(keys_from_scratch(a));
}

// ---- current-line entries ----

TEST_F(Diff, CurrentLineEntriesComeInZeroedBlocks) {
  // Forces the next call to make a new block, so that the addresses below can be compared with its
  // first entry.
  sph_free_list = nullptr;
  std::set<sph_entry*> seen;
  sph_entry* first = sph_alloc();
  seen.insert(first);
  for (int i = 1; i < SPH_BLOCK_ENTRIES; ++i) {
    sph_entry* e = sph_alloc();
    ASSERT_EQ(e, first + i);
    EXPECT_EQ(e->board_key, 0u);
    EXPECT_EQ(e->hand_key, 0u);
    EXPECT_EQ(e->last_to, 0u);
    seen.insert(e);
  }
  // The block has been used up exactly; the next call has to make another one.
  EXPECT_EQ(sph_free_list, nullptr);
  sph_entry* next_block = sph_alloc();
  EXPECT_EQ(seen.count(next_block), 0u);
  EXPECT_EQ(next_block->next, sph_free_list);  // the link is left for the caller
  // An entry given back is the next one taken.
  first->next = sph_free_list;
  // The list works as a stack: the entry is linked in front of the current head and becomes the
  // head, so it comes back before the rest of the second block.
  sph_free_list = first;
  EXPECT_EQ(sph_alloc(), first);
}

}  // namespace
}  // namespace tovu
