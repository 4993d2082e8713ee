// The transformation conditions: the kind maps with their neighbour marks, the lender
// marks of a checker, and the rebuild of a child from its move record on random positions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/rule_words.h"
#include "moves/analyze.h"
#include "moves/emit.h"
#include "moves/hash_keys.h"
#include "moves/make_move.h"
#include "moves/rule_hooks.h"
#include "moves/xform.h"
#include "pieces/piece.h"
#include "run/arrange.h"
#include "search/pool.h"

namespace tovu {
namespace {

constexpr std::uint8_t HI = B_HI, YO = B_YO;
constexpr std::uint8_t H = EF_HI_NEIGHBOUR, Y = EF_YO_NEIGHBOUR;

// Squares written as file * 10 + rank, as on a printed board.
int at(int fr) { return (fr / 10 - 1) * 9 + (fr % 10 - 1); }

struct man {
  int fr;
  int pc;
  std::uint8_t owner;
};

struct square_value {
  int fr;
  int value;
};

// A position as the make-move leaves it: marks cleared, the board copied into the kind map.
phase position_of(const std::vector<man>& men) {
  phase p{};
  p.mv = no_move_template;
  p.hi_king = p.yo_king = p.imitator = NOP;
  for (const man& m : men) p.board[at(m.fr)] = static_cast<std::uint8_t>(m.pc | m.owner);
  std::memcpy(p.eff_kind, p.board, sizeof p.eff_kind);
  return p;
}

class Xform : public ::testing::Test {
 protected:
  void SetUp() override { reset_problem_state(); }
  void TearDown() override {
    check_mode = 0;
    reset_problem_state();
    set_rule_hooks();
  }
  static void bind(std::uint64_t cond) {
    rule_kind = RK_DIRECT;
    cond_bits = cond;
    set_rule_hooks();
  }
};

TEST_F(Xform, KindMapsAndNeighbourMarks) {
  struct row {
    const char* name;
    std::uint64_t cond;
    std::vector<man> men;
    std::vector<square_value> kinds;  // every occupied square
    std::vector<square_value> marks;  // every marked square
  } rows[] = {
      {"安北: the silver moves like the rook in front of it, the rook like itself",
       COND_AH,
       {{55, PC_GI, HI}, {54, PC_HI, HI}, {91, PC_KY, HI}, {13, PC_KI, YO}, {14, PC_KE, YO}, {35, PC_FU, HI},
        {34, PC_KI, YO}},
       {{55, PC_HI}, {54, PC_HI}, {91, PC_KY}, {13, PC_KE}, {14, PC_KE}, {35, PC_FU}, {34, PC_KI}},
       {{53, H}, {54, H}, {55, H}, {56, H}, {92, H}, {12, Y}, {13, Y}, {14, Y}, {15, Y}, {34, H}, {36, H},
        {33, Y}, {35, Y}}},
      {"安南: the man behind lends",
       COND_AN,
       {{55, PC_GI, HI}, {56, PC_HI, HI}, {99, PC_KY, HI}, {13, PC_KI, YO}, {12, PC_KE, YO}},
       {{55, PC_HI}, {56, PC_HI}, {99, PC_KY}, {13, PC_KE}, {12, PC_KE}},
       {{54, H}, {55, H}, {56, H}, {57, H}, {98, H}, {11, Y}, {12, Y}, {13, Y}, {14, Y}}},
      {"対面: the pawn facing the king moves like it, and the king like the pawn; friends lend nothing",
       COND_TM,
       {{52, PC_FU, HI}, {51, PC_OU, YO}, {35, PC_GI, HI}, {34, PC_KI, HI}},
       {{52, PC_OU}, {51, PC_FU}, {35, PC_GI}, {34, PC_KI}},
       {{51, Y}, {52, H}, {34, Y}, {33, Y}}},
      {"背面: the enemy man behind lends; a man on the last rank has nothing behind it",
       COND_HM,
       {{53, PC_GI, HI}, {54, PC_HI, YO}, {99, PC_KI, HI}},
       {{53, PC_HI}, {54, PC_GI}, {99, PC_KI}},
       {{54, Y}, {53, H}}},
      {"ネコ鮮: runs of one side exchange end for end; a man alone keeps its code",
       COND_NK,
       {{11, PC_KY, HI}, {12, PC_GI, HI}, {13, PC_KI, YO}, {55, PC_FU, HI}},
       {{11, PC_GI}, {12, PC_KY}, {13, PC_KI}, {55, PC_FU}},
       {{13, H}, {12, Y}, {14, Y}, {54, H}, {56, H}}},
      {"ネコネコ鮮: runs of either side, odd and even, one ending on the last rank",
       COND_NK2,
       {{11, PC_KY, HI}, {12, PC_GI, HI}, {13, PC_KI, YO}, {55, PC_FU, HI}, {91, PC_HI, HI}, {92, PC_FU, YO},
        {93, PC_KA, HI}, {94, PC_KE, YO}, {38, PC_KI, HI}, {39, PC_GI, YO}},
       {{11, PC_KI}, {12, PC_GI}, {13, PC_KY}, {55, PC_FU}, {91, PC_KE}, {92, PC_KA}, {93, PC_FU}, {94, PC_HI},
        {38, PC_GI}, {39, PC_KI}},
       {{14, H | Y}, {54, H | Y}, {56, H | Y}, {95, H | Y}, {37, H | Y}}},
      {"点鏡: mirrored men exchange whatever their sides; the centre and a man alone keep theirs",
       COND_TK,
       {{55, PC_KI, HI}, {11, PC_HI, HI}, {99, PC_FU, YO}, {28, PC_GI, HI}, {37, PC_KA, HI}, {73, PC_KE, HI}},
       {{55, PC_KI}, {11, PC_FU}, {99, PC_HI}, {28, PC_GI}, {37, PC_KE}, {73, PC_KA}},
       {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    bind(r.cond);
    phase p = position_of(r.men);
    p.board[at(66)] = p.eff_kind[at(66)] = PC_ROCK;  // an obstacle is no man
    for (int pass = 0; pass < 2; ++pass) {  // a second map leaves the result as it was
      slot.xform_kinds(&p);
      std::uint8_t kinds[BOARD_SQUARES] = {};
      std::uint8_t marks[BOARD_SQUARES] = {};
      kinds[at(66)] = PC_ROCK;
      for (const square_value& k : r.kinds) kinds[at(k.fr)] = static_cast<std::uint8_t>(k.value);
      for (const square_value& m : r.marks) marks[at(m.fr)] = static_cast<std::uint8_t>(m.value);
      for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
        const int fr = (sq / 9 + 1) * 10 + sq % 9 + 1;
        EXPECT_EQ(p.eff_kind[sq], kinds[sq]) << "kind on " << fr << ", pass " << pass;
        EXPECT_EQ(p.effect[sq], marks[sq]) << "marks on " << fr << ", pass " << pass;
      }
    }
  }
}

TEST_F(Xform, LenderMarksOfACheckerSquare) {
  struct row {
    const char* name;
    std::uint64_t cond;
    int side;  // of the checker
    int checker;
    std::vector<int> men;  // other men of the file
    std::vector<int> marked;
  } rows[] = {
      {"対面, attacker: in front", COND_TM, 0, 55, {}, {54}},
      {"対面, defender: in front, towards rank 9", COND_TM, 1, 55, {}, {56}},
      {"背面, attacker: behind", COND_HM, 0, 55, {}, {56}},
      {"背面, attacker on the last rank: nothing behind", COND_HM, 0, 59, {}, {}},
      {"ネコネコ鮮: just outside the checker's run", COND_NK2, 0, 55, {54, 53, 57}, {52, 56}},
      {"ネコネコ鮮, run from the first rank", COND_NK2, 1, 51, {52}, {53}},
      {"two lending conditions at once: none", COND_TM | COND_HM, 0, 55, {}, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    cond_bits = r.cond;
    std::vector<man> men = {{r.checker, PC_KI, r.side == 0 ? HI : YO}};
    for (int fr : r.men) men.push_back({fr, PC_FU, YO});
    phase p = position_of(men);
    (r.side == 0 ? hi_mark_lender_squares : yo_mark_lender_squares)(&p, at(r.checker));
    const std::uint8_t bit = r.side == 0 ? EF_HI_LENDER : EF_YO_LENDER;
    std::uint8_t expected[BOARD_SQUARES] = {};
    for (int fr : r.marked) expected[at(fr)] = bit;
    EXPECT_EQ(std::memcmp(p.effect, expected, sizeof expected), 0);
  }
  // Through the analysis: the rook checking under 対面 marks the square in front of it.
  bind(COND_TM);
  phase p = position_of({{55, PC_HI, HI}, {51, PC_OU, YO}, {99, PC_OU, HI}});
  ASSERT_EQ(slot.scan_analysis(&p), 0);
  EXPECT_EQ(p.check_state, 0x90);
  EXPECT_EQ(p.effect[at(54)], EF_YO_CHECK_LINE | EF_HI_LENDER | EF_YO_NEIGHBOUR);
}

// Reads and sets up one problem (cp932 text).
bool read(const std::string& text) {
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (f == nullptr) return false;
  const int r = arrange_problem(f);
  std::fclose(f);
  return r == 0;
}

// A random position: both kings, up to 24 men of the standard kinds (half of them in
// three files, so that men stand next to each other), a piece or two in each hand.
bool random_position(std::mt19937& random, phase* p, int to_move) {
  static const int codes[] = {PC_FU, PC_KY, PC_KE, PC_GI, PC_KI, PC_KA, PC_HI, PC_TO, PC_NG, PC_UM, PC_RY};
  *p = root_template;
  for (auto& h : p->hi_hand) h = 0;
  for (auto& h : p->yo_hand) h = 0;
  std::memset(p->board, 0, sizeof p->board);
  const int f = static_cast<int>(random() % 3);
  const int files[3] = {f, f + 3, f + 6};
  auto empty_square = [&](bool crowded) {
    int q;
    do {
      q = crowded ? files[random() % 3] * 9 + static_cast<int>(random() % 9) : static_cast<int>(random() % 81);
    } while (p->board[q]);
    return q;
  };
  p->board[empty_square(false)] = PC_OU | B_HI;
  p->board[empty_square(false)] = PC_OU | B_YO;
  // Within the standard set, so that every capture finds room in a hand.
  int left[PC_HI + 1] = {0, 18, 4, 4, 4, 4, 2, 2};
  const int men = 4 + static_cast<int>(random() % 21);
  for (int i = 0; i < men; ++i) {
    const int pc = codes[random() % std::size(codes)];
    if (left[pc & 0x1f] == 0) continue;
    --left[pc & 0x1f];
    p->board[empty_square(i % 2 == 0)] = static_cast<std::uint8_t>(pc | (random() % 2 ? B_HI : B_YO));
  }
  for (std::int16_t* hand : {p->hi_hand, p->yo_hand}) {
    const int kind = PC_FU + static_cast<int>(random() % 7);
    if (left[kind] == 0) continue;
    --left[kind];
    hand[kind] = 1;
  }
  p->mv = no_move_template;
  p->depth = 0;
  p->flags = to_move == 1 ? PF_HI_MOVED : 0;
  p->check_state = 0;
  p->hi_king = p->yo_king = p->imitator = NOP;
  std::memcpy(p->effect, root_template.effect, sizeof p->effect);
  std::memcpy(p->eff_kind, p->board, sizeof p->eff_kind);
  if (slot.scan_analysis(p) != 0) return false;
  compute_hash_keys(p);
  // The side that has just moved may not have left its king attacked.
  return !(p->check_state & (to_move == 0 ? CS_YO_CHECKED : CS_HI_CHECKED));
}

// Every child of the position, rebuilt from its move record, is the child the make-move
// made; returns the number of children and leaves them listed under the node.
int expect_rebuilds(node* ndp, int side) {
  phase* php = ndp->php;
  php->nchild = 0;
  (side == 0 ? slot.hi_gen_moves : slot.yo_gen_moves)(ndp, php);
  int count = 0;
  for (node* c = ndp->next; c; c = c->sibling, ++count) {
    phase* made = c->php;
    (side == 0 ? hi_hash_update : yo_hash_update)(php, made);
    phase rebuilt;
    (side == 0 ? hi_apply_move_record : yo_apply_move_record)(php, &made->mv, &rebuilt);
    compute_hash_keys(&rebuilt);
    SCOPED_TRACE("move " + std::to_string(made->mv.pc) + " " + std::to_string(made->mv.from) + "-" +
                 std::to_string(made->mv.to) + " flags " + std::to_string(made->mv.flags));
    EXPECT_EQ(std::memcmp(rebuilt.board, made->board, sizeof rebuilt.board), 0);
    EXPECT_EQ(std::memcmp(rebuilt.hi_hand, made->hi_hand, sizeof rebuilt.hi_hand), 0);
    EXPECT_EQ(std::memcmp(rebuilt.yo_hand, made->yo_hand, sizeof rebuilt.yo_hand), 0);
    EXPECT_EQ(std::memcmp(rebuilt.eff_kind, made->eff_kind, sizeof rebuilt.eff_kind), 0);
    EXPECT_EQ(std::memcmp(rebuilt.effect, made->effect, sizeof rebuilt.effect), 0);
    EXPECT_EQ(rebuilt.check_state, made->check_state);
    EXPECT_EQ(rebuilt.flags, made->flags);
    EXPECT_EQ(rebuilt.hi_king, made->hi_king);
    EXPECT_EQ(rebuilt.yo_king, made->yo_king);
    EXPECT_EQ(rebuilt.depth, made->depth);
    EXPECT_EQ(rebuilt.board_key, made->board_key);
    EXPECT_EQ(rebuilt.hand_key, made->hand_key);
  }
  EXPECT_EQ(count, php->nchild);
  return count;
}

void free_children(node* ndp) {
  for (node* c = ndp->next; c;) {
    node* next = c->sibling;
    if (c->next) free_children(c);
    phase_free(c->php);
    c->php = nullptr;
    node_free(c);
    c = next;
  }
  ndp->next = nullptr;
}

// Random positions under each transformation condition, and lines of random legal moves
// from them: every move of both sides, checks or not, rebuilt from its record.
TEST_F(Xform, RebuildFromMoveRecordMatchesTheMakeMove) {
  const char* conditions[] = {"安南", "安北", "対面", "背面", "ネコ鮮", "ネコネコ鮮", "点鏡"};
  std::mt19937 random(2105);
  for (const char* cond : conditions) {
    SCOPED_TRACE(cond);
    reset_problem_state();
    ASSERT_TRUE(read(std::string("「t」\n最善") + cond + " 59玉 +飛角金銀桂香歩, 51玉 #3\n"));
    check_mode = 0xff;  // every attacker move, not only the checks
    int positions = 0, moves = 0;
    for (int round = 0; round < 400 && positions < 40; ++round) {
      const int first = static_cast<int>(random() % 2);
      node* root = node_alloc();
      if (random_position(random, root->php, first)) {
        ++positions;
        node* n = root;
        for (int ply = 0; ply < 4; ++ply) {
          const int children = expect_rebuilds(n, (first + ply) % 2);
          moves += children;
          if (children == 0) break;
          node* c = n->next;
          for (int pick = static_cast<int>(random() % children); pick > 0; --pick) c = c->sibling;
          n = c;
        }
      }
      free_children(root);
      phase_free(root->php);
      root->php = nullptr;
      node_free(root);
    }
    EXPECT_EQ(positions, 40);
    EXPECT_GT(moves, 5000);
    check_mode = 0;
  }
}

}  // namespace
}  // namespace tovu
