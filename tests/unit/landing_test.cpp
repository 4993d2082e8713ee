// The landings of the capture conditions, made through the make-moves they are bound to,
// and the rebuild of every child from its move record under each of them and under the rule
// families whose generators make moves of their own (Take&Make, All-in-Shogi, 天竺).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/option_words.h"
#include "core/position.h"
#include "core/rule_words.h"
#include "moves/emit.h"
#include "moves/hash_keys.h"
#include "moves/make_move.h"
#include "moves/rule_hooks.h"
#include "moves/scan.h"
#include "pieces/piece.h"
#include "run/arrange.h"
#include "run/option.h"
#include "search/pool.h"

namespace tovu {
namespace {

// The "/E" texts below name F1 and F2 together, and the men of the second one are placed on the
// board by this code, so it relies on the fairy codes being consecutive.
constexpr int PC_F2 = PC_F1 + 1;
// A neutral man carries both owner bits at once, which is why check_children can sort exchange
// partners by those bits alone.
constexpr std::uint8_t HI = B_HI, YO = B_YO, NEUTRAL = B_HI | B_YO;

// Squares written as file * 10 + rank; 0 for none.
std::uint8_t at(int fr) { return fr == 0 ? NOP : make_square(fr / 10, fr % 10); }

// The byte is a whole board byte, kind and owner bits together, so the same type serves for
// placing men and for expecting them, where 0 stands for an empty square.
struct man {
  int fr;
  int byte;
};

// Empty hands and the given men.
phase position_of(const std::vector<man>& men) {
  phase p = root_template;
  std::memset(p.board, 0, sizeof p.board);
  std::memset(p.hi_hand, 0, sizeof p.hi_hand);
  std::memset(p.yo_hand, 0, sizeof p.yo_hand);
  p.mv = no_move_template;
  // The king squares stay NOP even when the men include a king. run_cases does not scan its
  // parents, so its make-moves start from unknown kings, while random_position has the scan run
  // before the position is used.
  p.hi_king = p.yo_king = p.imitator = NOP;
  for (const man& m : men) {
    const std::uint8_t s = at(m.fr);
    // A square off the board is skipped, not written, because it would index past the array.
    if (s < BOARD_SQUARES) p.board[s] = static_cast<std::uint8_t>(m.byte);
  }
  // The kind map starts as a copy of the board, so each man begins with its own kind. Code that
  // fills the board later must copy it again, as random_position does.
  std::memcpy(p.eff_kind, p.board, sizeof p.eff_kind);
  return p;
}

// Squares are given as file * 10 + rank, and a zero sq2 becomes NOP, meaning no man is taken on
// the way. The kind is the one the man has before moving: a promotion is asked for by MV_PROMOTE,
// so a rook moving 2五 to 2三 is passed as PC_HI and stands as PC_RY afterwards. As pc and kind are
// equal, the move is not a lent one in the sense check_children counts.
move board_move(int pc, int from, int to, int flags = 0, int flags2 = 0, int sq2 = 0) {
  move m = no_move_template;
  m.pc = m.kind = static_cast<std::uint8_t>(pc);
  m.from = at(from);
  m.to = at(to);
  m.sq2 = at(sq2);
  m.flags = static_cast<std::uint8_t>(flags);
  m.flags2 = static_cast<std::uint8_t>(flags2);
  return m;
}

// Defines fairy pieces as the "/E" option does ("F1=KI@@:甲,F2=NFU#2").
void define(const char* text) {
  std::string typed(text);
  e_option_text = typed.c_str();
  ASSERT_EQ(parse_e_option(text, 0), 0) << text;
  e_option_text = nullptr;
}

// The hooks, make-moves and key tables of a problem under `cond`, with every move of both
// sides acceptable to the generation.
void bind(std::uint64_t cond) {
  // The rule kind and condition bits are stored before the set-up calls below, which take no
  // arguments and can learn the rule only from globals. Calling bind again rebinds the slots, so a
  // pointer read from slot belongs to the latest call.
  rule_kind = RK_HELP;
  cond_bits = cond | COND_NMO;
  if (cond & COND_TJ) alloc_tenjiku_checkers(8);
  set_rule_hooks();
  init_make_moves();
  init_hash_key_tables();
}

// Under All-in-Shogi the hand key also carries the last move (the move that may not be taken
// back), which a key from scratch cannot know: only the board keys are compared then.
bool same_hand_key(std::uint32_t a, std::uint32_t b) { return (cond_bits & COND_AIS) || a == b; }

bool keys_from_scratch(const phase& p) {
  // The recomputation works on a copy, because it overwrites the keys, and the incrementally
  // updated keys in p are the ones under test.
  phase scratch = p;
  compute_hash_keys(&scratch);
  return scratch.board_key == p.board_key && same_hand_key(scratch.hand_key, p.hand_key);
}

// The child rebuilt from its move record equals the child the make-move made: position,
// hands, analysis and keys (the made child's keys brought up to date from the parent's).
void expect_rebuild_matches(const phase* parent, const phase& made, int side, const std::string& what) {
  SCOPED_TRACE(what);
  phase rebuilt;
  // The filler makes a field that the rebuild forgets to write show up as a difference. run_cases
  // fills the made child with another pattern, 0xa5, so a field that neither function writes does
  // not compare equal by chance.
  std::memset(&rebuilt, 0x5a, sizeof rebuilt);
  (side == 0 ? hi_apply_move_record : yo_apply_move_record)(parent, &made.mv, &rebuilt);
  EXPECT_EQ(std::memcmp(rebuilt.board, made.board, sizeof made.board), 0);
  // Keys are only drawn for the counts a kind can reach: a wrong count is reported, not keyed.
  ASSERT_EQ(std::memcmp(rebuilt.hi_hand, made.hi_hand, sizeof made.hi_hand), 0);
  EXPECT_EQ(std::memcmp(rebuilt.yo_hand, made.yo_hand, sizeof made.yo_hand), 0);
  // The record is compared byte by byte, so the rebuilt child must carry over the complete move,
  // including what the landing wrote into it, such as the rebirth square and its flags.
  EXPECT_EQ(std::memcmp(&rebuilt.mv, &made.mv, sizeof made.mv), 0);
  EXPECT_EQ(rebuilt.depth, made.depth);
  EXPECT_EQ(rebuilt.flags, made.flags);
  // The rebuilt child gets no scan here, so the rebuild has to deliver the check state, king
  // squares and effect map itself. The made child must already have been analysed by the caller,
  // or these comparisons fail.
  EXPECT_EQ(rebuilt.check_state, made.check_state);
  EXPECT_EQ(rebuilt.hi_king, made.hi_king);
  EXPECT_EQ(rebuilt.yo_king, made.yo_king);
  EXPECT_EQ(std::memcmp(rebuilt.effect, made.effect, sizeof made.effect), 0);
  EXPECT_EQ(std::memcmp(rebuilt.eff_kind, made.eff_kind, sizeof made.eff_kind), 0);
  // Keys are not expected from the rebuild: they are computed here from its board and hands. The
  // made child's keys must have been brought up to date from the parent before this call.
  compute_hash_keys(&rebuilt);
  EXPECT_EQ(rebuilt.board_key, made.board_key);
  EXPECT_TRUE(same_hand_key(rebuilt.hand_key, made.hand_key));
}

// Chooses between the two make-moves a side has in the slot table. For TEST, run_cases stops after
// the board, hand and move checks and leaves out keys, analysis and rebuild.
enum maker { TEST, SEARCH };

// One row describes a parent, a move and what is expected of the child. When rc is not 0 the move
// must be refused, and the fields after it are not looked at, so those rows fill them with zeros.
struct landing_case {
  const char* what;
  std::uint64_t cond;
  int side;
  maker how;
  std::vector<man> men;
  move m;
  int rc;
  std::vector<man> after;                 // bytes of the child (0 = empty)
  // Indexed by the kind as it is held, so a captured と金 is counted under PC_FU.
  std::vector<std::pair<int, int>> hand;  // counts of the mover's hand
  // The captured kind as it stood on the board, without owner bits: a promoted silver is recorded
  // as PC_NG even though it is reborn as PC_GI. It is 0xff when nothing was taken on the landing
  // square, also when a man was taken on the way.
  int cap;
  int reborn;          // 0 for none
  std::uint8_t flags;  // MV_REBIRTH and MV_RECOLOUR as the landing left them
  bool alt;            // MV2_ALT after the make-move
  move last = no_move_template;  // the parent's move (its depth is then 1)
};

// The rules, options and slots are global, so each test starts from a reset state and leaves one
// behind. The tables go through run_cases, which binds the condition of each row afresh, so rows
// of one table may use different conditions.
class Landings : public ::testing::Test {
 protected:
  void SetUp() override { reset_problem_state(); }
  void TearDown() override {
    // The random test below switches this mode on. Clearing it here covers a test body that ends
    // early too, since TearDown still runs.
    check_mode = 0;
    reset_problem_state();
    // The reset clears the rule but the slots were bound for the last case, so they are bound once
    // more to match the cleared state.
    set_rule_hooks();
  }
  // Each row goes through the make-move bound for its side, and first the child's squares, the
  // mover's hand and the details written back into the move are checked. A search row then has its
  // keys updated from the parent and compared with keys from scratch, after which the child is
  // analysed and compared with its rebuild. The order matters: the rebuild comparison needs both
  // the updated keys and the analysis.
  static void run_cases(const std::vector<landing_case>& cases) {
    for (const landing_case& c : cases) {
      SCOPED_TRACE(c.what);
      bind(c.cond);
      phase parent = position_of(c.men);
      // A row without a previous move keeps the template's NOP target and stays at the depth of
      // the root. With one, the parent stands at depth 1, so that the make-move can take its
      // record as the last ply.
      if (c.last.to != NOP) {
        parent.mv = c.last;
        parent.depth = 1;
      }
      // The child's keys are later derived from the parent's, so the parent's must be right first.
      compute_hash_keys(&parent);
      phase child;
      std::memset(&child, 0xa5, sizeof child);
      // The make-move writes the capture, the rebirth square and flags into the move it is given,
      // so it gets a copy and the row stays unchanged.
      move m = c.m;
      make_move_fn make = c.side == 0 ? (c.how == SEARCH ? slot.hi_make_move : slot.hi_make_move_test)
                                      : (c.how == SEARCH ? slot.yo_make_move : slot.yo_make_move_test);
      // A wrong return code leaves run_cases altogether, so the remaining rows of the table are
      // not run. The trace names the row that stopped it.
      ASSERT_EQ(make(&parent, &m, &child), c.rc);
      if (c.rc != 0) continue;
      for (const man& a : c.after) {
        const std::uint8_t s = at(a.fr);
        ASSERT_LT(s, BOARD_SQUARES) << a.fr;
        EXPECT_EQ(child.board[s], a.byte) << a.fr;
      }
      const std::int16_t* hand = c.side == 0 ? child.hi_hand : child.yo_hand;
      for (auto [kind, count] : c.hand) EXPECT_EQ(hand[kind], count) << "hand kind " << kind;
      EXPECT_EQ(m.cap, c.cap);
      EXPECT_EQ(m.reborn, at(c.reborn));
      // Only the two flags a landing sets are compared. MV_PROMOTE and MV_EXCHANGE come from the
      // row itself and are masked out.
      EXPECT_EQ(m.flags & (MV_REBIRTH | MV_RECOLOUR), c.flags);
      EXPECT_EQ((m.flags2 & MV2_ALT) != 0, c.alt);
      if (c.how == TEST) continue;
      (c.side == 0 ? hi_hash_update : yo_hash_update)(&parent, &child);
      EXPECT_TRUE(keys_from_scratch(child));
      // The make-move alone does not complete the child for the comparison below: check state and
      // effects come from this scan.
      slot.scan_analysis(&child);
      expect_rebuild_matches(&parent, child, c.side, "rebuilt");
    }
  }
};

// The captured man returns to a home square of its own side, unpromoted, and goes to the
// capturer's hand when no such square will take it. Men with two homes go to the one nearer by
// file: a gold taken on file 2 is two files from 4一 and four from 6一, so it goes to 4一. On file 5
// a silver is two files from both 3一 and 7一, so the choice is open.
TEST_F(Landings, Circe) {
  const std::uint64_t CR = COND_CR;
  // MV2_ALT works both ways. Passed in, it asks for the second home; left set afterwards, it
  // reports that both were open. Taking on 5三 gives 3一 with the bit set, and the same move with
  // the bit passed in gives 7一. With a knight on 3一 only 7一 remains, and the bit stays clear.
  run_cases({
      {"a silver taken on file 5 goes to 3一, and 7一 is reported", CR, 0, SEARCH, {{58, HI | PC_HI}, {53, YO | PC_GI}},
       board_move(PC_HI, 58, 53), 0, {{58, 0}, {53, HI | PC_HI}, {31, YO | PC_GI}, {71, 0}}, {{PC_GI, 0}}, PC_GI, 31,
       MV_REBIRTH, true},
      {"the same in the test make-move", CR, 0, TEST, {{58, HI | PC_HI}, {53, YO | PC_GI}}, board_move(PC_HI, 58, 53), 0,
       {{53, HI | PC_HI}, {31, YO | PC_GI}}, {{PC_GI, 0}}, PC_GI, 31, MV_REBIRTH, true},
      {"asked for the other square: 7一", CR, 0, SEARCH, {{58, HI | PC_HI}, {53, YO | PC_GI}},
       board_move(PC_HI, 58, 53, 0, MV2_ALT), 0, {{31, 0}, {71, YO | PC_GI}}, {{PC_GI, 0}}, PC_GI, 71, MV_REBIRTH, true},
      {"3一 taken: 7一, nothing reported", CR, 0, SEARCH, {{58, HI | PC_HI}, {53, YO | PC_GI}, {31, YO | PC_KE}},
       board_move(PC_HI, 58, 53), 0, {{31, YO | PC_KE}, {71, YO | PC_GI}}, {}, PC_GI, 71, MV_REBIRTH, false},
      {"both taken: to hand", CR, 0, SEARCH,
       {{58, HI | PC_HI}, {53, YO | PC_GI}, {31, YO | PC_KE}, {71, YO | PC_KE}}, board_move(PC_HI, 58, 53), 0,
       {{53, HI | PC_HI}, {31, YO | PC_KE}, {71, YO | PC_KE}}, {{PC_GI, 1}}, PC_GI, 0, 0, false},
      {"a gold taken on file 2 goes to 4一", CR, 0, SEARCH, {{28, HI | PC_HI}, {23, YO | PC_KI}},
       board_move(PC_HI, 28, 23), 0, {{41, YO | PC_KI}, {61, 0}}, {}, PC_KI, 41, MV_REBIRTH, false},
      {"a promoted silver taken on file 7 comes back a silver on 7一", CR, 0, SEARCH,
       {{78, HI | PC_HI}, {73, YO | PC_NG}}, board_move(PC_HI, 78, 73), 0, {{71, YO | PC_GI}}, {}, PC_NG, 71,
       MV_REBIRTH, false},
      {"a dragon comes back a rook on 8二", CR, 0, SEARCH, {{77, HI | PC_KA}, {55, YO | PC_RY}},
       board_move(PC_KA, 77, 55), 0, {{55, HI | PC_KA}, {82, YO | PC_HI}}, {}, PC_RY, 82, MV_REBIRTH, false},
      {"a pawn comes back on rank 3 of its file", CR, 0, SEARCH, {{55, HI | PC_KI}, {54, YO | PC_FU}},
       board_move(PC_KI, 55, 54), 0, {{54, HI | PC_KI}, {53, YO | PC_FU}}, {{PC_FU, 0}}, PC_FU, 53, MV_REBIRTH, false},
      {"a と金 comes back a pawn", CR, 0, SEARCH, {{55, HI | PC_KI}, {54, YO | PC_TO}}, board_move(PC_KI, 55, 54), 0,
       {{53, YO | PC_FU}}, {{PC_FU, 0}}, PC_TO, 53, MV_REBIRTH, false},
      {"a と金 is tested as a pawn: 二歩 sends it to hand", CR, 0, SEARCH,
       {{55, HI | PC_KI}, {54, YO | PC_TO}, {57, YO | PC_FU}}, board_move(PC_KI, 55, 54), 0, {{53, 0}, {57, YO | PC_FU}},
       {{PC_FU, 1}}, PC_TO, 0, 0, false},
      {"a pawn whose square is taken goes to hand", CR, 0, SEARCH,
       {{55, HI | PC_KI}, {54, YO | PC_FU}, {53, YO | PC_KI}}, board_move(PC_KI, 55, 54), 0, {{53, YO | PC_KI}},
       {{PC_FU, 1}}, PC_FU, 0, 0, false},
      {"taken on its own home square, which the capturer now holds: to hand", CR, 0, SEARCH,
       {{38, HI | PC_HI}, {31, YO | PC_GI}}, board_move(PC_HI, 38, 31), 0, {{31, HI | PC_HI}}, {{PC_GI, 1}}, PC_GI, 0, 0,
       false},
      {"reborn on the square the capturer left", CR, 0, SEARCH, {{31, HI | PC_KA}, {53, YO | PC_GI}},
       board_move(PC_KA, 31, 53), 0, {{31, YO | PC_GI}, {53, HI | PC_KA}}, {}, PC_GI, 31, MV_REBIRTH, true},
      {"the defender's capture: an attacker pawn on rank 7", CR, 1, SEARCH, {{55, YO | PC_KI}, {56, HI | PC_FU}},
       board_move(PC_KI, 55, 56), 0, {{56, YO | PC_KI}, {57, HI | PC_FU}}, {{PC_FU, 0}}, PC_FU, 57, MV_REBIRTH, false},
      {"the defender takes a horse: a bishop on 8八", CR, 1, SEARCH, {{22, YO | PC_KA}, {44, HI | PC_UM}},
       board_move(PC_KA, 22, 44), 0, {{44, YO | PC_KA}, {88, HI | PC_KA}}, {}, PC_UM, 88, MV_REBIRTH, false},
      {"the defender's 二歩 for an attacker pawn", CR, 1, SEARCH,
       {{55, YO | PC_KI}, {56, HI | PC_FU}, {53, HI | PC_FU}}, board_move(PC_KI, 55, 56), 0, {{57, 0}}, {{PC_FU, 1}},
       PC_FU, 0, 0, false},
  });
}

// Here the capturer is reborn on its own home square and the victim goes to hand as usual. The
// square the capturer has just left counts as empty, so a bishop going 8八 to 5五 ends on 8八 again.
// If another man holds the home, the capturer stays where it captured.
TEST_F(Landings, Anticirce) {
  const std::uint64_t AC = COND_AC;
  // The last-rank rows show that legality is judged on the final square. With 5七 occupied, the
  // pawn taking on 5一 is not reborn, so unpromoted it would stand on a dead square and is refused
  // with -1, while promoted it stays there as と金.
  run_cases({
      {"a rook reborn on 2八", AC, 0, SEARCH, {{25, HI | PC_HI}, {55, YO | PC_KI}}, board_move(PC_HI, 25, 55), 0,
       {{25, 0}, {55, 0}, {28, HI | PC_HI}}, {{PC_KI, 1}}, PC_KI, 28, MV_REBIRTH, false},
      {"reborn promoted", AC, 0, SEARCH, {{25, HI | PC_HI}, {23, YO | PC_KI}}, board_move(PC_HI, 25, 23, MV_PROMOTE), 0,
       {{23, 0}, {28, HI | PC_RY}}, {{PC_KI, 1}}, PC_KI, 28, MV_REBIRTH, false},
      {"a bishop reborn on the square it left", AC, 0, SEARCH, {{88, HI | PC_KA}, {55, YO | PC_FU}},
       board_move(PC_KA, 88, 55), 0, {{88, HI | PC_KA}, {55, 0}}, {{PC_FU, 1}}, PC_FU, 88, MV_REBIRTH, false},
      {"home held by another man: an ordinary capture", AC, 0, SEARCH,
       {{77, HI | PC_KA}, {55, YO | PC_FU}, {88, HI | PC_KI}}, board_move(PC_KA, 77, 55), 0,
       {{77, 0}, {55, HI | PC_KA}, {88, HI | PC_KI}}, {{PC_FU, 1}}, PC_FU, 0, 0, false},
      {"a gold capturing on file 5: 4九, and 6九 reported", AC, 0, SEARCH, {{56, HI | PC_KI}, {55, YO | PC_FU}},
       board_move(PC_KI, 56, 55), 0, {{55, 0}, {49, HI | PC_KI}}, {{PC_FU, 1}}, PC_FU, 49, MV_REBIRTH, true},
      {"asked for 6九", AC, 0, SEARCH, {{56, HI | PC_KI}, {55, YO | PC_FU}}, board_move(PC_KI, 56, 55, 0, MV2_ALT), 0,
       {{49, 0}, {69, HI | PC_KI}}, {{PC_FU, 1}}, PC_FU, 69, MV_REBIRTH, true},
      {"a pawn reborn on rank 7 of the capture file", AC, 0, SEARCH, {{54, HI | PC_FU}, {53, YO | PC_FU}},
       board_move(PC_FU, 54, 53), 0, {{54, 0}, {53, 0}, {57, HI | PC_FU}}, {{PC_FU, 1}}, PC_FU, 57, MV_REBIRTH, false},
      {"no rebirth and the last rank: illegal unpromoted", AC, 0, SEARCH,
       {{52, HI | PC_FU}, {51, YO | PC_KI}, {57, HI | PC_KI}}, board_move(PC_FU, 52, 51), -1, {}, {}, 0, 0, 0, false},
      {"and legal promoted", AC, 0, SEARCH, {{52, HI | PC_FU}, {51, YO | PC_KI}, {57, HI | PC_KI}},
       board_move(PC_FU, 52, 51, MV_PROMOTE), 0, {{52, 0}, {51, HI | PC_TO}}, {{PC_KI, 1}}, PC_KI, 0, 0, false},
      {"a king reborn on 5九", AC, 0, SEARCH, {{28, HI | PC_OU}, {27, YO | PC_FU}}, board_move(PC_OU, 28, 27), 0,
       {{28, 0}, {27, 0}, {59, HI | PC_OU}}, {{PC_FU, 1}}, PC_FU, 59, MV_REBIRTH, false},
      {"a quiet move lands as usual", AC, 0, SEARCH, {{25, HI | PC_HI}}, board_move(PC_HI, 25, 22, MV_PROMOTE), 0,
       {{25, 0}, {22, HI | PC_RY}}, {}, 0xff, 0, 0, false},
      {"the defender's rook reborn on 8二", AC, 1, SEARCH, {{85, YO | PC_HI}, {55, HI | PC_KI}},
       board_move(PC_HI, 85, 55), 0, {{85, 0}, {55, 0}, {82, YO | PC_HI}}, {{PC_KI, 1}}, PC_KI, 82, MV_REBIRTH, false},
  });
}

// The victim is put on the square the capturer came from, with its promotion kept: a と金 stays a
// と金, unlike in the Circe cases. It goes to the mover's hand when it may not stand there.
TEST_F(Landings, Pwc) {
  define("F1=KI@@RH:甲,F2=NFU#2");  // a royal man that can be held; a neutral pawn
  const std::uint64_t PWC = COND_PWC;
  // Two rows show why a victim is kept off the origin. After 5六 takes 4五, a defender pawn on 5六
  // would share file 5 with the one on 5三. After 5八 takes 5三, a defender knight on rank 8 would
  // have no move left. A man taken on the way does reach the origin, but cap, reborn and
  // MV_REBIRTH do not record it.
  run_cases({
      {"the victim takes the capturer's origin", PWC, 0, SEARCH, {{48, HI | PC_GI}, {47, YO | PC_TO}},
       board_move(PC_GI, 48, 47), 0, {{48, YO | PC_TO}, {47, HI | PC_GI}}, {{PC_FU, 0}}, PC_TO, 48, MV_REBIRTH, false},
      {"the test make-move places it and records nothing", PWC, 0, TEST, {{48, HI | PC_GI}, {47, YO | PC_TO}},
       board_move(PC_GI, 48, 47), 0, {{48, YO | PC_TO}, {47, HI | PC_GI}}, {{PC_FU, 0}}, PC_TO, 0, 0, false},
      {"a pawn that 二歩 keeps off the origin goes to hand", PWC, 0, SEARCH,
       {{56, HI | PC_GI}, {45, YO | PC_FU}, {53, YO | PC_FU}}, board_move(PC_GI, 56, 45), 0,
       {{56, 0}, {45, HI | PC_GI}}, {{PC_FU, 1}}, PC_FU, 0, 0, false},
      {"a knight that could not move from the origin goes to hand", PWC, 0, SEARCH,
       {{58, HI | PC_HI}, {53, YO | PC_KE}}, board_move(PC_HI, 58, 53), 0, {{58, 0}, {53, HI | PC_HI}}, {{PC_KE, 1}},
       PC_KE, 0, 0, false},
      {"a royal man vanishes", PWC, 0, SEARCH, {{55, HI | PC_KI}, {54, YO | PC_F1}}, board_move(PC_KI, 55, 54), 0,
       {{55, 0}, {54, HI | PC_KI}}, {{PC_F1, 0}}, PC_F1, 0, 0, false},
      {"a neutral man stays neutral", PWC, 0, SEARCH, {{55, HI | PC_KI}, {54, NEUTRAL | PC_F2}},
       board_move(PC_KI, 55, 54), 0, {{55, NEUTRAL | PC_F2}, {54, HI | PC_KI}}, {{PC_F2, 0}}, PC_F2, 55, MV_REBIRTH,
       false},
      {"a man taken on the way takes the origin", PWC, 0, SEARCH, {{59, HI | PC_KI}, {58, YO | PC_KI}},
       board_move(PC_KI, 59, 57, 0, 0, 58), 0, {{59, YO | PC_KI}, {58, 0}, {57, HI | PC_KI}}, {{PC_KI, 0}}, 0xff, 0, 0,
       false},
      {"the defender's capture", PWC, 1, SEARCH, {{52, YO | PC_KI}, {53, HI | PC_HI}}, board_move(PC_KI, 52, 53), 0,
       {{52, HI | PC_HI}, {53, YO | PC_KI}}, {{PC_HI, 0}}, PC_HI, 52, MV_REBIRTH, false},
  });
}

TEST_F(Landings, AndernachFamily) {
  const std::uint64_t AD = COND_AD, AA = COND_AA, ZA = COND_ZA;
  // Both positions are played with the same silver move, 5七 to 5六, so the only difference between
  // them is whether that move captures.
  const std::vector<man> capture = {{57, HI | PC_GI}, {56, YO | PC_FU}};
  const std::vector<man> quiet = {{57, HI | PC_GI}};
  // A recoloured man must be able to stand as the other side's. A pawn landing on 5五 keeps its
  // colour because a defender pawn is on 5三. On 5一 neither works: it is dead for an attacker pawn,
  // and file 5 already has a defender pawn on 5五, so the move returns -1. A man taken on the way
  // counts as a capture although cap stays 0xff, and a null move counts as quiet.
  run_cases({
      {"ANDERNACH: a capture recolours", AD, 0, SEARCH, capture, board_move(PC_GI, 57, 56), 0,
       {{57, 0}, {56, YO | PC_GI}}, {{PC_FU, 1}}, PC_FU, 0, MV_RECOLOUR, false},
      {"ANDERNACH: a quiet move does not", AD, 0, SEARCH, quiet, board_move(PC_GI, 57, 56), 0, {{56, HI | PC_GI}}, {},
       0xff, 0, 0, false},
      {"ANTIANDERNACH: a capture does not", AA, 0, SEARCH, capture, board_move(PC_GI, 57, 56), 0, {{56, HI | PC_GI}},
       {{PC_FU, 1}}, PC_FU, 0, 0, false},
      {"ANTIANDERNACH: a quiet move does", AA, 0, TEST, quiet, board_move(PC_GI, 57, 56), 0, {{56, YO | PC_GI}}, {},
       0xff, 0, MV_RECOLOUR, false},
      {"全ANDERNACH: a capture", ZA, 0, SEARCH, capture, board_move(PC_GI, 57, 56), 0, {{56, YO | PC_GI}},
       {{PC_FU, 1}}, PC_FU, 0, MV_RECOLOUR, false},
      {"全ANDERNACH: a quiet move", ZA, 0, SEARCH, quiet, board_move(PC_GI, 57, 56), 0, {{56, YO | PC_GI}}, {}, 0xff,
       0, MV_RECOLOUR, false},
      {"a royal man keeps its colour", ZA, 0, SEARCH, {{59, HI | PC_OU}, {58, YO | PC_FU}}, board_move(PC_OU, 59, 58),
       0, {{58, HI | PC_OU}}, {{PC_FU, 1}}, PC_FU, 0, 0, false},
      {"a null move recolours in place", AA, 1, SEARCH, {{52, YO | PC_KI}}, board_move(PC_KI, 52, 52), 0,
       {{52, HI | PC_KI}}, {}, 0xff, 0, MV_RECOLOUR, false},
      {"promoted, then recoloured", AD, 0, SEARCH, {{54, HI | PC_FU}, {53, YO | PC_KI}},
       board_move(PC_FU, 54, 53, MV_PROMOTE), 0, {{53, YO | PC_TO}}, {{PC_KI, 1}}, PC_KI, 0, MV_RECOLOUR, false},
      {"二歩 for the other side: the pawn keeps its colour", AD, 0, SEARCH,
       {{56, HI | PC_FU}, {55, YO | PC_GI}, {53, YO | PC_FU}}, board_move(PC_FU, 56, 55), 0, {{55, HI | PC_FU}},
       {{PC_GI, 1}}, PC_GI, 0, 0, false},
      {"neither colour may stand there: illegal", AD, 0, SEARCH,
       {{52, HI | PC_FU}, {51, YO | PC_KI}, {55, YO | PC_FU}}, board_move(PC_FU, 52, 51), -1, {}, {}, 0, 0, 0, false},
      {"a man taken on the way recolours", AD, 0, SEARCH, {{59, HI | PC_KI}, {58, YO | PC_KI}},
       board_move(PC_KI, 59, 57, 0, 0, 58), 0, {{59, 0}, {58, 0}, {57, YO | PC_KI}}, {{PC_KI, 1}}, 0xff, 0,
       MV_RECOLOUR, false},
  });
}

// A capturing man does not leave its square, and the record expresses this as a rebirth on the
// origin: for 2八 taking on 2三, reborn is 2八 and MV_REBIRTH is set. A promotion still takes effect.
TEST_F(Landings, Rifle) {
  const std::uint64_t RF = COND_RF;
  run_cases({
      {"a promoting capture: the capturer stays, promoted", RF, 0, SEARCH, {{28, HI | PC_HI}, {23, YO | PC_KI}},
       board_move(PC_HI, 28, 23, MV_PROMOTE), 0, {{28, HI | PC_RY}, {23, 0}}, {{PC_KI, 1}}, PC_KI, 28, MV_REBIRTH,
       false},
      {"a quiet move lands as usual", RF, 0, SEARCH, {{28, HI | PC_HI}}, board_move(PC_HI, 28, 25), 0,
       {{28, 0}, {25, HI | PC_HI}}, {}, 0xff, 0, 0, false},
      {"the defender's capture", RF, 1, SEARCH, {{51, YO | PC_KY}, {56, HI | PC_GI}}, board_move(PC_KY, 51, 56), 0,
       {{51, YO | PC_KY}, {56, 0}}, {{PC_GI, 1}}, PC_GI, 51, MV_REBIRTH, false},
  });
}

// An exchange names the two squares as from and to, and the men on them, of one kind, change
// places. Nothing is captured, so cap stays 0xff and the hands stay as they are.
TEST_F(Landings, Messigny) {
  define("F2=NFU#2");
  const std::uint64_t MS = COND_MS, ME = COND_ME, MJ = COND_MJ;
  // The position right after the exchange in swap_back: the defender's gold went from 5一 to 5九,
  // and the attacker's came to 5一.
  const std::vector<man> golds = {{51, HI | PC_KI}, {59, YO | PC_KI}, {41, YO | PC_KI}};
  const move swap_back = board_move(PC_KI, 51, 59, MV_EXCHANGE);  // the defender's exchange of last ply
  // The same board separates the three conditions after that exchange. COND_MS allows 5一 with 5九
  // again, COND_MJ refuses that pair but allows 5一 with 4一, and COND_ME refuses 5一 with 4一 too,
  // unless the last move was not an exchange. An exchange must also respect 二歩: swapping 5七 with
  // 4三 would bring a defender pawn to file 5, where 5三 already has one.
  run_cases({
      {"with a defender man", MS, 0, SEARCH, {{59, HI | PC_KI}, {51, YO | PC_KI}},
       board_move(PC_KI, 59, 51, MV_EXCHANGE), 0, {{59, YO | PC_KI}, {51, HI | PC_KI}}, {}, 0xff, 0, 0, false},
      {"with an own man: the board as it was", MS, 0, SEARCH, {{59, HI | PC_KI}, {49, HI | PC_KI}},
       board_move(PC_KI, 59, 49, MV_EXCHANGE), 0, {{59, HI | PC_KI}, {49, HI | PC_KI}}, {}, 0xff, 0, 0, false},
      {"neutral men", MS, 0, SEARCH, {{55, NEUTRAL | PC_F2}, {34, NEUTRAL | PC_F2}},
       board_move(PC_F2, 55, 34, MV_EXCHANGE), 0, {{55, NEUTRAL | PC_F2}, {34, NEUTRAL | PC_F2}}, {}, 0xff, 0, 0, false},
      {"the defender's exchange", MS, 1, SEARCH, {{22, YO | PC_GI}, {88, HI | PC_GI}},
       board_move(PC_GI, 22, 88, MV_EXCHANGE), 0, {{22, HI | PC_GI}, {88, YO | PC_GI}}, {}, 0xff, 0, 0, false},
      {"MESSIGNY: back at once", MS, 0, SEARCH, golds, board_move(PC_KI, 51, 59, MV_EXCHANGE), 0,
       {{51, YO | PC_KI}, {59, HI | PC_KI}}, {}, 0xff, 0, 0, false, swap_back},
      {"（日本式）: not back at once", MJ, 0, SEARCH, golds, board_move(PC_KI, 51, 59, MV_EXCHANGE), -1, {}, {}, 0, 0,
       0, false, swap_back},
      {"（日本式）: another exchange", MJ, 0, TEST, golds, board_move(PC_KI, 51, 41, MV_EXCHANGE), 0,
       {{51, YO | PC_KI}, {41, HI | PC_KI}}, {}, 0xff, 0, 0, false, swap_back},
      {"（欧州式）: no exchange after an exchange", ME, 0, SEARCH, golds, board_move(PC_KI, 51, 41, MV_EXCHANGE), -1, {},
       {}, 0, 0, 0, false, swap_back},
      {"（欧州式）: after another move", ME, 0, SEARCH, golds, board_move(PC_KI, 51, 41, MV_EXCHANGE), 0,
       {{51, YO | PC_KI}, {41, HI | PC_KI}}, {}, 0xff, 0, 0, false, board_move(PC_KI, 61, 59)},
      {"a defender pawn may not come to a file with a defender pawn", MS, 0, SEARCH,
       {{57, HI | PC_FU}, {43, YO | PC_FU}, {53, YO | PC_FU}}, board_move(PC_FU, 57, 43, MV_EXCHANGE), -1, {}, {}, 0, 0,
       0, false},
      {"two own pawns exchange beside a defender pawn", MS, 0, SEARCH,
       {{57, HI | PC_FU}, {47, HI | PC_FU}, {53, YO | PC_FU}}, board_move(PC_FU, 57, 47, MV_EXCHANGE), 0,
       {{57, HI | PC_FU}, {47, HI | PC_FU}}, {}, 0xff, 0, 0, false},
      {"a capture as the plain landing", MS, 0, SEARCH, {{55, HI | PC_KI}, {54, YO | PC_FU}},
       board_move(PC_KI, 55, 54), 0, {{55, 0}, {54, HI | PC_KI}}, {{PC_FU, 1}}, PC_FU, 0, 0, false},
      {"取禁 bans it in the search", MS | COND_NC, 0, SEARCH, {{55, HI | PC_KI}, {54, YO | PC_FU}},
       board_move(PC_KI, 55, 54), -1, {}, {}, 0, 0, 0, false},
      {"and not in the test make-move", MS | COND_NC, 0, TEST, {{55, HI | PC_KI}, {54, YO | PC_FU}},
       board_move(PC_KI, 55, 54), 0, {{54, HI | PC_KI}}, {{PC_FU, 1}}, PC_FU, 0, 0, false},
  });
}

// A captured man whose kind cannot be held is gone, in the make-move and in the rebuild.
TEST_F(Landings, RebuildHoldsOnlyWhatCanBeHeld) {
  define("F1=KI@@:甲");
  // Under these four settings a victim would normally go to the mover's hand, while the capturer
  // lands plainly, is reborn, stays put or changes colour. A count of 0 therefore shows that the
  // kind was dropped, whichever landing ran.
  for (std::uint64_t cond : {std::uint64_t{0}, COND_AC, COND_RF, COND_AD}) {
    SCOPED_TRACE(cond);
    bind(cond);
    phase parent = position_of({{25, HI | PC_HI}, {55, YO | PC_F1}});
    compute_hash_keys(&parent);
    phase child;
    move m = board_move(PC_HI, 25, 55);
    ASSERT_EQ(slot.hi_make_move(&parent, &m, &child), 0);
    EXPECT_EQ(child.hi_hand[PC_F1], 0);
    hi_hash_update(&parent, &child);
    slot.scan_analysis(&child);
    expect_rebuild_matches(&parent, child, 0, "rebuilt");
  }
}

// ---- every child of random positions, rebuilt ----

struct rule_stats {
  // Counts how often each kind of move came up, so that the test can demand a minimum and cannot
  // pass merely because the generator produced no such moves.
  int children = 0, captures = 0, rebirths = 0, alternatives = 0, recolours = 0, exchanges = 0;
  int composites = 0, other_side = 0, lent = 0;
  int partners[4] = {};  // exchanges by the partner's owner bits
};

// Generates every child of side `side` (and, below `depth` 2, the replies to the first few),
// rebuilds each from its record and compares.
void check_children(node* ndp, int side, int depth, rule_stats& st) {
  // The node's position must have its analysis and keys in place before the call. Children hang on
  // ndp->next as a list linked by sibling, and they are all released before returning.
  phase* p = ndp->php;
  p->nchild = 0;
  (side == 0 ? slot.hi_gen_moves : slot.yo_gen_moves)(ndp, p);
  int taken = 0;
  for (node* c = ndp->next; c;) {
    // The sibling is read first because the node is freed at the end of the pass.
    node* next = c->sibling;
    phase* made = c->php;
    const move& m = made->mv;
    ++st.children;
    st.captures += m.cap != 0xff || m.cap2 != 0xff;
    st.rebirths += (m.flags & MV_REBIRTH) != 0;
    st.alternatives += (m.flags2 & MV2_ALT) != 0;
    st.recolours += (m.flags & MV_RECOLOUR) != 0;
    if (m.flags & MV_EXCHANGE) {
      ++st.exchanges;
      // The partner is looked up on the parent's board, because on the child the mover already
      // stands on that square. Shifting the byte down by 6 leaves the owner bits as an index from
      // 0 to 3.
      ++st.partners[p->board[m.to] >> 6];
    }
    // Counts captures that end on a square that was empty in the parent: nothing taken on the
    // landing square, but a man taken elsewhere in the same move. Drops are left out by the test
    // on from.
    st.composites += m.cap == 0xff && m.cap2 != 0xff && m.from != NOP && p->board[m.to] == 0;
    st.other_side += (m.flags & MV_OTHER_SIDE) != 0;
    // A board move made with the movement of another kind than the man's own.
    st.lent += m.from != NOP && m.kind != m.pc;
    // The keys of a move of the other side's man are brought up to date as that side's.
    const bool other = (m.flags & MV_OTHER_SIDE) != 0;
    ((side == 0) != other ? hi_hash_update : yo_hash_update)(p, made);
    EXPECT_TRUE(keys_from_scratch(*made));
    expect_rebuild_matches(p, *made, side, "move " + std::to_string(m.from) + "-" + std::to_string(m.to));
    // The replies are generated while this child is still allocated, since it is their parent, and
    // after its keys are updated, since theirs start from them. Only the first four children are
    // followed, which keeps the second ply small.
    if (depth > 1 && taken++ < 4) check_children(c, 1 - side, depth - 1, st);
    phase_free(made);
    c->php = nullptr;
    node_free(c);
    c = next;
  }
  // The nodes of the list are gone, so the head is cleared before the same root is used for the
  // other side.
  ndp->next = nullptr;
}

// Random men of one set (the full set of each kind, a few promoted) on their legal squares
// and in the hands, both kings, neither king in check.
bool random_position(std::mt19937& random, phase* p, const std::vector<int>& fairy) {
  *p = position_of({});
  std::vector<int> bag;
  // The counts add up to 38, which with the two kings makes the usual 40 men. Board and hands draw
  // from this one bag, so no kind exceeds its total and the key tables are not asked for a count
  // they do not cover.
  const int set[][2] = {{PC_FU, 18}, {PC_KY, 4}, {PC_KE, 4}, {PC_GI, 4}, {PC_KI, 4}, {PC_KA, 2}, {PC_HI, 2}};
  for (const auto& k : set) bag.insert(bag.end(), k[1], k[0]);
  std::shuffle(bag.begin(), bag.end(), random);
  auto empty_square = [&] {
    int q;
    do q = static_cast<int>(random() % BOARD_SQUARES);
    while (p->board[q]);
    return q;
  };
  p->board[empty_square()] = PC_OU | B_HI;
  p->board[empty_square()] = PC_OU | B_YO;
  auto place = [&](int pc, std::uint8_t owner) {
    // After 20 unsuitable squares the man is left out, so a position may hold fewer men than were
    // drawn.
    for (int tries = 0; tries < 20; ++tries) {
      const int q = empty_square();
      // Ranks are counted from the owner's far end. Square 37 has q % 9 = 1, so it is the second
      // rank for the attacker, where a knight would have no move, and index 7 for the defender,
      // where it is fine.
      const int rank = owner == B_HI ? q % 9 : 8 - q % 9;  // 0 at the far end for the owner
      if ((pc == PC_FU || pc == PC_KY) && rank == 0) continue;
      if (pc == PC_KE && rank <= 1) continue;
      bool nifu = false;
      // Only unpromoted pawns are tested, against unpromoted pawns of the same owner. The start of
      // the file is q / 9 * 9, so for square 40 the loop reads 36 to 44.
      for (int r = 0; r < 9 && pc == PC_FU; ++r) nifu = nifu || p->board[q / 9 * 9 + r] == (PC_FU | owner);
      if (nifu) continue;
      p->board[q] = static_cast<std::uint8_t>(pc | owner);
      return;
    }
  };
  // Between 4 and 19 men besides the kings and fairy men.
  const int men = 4 + static_cast<int>(random() % 16);
  for (int i = 0; i < men && !bag.empty(); ++i) {
    int pc = bag.back();
    bag.pop_back();
    const std::uint8_t owner = random() % 2 ? B_HI : B_YO;
    // Golds have no promoted form. The promoted code no longer equals PC_FU, PC_KY or PC_KE, so
    // place puts no rank or file limit on such men.
    if (pc != PC_KI && random() % 4 == 0) pc |= PC_PROMOTE;
    place(pc, owner);
  }
  for (int pc : fairy) {
    std::uint8_t owner = random() % 2 ? B_HI : B_YO;
    // A man defined as neutral must carry both owner bits, whatever owner was drawn.
    if (PIECE(pc).attr & B_PA_NEUTRAL) owner = NEUTRAL;
    place(pc, owner);
  }
  for (int i = 0; i < 3 && !bag.empty(); ++i) {
    // The bag holds unpromoted codes, so its entries can index the hands directly.
    ++(random() % 2 ? p->hi_hand : p->yo_hand)[bag.back()];
    bag.pop_back();
  }
  std::memcpy(p->eff_kind, p->board, sizeof p->eff_kind);
  // Either side may be given the move from this position, so a check on either king rules it out.
  // The caller then simply draws another one.
  if (slot.scan_analysis(p) != 0 || (p->check_state & (CS_YO_CHECKED | CS_HI_CHECKED))) return false;
  compute_hash_keys(p);
  return true;
}

TEST_F(Landings, EveryChildRebuiltFromItsRecordIsTheMadeChild) {
  // The first row group names conditions whose make-moves differ; the fairy text adds men that
  // vanish when captured, and neutral men where the count is not 0.
  const struct {
    const char* name;
    std::uint64_t cond;
    const char* fairy;  // F1 cannot be held, F2 is neutral
    int neutral;        // neutral men placed
  } rules[] = {
      {"キルケ", COND_CR, nullptr, 0},         {"アンチキルケ", COND_AC, nullptr, 0},
      {"PWC", COND_PWC, "F1=KI@@:甲,F2=NFU#2", 1},   {"ANDERNACH", COND_AD, "F1=KI@@:甲", 0},
      {"ANTIANDERNACH", COND_AA, "F1=KI@@:甲", 0}, {"全ANDERNACH", COND_ZA, "F1=KI@@:甲", 0},
      {"ライフル", COND_RF, "F1=KI@@:甲,F2=NFU#2", 1}, {"MESSIGNY", COND_MS, "F1=KI@@:甲,F2=NFU#2", 2},
      {"TAKE&MAKE", COND_TA, "F1=KI@@:甲", 0},     {"K-TAKE&MAKE", COND_KTA | COND_VERIFY_CHECK, nullptr, 0},
      {"ALL-IN-SHOGI", COND_AIS, "F1=KI@@:甲", 0}, {"天竺", COND_TJ, nullptr, 0},
  };
  for (const auto& r : rules) {
    SCOPED_TRACE(r.name);
    // The reset has to come before the definitions and the binding, or men and conditions of the
    // previous rule would carry over.
    reset_problem_state();
    std::vector<int> fairy;
    if (r.fairy) {
      define(r.fairy);
      fairy = {PC_F1, PC_F1};
      fairy.insert(fairy.end(), r.neutral, PC_F2);
    }
    bind(r.cond);
    const bool messigny = (r.cond & COND_MESSIGNY_FAMILY) != 0;
    set_mem_budget(8);
    check_mode = 0xff;
    // Seeding anew for each rule lets a failure be repeated by itself, without depending on how
    // many numbers earlier rules consumed.
    std::mt19937 random(2147);
    rule_stats st;
    int positions = 0;
    // Some draws are rejected because a king is in check, so up to 400 are made to get 24 usable
    // positions.
    for (int round = 0; round < 400 && positions < 24; ++round) {
      node* root = node_alloc();
      if (random_position(random, root->php, fairy)) {
        ++positions;
        for (int side = 0; side < 2; ++side) check_children(root, side, 2, st);
      }
      phase_free(root->php);
      root->php = nullptr;
      node_free(root);
    }
    // Fewer than 24 means the attempts ran out, and the totals below would rest on too little
    // material.
    EXPECT_EQ(positions, 24);
    EXPECT_GT(st.captures, 50);
    if (r.cond & (COND_CR | COND_AC | COND_PWC | COND_RF)) {
      EXPECT_GT(st.rebirths, 20);
    }
    // Only these two conditions choose between two home squares, so only they are required to
    // report an alternative.
    if (r.cond & (COND_CR | COND_AC)) {
      EXPECT_GT(st.alternatives, 0);
    }
    if (r.cond & COND_ANDERNACH_FAMILY) {
      EXPECT_GT(st.recolours, 20);
    }
    if (messigny) {
      // With own, defender and neutral partners.
      EXPECT_GT(st.exchanges, 20);
      // Each kind of partner must occur, since an exchange with an own man leaves the board as it
      // was and would not by itself show that colours are rebuilt correctly.
      EXPECT_GT(st.partners[B_HI >> 6], 0);
      EXPECT_GT(st.partners[B_YO >> 6], 0);
      EXPECT_GT(st.partners[NEUTRAL >> 6], 0);
    }
    if (r.cond & COND_TAKE_MAKE_FAMILY) {
      EXPECT_GT(st.composites, 50);
    }
    if (r.cond & COND_AIS) {
      EXPECT_GT(st.other_side, 50);
    }
    if (r.cond & COND_TJ) {
      EXPECT_GT(st.lent, 0);
    }
    check_mode = 0;
  }
}

}  // namespace
}  // namespace tovu
