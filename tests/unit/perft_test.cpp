// Counts the positions a few plies below the shogi start position with every move
// generated, through the generator slots of both sides.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>
#include <utility>
#include <tuple>
#include <random>
#include <iterator>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <set>

#include "core/line.h"
#include "core/option_words.h"
#include "core/rule_words.h"
#include "moves/analyze.h"
#include "moves/check.h"
#include "moves/escape.h"
#include "moves/legality.h"
#include "moves/make_move.h"
#include "moves/movability.h"
#include "moves/orphan_friend.h"
#include "moves/rule_hooks.h"
#include "moves/scan.h"
#include "pieces/fairy_slot.h"
#include "pieces/move_table.h"
#include "run/arrange.h"
#include "run/option.h"
#include "run/rule.h"
#include "search/pool.h"

namespace tovu {
namespace {

// A random empty square of the board.
int random_empty_square(const phase* p, std::mt19937& random) {
  int q;
  do q = static_cast<int>(random() % 81);
  while (p->board[q]);
  return q;
}

int sq(int file, int rank) { return (file - 1) * 9 + (rank - 1); }

// An empty position with nothing in hand, then both kings and `fewest` to
// `fewest + spread - 1` men of `codes`, each of a random side, on random empty squares.
void random_men(phase* p, std::mt19937& random, const std::vector<int>& codes, int fewest, int spread) {
  *p = root_template;
  for (auto& h : p->hi_hand) h = 0;
  for (auto& h : p->yo_hand) h = 0;
  std::memset(p->board, 0, sizeof p->board);
  p->board[random_empty_square(p, random)] = PC_OU | B_HI;
  p->board[random_empty_square(p, random)] = PC_OU | B_YO;
  const int men = fewest + static_cast<int>(random() % spread);
  for (int i = 0; i < men; ++i) {
    const int pc = codes[random() % codes.size()];
    p->board[random_empty_square(p, random)] = static_cast<std::uint8_t>(pc | (random() % 2 ? B_HI : B_YO));
  }
}

// The positions `depth` plies below the node, `side` to move. Every child is freed again.
std::uint64_t perft(node* ndp, int side, int depth) {
  phase* php = ndp->php;
  php->nchild = 0;
  (side == 0 ? slot.hi_gen_moves : slot.yo_gen_moves)(ndp, php);
  std::uint64_t total = 0;
  int listed = 0;
  node* c = ndp->next;
  ndp->next = nullptr;
  while (c) {
    node* next = c->sibling;
    ++listed;
    total += depth == 1 ? 1 : perft(c, 1 - side, depth - 1);
    phase_free(c->php);
    c->php = nullptr;
    node_free(c);
    c = next;
  }
  EXPECT_EQ(listed, php->nchild);
  return total;
}

class Perft : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_problem_state();
    rule_kind = RK_HELP;
    cond_bits = COND_NMO;  // 非王手可: the attacker's moves need not check
    set_rule_hooks();
    init_make_moves();
    set_mem_budget(40);
    check_mode = 0xff;
  }
  void TearDown() override {
    check_mode = 0;
    reset_problem_state();
    set_rule_hooks();
  }

  // The start position, nothing in hand.
  static node* start_position() {
    node* root = node_alloc();
    phase* p = root->php;
    *p = root_template;
    for (auto& h : p->hi_hand) h = 0;
    for (auto& h : p->yo_hand) h = 0;
    const int back[9] = {PC_KY, PC_KE, PC_GI, PC_KI, PC_OU, PC_KI, PC_GI, PC_KE, PC_KY};
    for (int f = 1; f <= 9; ++f) {
      p->board[sq(f, 9)] = static_cast<std::uint8_t>(back[f - 1] | B_HI);
      p->board[sq(f, 7)] = PC_FU | B_HI;
      p->board[sq(f, 1)] = static_cast<std::uint8_t>(back[f - 1] | B_YO);
      p->board[sq(f, 3)] = PC_FU | B_YO;
    }
    p->board[sq(2, 8)] = PC_HI | B_HI;
    p->board[sq(8, 8)] = PC_KA | B_HI;
    p->board[sq(8, 2)] = PC_HI | B_YO;
    p->board[sq(2, 2)] = PC_KA | B_YO;
    p->mv = no_move_template;
    p->depth = 0;
    p->hi_king = p->yo_king = p->imitator = NOP;
    std::memcpy(p->eff_kind, p->board, sizeof p->eff_kind);
    EXPECT_EQ(slot.scan_analysis(p), 0);
    return root;
  }
};

TEST_F(Perft, StartPosition) {
  // Depth 4 is the first with drops and with captures answered; depth 5 (19,861,490) is
  // run by the perft benchmark.
  const std::uint64_t expected[] = {30, 900, 25470, 719731};
  for (int depth = 1; depth <= 4; ++depth) {
    node* root = start_position();
    EXPECT_EQ(perft(root, 0, depth), expected[depth - 1]) << "depth " << depth;
  }
}

// The start position read from a problem file without conditions, set up as the program
// sets up a problem (a directmate), with every attacker move asked for: the counts of the
// start position under plain rules.
TEST_F(Perft, StartPositionReadFromAProblemFile) {
  reset_problem_state();
  std::string text =
      "「平手」\n最善 19香29桂39銀49金59玉69金79銀89桂99香28飛88角17歩27歩37歩47歩57歩67歩77歩87歩97歩, "
      "11香21桂31銀41金51玉61金71銀81桂91香82飛22角13歩23歩33歩43歩53歩63歩73歩83歩93歩 #5\n";
  FILE* f = fmemopen(text.data(), text.size(), "r");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(arrange_problem(f), 0);
  std::fclose(f);
  ASSERT_FALSE(ndp_root->php->flags & PF_HI_MOVED);  // the attacker moves first
  check_mode = 0xff;
  const std::uint64_t expected[] = {30, 900, 25470, 719731};
  for (int depth = 1; depth <= 4; ++depth) EXPECT_EQ(perft(ndp_root, 0, depth), expected[depth - 1]) << "depth " << depth;
}

// The defender's replies to a check, with the board moves that cannot answer it left out
// before they are made where the rules allow it, are exactly the moves that the validation
// accepts of all; the mate test agrees. Random positions with the defender in check (and
// the attacker not), men of every standard kind and a fairy one, something in the
// defender's hand. Where a move that blocks nothing can still answer a check (a hopper's
// hurdle moving away, a Madrasi paralysis), nothing is left out.
TEST_F(Perft, CheckRepliesAreWhatTheValidationAccepts) {
  const struct {
    const char* name;
    const char* fairy;
    std::uint64_t cond;
    bool left_out;
  } setups[] = {
      {"standard men", nullptr, 0, true},
      {"a grasshopper", "F1=GH", 0, false},
      {"Madrasi", nullptr, COND_MD, false},
  };
  for (const auto& setup : setups) {
    SCOPED_TRACE(setup.name);
    reset_problem_state();
    reset_piece_state();
    reset_options();
    rule_kind = RK_HELP;
    if (setup.fairy) {
      std::string typed(setup.fairy);
      e_option_text = typed.c_str();
      ASSERT_EQ(parse_e_option(setup.fairy, 0), 0);
      e_option_text = nullptr;
    }
    cond_bits = setup.cond;
    check_mode = 0;
    set_rule_hooks();
    init_make_moves();
    ASSERT_EQ(plain_check_rules, setup.left_out);
    std::vector<int> codes = {PC_FU, PC_KY, PC_KE, PC_GI, PC_KI, PC_KA, PC_HI, PC_TO, PC_NG, PC_UM, PC_RY};
    if (setup.fairy) codes.insert(codes.end(), 8, PC_F1);  // often the checker
    std::mt19937 random(1219);
    int positions = 0;
    for (int round = 0; round < 5000 && positions < 300; ++round) {
      node* root = node_alloc();
      phase* p = root->php;
      random_men(p, random, codes, 2, 20);
      p->yo_hand[PC_FU + static_cast<int>(random() % 7)] = 1;
      p->mv = no_move_template;
      p->depth = 1;
      p->hi_king = p->yo_king = p->imitator = NOP;
      std::memcpy(p->eff_kind, p->board, sizeof p->eff_kind);
      ASSERT_EQ(slot.scan_analysis(p), 0);
      if ((p->check_state & (CS_YO_CHECKED | CS_HI_CHECKED)) == CS_YO_CHECKED) {
        ++positions;
        auto replies = [&](bool left_out) {
          const bool bound = plain_check_rules;
          plain_check_rules = left_out;
          p->nchild = 0;
          slot.yo_gen_moves(root, p);
          std::vector<std::tuple<int, int, int, int>> list;
          for (node* c = root->next; c;) {
            node* next = c->sibling;
            list.emplace_back(c->php->mv.from, c->php->mv.to, c->php->mv.pc, c->php->mv.flags);
            phase_free(c->php);
            c->php = nullptr;
            node_free(c);
            c = next;
          }
          root->next = nullptr;
          std::sort(list.begin(), list.end());
          const int mated = slot.yo_mated(p);
          plain_check_rules = bound;
          return std::make_pair(list, mated);
        };
        const auto as_bound = replies(plain_check_rules);
        const auto all = replies(false);
        EXPECT_EQ(as_bound.first, all.first) << "round " << round;
        EXPECT_EQ(as_bound.second, all.second) << "round " << round;
      }
      phase_free(p);
      root->php = nullptr;
      node_free(root);
    }
    EXPECT_GE(positions, 100);
  }
  reset_piece_state();
  reset_options();
}

// The mobility counts agree with the generation: a side's count is the number of its men
// with at least one generated move, plus the pieces in its hand. Random positions of the
// standard men, something in both hands.
TEST_F(Perft, MobilityCountsAreTheMenWithGeneratedMoves) {
  ASSERT_EQ(slot.hi_count_movable, static_cast<movable_count_fn>(hi_count_movable));
  const std::vector<int> codes = {PC_FU, PC_KY, PC_KE, PC_GI, PC_KI, PC_KA, PC_HI, PC_TO, PC_NG, PC_UM, PC_RY};
  std::mt19937 random(1708);
  for (int round = 0; round < 300; ++round) {
    node* root = node_alloc();
    phase* p = root->php;
    random_men(p, random, codes, 2, 24);
    p->hi_hand[PC_FU + static_cast<int>(random() % 7)] = static_cast<std::int16_t>(1 + random() % 2);
    p->yo_hand[PC_FU + static_cast<int>(random() % 7)] = static_cast<std::int16_t>(random() % 3);
    p->mv = no_move_template;
    p->depth = 1;
    p->hi_king = p->yo_king = p->imitator = NOP;
    std::memcpy(p->eff_kind, p->board, sizeof p->eff_kind);
    ASSERT_EQ(slot.scan_analysis(p), 0);
    for (int side : {0, 1}) {
      p->nchild = 0;
      (side == 0 ? slot.hi_gen_moves : slot.yo_gen_moves)(root, p);
      std::set<int> movers;
      for (node* c = root->next; c;) {
        node* next = c->sibling;
        if (c->php->mv.from != NOP) movers.insert(c->php->mv.from);
        phase_free(c->php);
        c->php = nullptr;
        node_free(c);
        c = next;
      }
      root->next = nullptr;
      int in_hand = 0;
      const std::int16_t* hand = side == 0 ? p->hi_hand : p->yo_hand;
      for (int k = 0; k < HAND_KINDS; ++k) in_hand += hand[k];
      const int count = side == 0 ? slot.hi_count_movable(p) : yo_count_movable(p);
      EXPECT_EQ(count, static_cast<int>(movers.size()) + in_hand) << "round " << round << " side " << side;
    }
    phase_free(p);
    root->php = nullptr;
    node_free(root);
  }
}

namespace family {

// ---------------------------------------------------------------------------------------
// The rule families: every child of the family's generator is a legal move of the family and
// every legal move is a child, once. The legal moves are worked out apart from the generator:
// the candidates of the legality enumerators (which share no code with the generation's
// candidate walks) for the men the family lets the side move, with the movement the family
// gives them, each made with its owner's make-move and kept when the validation of the side
// to move accepts it; a take under Take&Make is completed by every quiet continuation with
// the captured man's movement. The no-move tests agree with the generation.

std::vector<move> offered;
int record_offer(phase*, move* c) {
  offered.push_back(*c);
  return 1;
}

// A move as the tests compare it: origin, destination, the square taken on the way, the man
// and the variant.
using move_key = std::tuple<int, int, int, int, int>;
move_key key_of(const move& m) {
  return {m.from, m.to, m.sq2, m.pc, m.flags & (MV_PROMOTE | MV_EXCHANGE | MV_OTHER_SIDE)};
}

make_move_fn make_of(int side) { return side == 0 ? slot.hi_make_move : slot.yo_make_move; }
int validate(int side, phase* parent, phase* child) {
  return side == 0 ? hi_validate_child(parent, child) : yo_validate_child(parent, child);
}
bool promotable_move(int owner, const move& m) {
  return m.from != NOP && (attr_of(m.pc) & B_PA_PROMOTABLE) &&
         (in_promotion_zone(owner, m.to) || in_promotion_zone(owner, m.from));
}

// The candidates the enumerators of side `owner` offer for the man on `sq` moving with `kind`.
std::vector<move> enumerated(phase* p, int owner, int sq, int kind, bool exchanges) {
  offered.clear();
  const candidate_test_fn hi = slot.hi_test_move, yo = slot.yo_test_move;
  slot.hi_test_move = slot.yo_test_move = record_offer;
  move c = no_move_template;
  c.pc = p->board[sq] & B_PC_MASK;
  c.from = static_cast<std::uint8_t>(sq);
  c.kind = static_cast<std::uint8_t>(kind);
  if (exchanges) (owner == 0 ? hi_test_messigny_swap : yo_test_messigny_swap)(p, &c);
  c.kind = static_cast<std::uint8_t>(kind);
  const piece& r = PIECE(kind);
  (owner == 0 ? r.hi_test_leap : r.yo_test_leap)(p, &c);
  c.kind = static_cast<std::uint8_t>(kind);
  (owner == 0 ? r.hi_test_ride : r.yo_test_ride)(p, &c);
  slot.hi_test_move = hi;
  slot.yo_test_move = yo;
  return offered;
}

// Each variant of the candidate made by its owner and judged as a move of `mover`; `keep`
// sees the accepted child, which is freed afterwards.
template <typename Keep>
void made_variants(phase* p, int mover, int owner, move c, Keep keep) {
  std::vector<std::uint8_t> variants;
  if (c.flags & MV_EXCHANGE) {
    variants = {MV_EXCHANGE};
  } else {
    variants = {0};
    if (promotable_move(owner, c)) variants.push_back(MV_PROMOTE);
  }
  const std::uint8_t other = mover != owner ? MV_OTHER_SIDE : 0;
  const std::int16_t nchild = p->nchild;
  for (std::uint8_t v : variants) {
    move m = c;
    m.flags = static_cast<std::uint8_t>(v | other);
    m.flags2 = 0;
    phase* child = phase_alloc();
    const bool capture = (cond_bits & COND_TAKE_MAKE_FAMILY) && p->board[m.to] != 0 && !(m.flags & MV_EXCHANGE);
    if (make_of(owner)(p, &m, child) == 0 && (capture || validate(mover, p, child) == 0)) keep(child);
    phase_free(child);
  }
  p->nchild = nchild;
}

// Take&Make: the quiet continuations of the take `taken` (the capturer on its destination)
// with the captured man's movement, in the captured man's direction.
std::vector<move> continuations(phase* taken, int side) {
  const int sq = taken->mv.to, kind = taken->mv.cap;
  std::uint8_t** leaps[2] = {hi_leap_tbl[kind], yo_leap_tbl[kind]};
  std::uint8_t*** rays[2] = {hi_ride_tbl[kind], yo_ride_tbl[kind]};
  std::uint8_t*** aux[2] = {hi_aux_tbl[kind], yo_aux_tbl[kind]};
  std::uint8_t* saved_leap = leaps[side] ? leaps[side][sq] : nullptr;
  std::uint8_t** saved_ray = rays[side] ? rays[side][sq] : nullptr;
  std::uint8_t** saved_aux = aux[side] ? aux[side][sq] : nullptr;
  if (leaps[side]) leaps[side][sq] = leaps[1 - side][sq];
  if (rays[side]) rays[side][sq] = rays[1 - side][sq];
  if (aux[side]) aux[side][sq] = aux[1 - side] ? aux[1 - side][sq] : nullptr;
  std::vector<move> found = enumerated(taken, side, sq, kind, false);
  if (leaps[side]) leaps[side][sq] = saved_leap;
  if (rays[side]) rays[side][sq] = saved_ray;
  if (aux[side]) aux[side][sq] = saved_aux;
  return found;
}

// The legal moves of `side` in the analysed position under the family in force.
std::vector<move_key> legal_moves(phase* p, int side) {
  const bool messigny = (cond_bits & COND_MESSIGNY_FAMILY) != 0;
  const bool all_in = (cond_bits & COND_AIS) != 0;
  const bool take_make = (cond_bits & COND_TAKE_MAKE_FAMILY) != 0;
  const std::uint8_t own = side == 0 ? B_HI : B_YO, foe = side == 0 ? B_YO : B_HI;
  std::set<move_key> legal;
  auto add = [&](phase* child) { legal.insert(key_of(child->mv)); };
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = p->board[sq];
    if (b == 0) {
      for (int owner : {side, 1 - side}) {
        if (owner != side && !all_in) continue;
        const std::int16_t* hand = owner == 0 ? p->hi_hand : p->yo_hand;
        for (int k = 1; k < HAND_KINDS; ++k) {
          if (hand[k] <= 0) continue;
          move c = no_move_template;
          c.pc = c.kind = static_cast<std::uint8_t>(k);
          c.to = static_cast<std::uint8_t>(sq);
          made_variants(p, side, owner, c, add);
        }
      }
      continue;
    }
    const int owner = (b & own) ? side : (all_in && (b & foe)) ? 1 - side : -1;
    if (owner < 0) continue;
    std::vector<int> kinds = {b & B_PC_MASK};
    if ((cond_bits & COND_TJ) && (attr_of(b & B_PC_MASK) & B_PA_ROYAL)) {
      const std::uint8_t* row = (side == 0 ? yo_tenjiku_checkers : hi_tenjiku_checkers)[p->depth];
      if (row[0] != 0xff) kinds.clear();
      for (int i = 0; i < TENJIKU_ROW && row[i] != 0xff; ++i) kinds.push_back(row[i]);
    }
    for (int kind : kinds) {
      for (const move& c : enumerated(p, owner, sq, kind, messigny)) {
        if (!take_make || p->board[c.to] == 0) {
          made_variants(p, side, owner, c, add);
          continue;
        }
        made_variants(p, side, owner, c, [&](phase* taken) {
          taken->hi_king = side == 0 ? (c.pc == PC_OU ? c.to : NOP) : p->hi_king;
          taken->yo_king = side == 1 ? (c.pc == PC_OU ? c.to : NOP) : p->yo_king;
          for (move r : continuations(taken, side)) {
            made_variants(taken, side, side, r, [&](phase* made) {
              if (made->mv.cap != 0xff || made->mv.cap2 != 0xff) return;
              move composite = taken->mv;
              composite.to = made->mv.to;
              composite.sq2 = taken->mv.to;
              composite.flags |= made->mv.flags & MV_PROMOTE;
              legal.insert(key_of(composite));
            });
          }
        });
      }
    }
  }
  return {legal.begin(), legal.end()};
}

// The children of the family's generator; `listed` and the child count are compared.
std::vector<move_key> generated_moves(node* root, int side) {
  phase* p = root->php;
  p->nchild = 0;
  (side == 0 ? slot.hi_gen_moves : slot.yo_gen_moves)(root, p);
  std::vector<move_key> list;
  for (node* c = root->next; c;) {
    node* next = c->sibling;
    list.push_back(key_of(c->php->mv));
    EXPECT_EQ(c->depth, p->depth + 1);
    EXPECT_EQ(c->php->depth, p->depth + 1);
    EXPECT_EQ((c->php->flags & PF_HI_MOVED) != 0, side == 0);
    phase_free(c->php);
    c->php = nullptr;
    node_free(c);
    c = next;
  }
  root->next = nullptr;
  EXPECT_EQ(static_cast<int>(list.size()), p->nchild);
  std::sort(list.begin(), list.end());
  return list;
}

TEST_F(Perft, FamilyMovesAreWhatTheValidationAccepts) {
  const struct {
    const char* name;
    std::uint64_t cond;
  } families[] = {
      {"MESSIGNY", COND_MS},        {"MESSIGNY（欧州式）", COND_ME},
      {"TAKE&MAKE", COND_TA},       {"K-TAKE&MAKE", COND_KTA | COND_VERIFY_CHECK},
      {"ALL-IN-SHOGI", COND_AIS},   {"天竺", COND_TJ},
  };
  phase* line[8] = {};
  for (const auto& family : families) {
    SCOPED_TRACE(family.name);
    path_phase = nullptr;  // the line is this test's own
    path_size = 0;
    reset_problem_state();
    path_phase = line;
    path_size = 8;
    reset_piece_state();
    reset_options();
    alloc_tenjiku_checkers(8);
    rule_kind = RK_DIRECT;
    cond_bits = family.cond;
    check_mode = 0;
    set_rule_hooks();
    init_make_moves();
    const std::vector<int> codes = {PC_FU, PC_KY, PC_KE, PC_GI, PC_KI, PC_KA, PC_HI, PC_TO, PC_UM, PC_RY};
    std::mt19937 random(2718);
    int positions = 0, in_check = 0, moves = 0;
    for (int round = 0; round < 4000 && positions < 120; ++round) {
      node* root = node_alloc();
      phase* p = root->php;
      random_men(p, random, codes, 4, 16);
      p->hi_hand[PC_FU + static_cast<int>(random() % 7)] = 1;
      p->yo_hand[PC_FU + static_cast<int>(random() % 7)] = 1;
      const int side = static_cast<int>(random() % 2);
      p->mv = no_move_template;
      if ((family.cond & COND_ME) && random() % 2) p->mv.flags = MV_EXCHANGE;  // no exchange in reply
      p->depth = static_cast<std::uint16_t>(2 + side);
      p->flags = side == 0 ? 0 : PF_HI_MOVED;
      p->hi_king = p->yo_king = p->imitator = NOP;
      std::memcpy(p->eff_kind, p->board, sizeof p->eff_kind);
      const std::uint8_t waiting = side == 0 ? CS_YO_CHECKED : CS_HI_CHECKED;
      const std::uint8_t moving = side == 0 ? CS_HI_CHECKED : CS_YO_CHECKED;
      if (slot.scan_analysis(p) == 0 && !(p->check_state & waiting)) {
        ++positions;
        if (p->check_state & moving) ++in_check;
        line[p->depth] = p;
        for (std::uint8_t mode : {std::uint8_t{0xff}, std::uint8_t{0}}) {
          if (side == 1 && mode == 0) continue;
          check_mode = mode;
          std::vector<move_key> legal = legal_moves(p, side);
          const std::vector<move_key> made = generated_moves(root, side);
          EXPECT_EQ(made, legal) << "round " << round << ", side " << side << ", check_mode " << int{mode};
          if (mode == 0xff) {
            moves += static_cast<int>(legal.size());
            const bool checked = (p->check_state & moving) != 0;
            const int no_move = side == 0 ? (checked ? slot.hi_mated(p) : slot.hi_stalemated(p))
                                          : (checked ? slot.yo_mated(p) : slot.yo_stalemated(p));
            EXPECT_EQ(no_move, legal.empty() ? 1 : 0) << "round " << round << ", side " << side;
          }
        }
        check_mode = 0;
        line[p->depth] = nullptr;
      }
      phase_free(p);
      root->php = nullptr;
      node_free(root);
    }
    EXPECT_GE(positions, 100);
    EXPECT_GE(in_check, 15);
    EXPECT_GE(moves, 2000);
  }
  path_phase = nullptr;
  path_size = 0;
  reset_piece_state();
  reset_options();
}

}  // namespace family

// The squares a man of `code` on `sq` of side `s` reaches: its leap destinations, and along
// each ray the empty squares and the first man.
std::vector<int> reach(const phase* p, int s, int code, int sq) {
  std::vector<int> out;
  std::uint8_t** leaps = (s == 0 ? hi_leap_tbl : yo_leap_tbl)[code];
  for (const std::uint8_t* q = leaps ? leaps[sq] : nullptr; q && *q != 0xff; ++q) {
    if (*q != sq) out.push_back(*q);
  }
  std::uint8_t*** rays = (s == 0 ? hi_ride_tbl : yo_ride_tbl)[code];
  for (std::uint8_t** r = rays ? rays[sq] : nullptr; r && *r; ++r) {
    for (const std::uint8_t* q = *r; *q != 0xff; ++q) {
      out.push_back(*q);
      if (p->board[*q]) break;
    }
  }
  return out;
}

// The codes every Orphan and Friend moves with, worked out from the definitions: an Orphan
// takes the codes of the enemy men that attack it, a Friend those of the friendly men that
// observe it, and an Orphan or a Friend passes all its codes to an enemy Orphan it attacks
// and to a friendly Friend it observes, until nothing changes. Keyed by square.
std::vector<std::set<int>> acquired_codes(const phase* p) {
  std::vector<std::set<int>> codes(BOARD_SQUARES);
  auto special = [](std::uint8_t b) {
    const int pc = b & B_PC_MASK;
    return (b & B_OWNER_MASK) && (pc == role_pc.orphan_pc || pc == role_pc.friend_pc);
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (int y = 0; y < BOARD_SQUARES; ++y) {
      const std::uint8_t by = p->board[y];
      if (!(by & B_OWNER_MASK)) continue;
      const int s = (by & B_HI) ? 0 : 1;
      const std::set<int> powers = special(by) ? codes[y] : std::set<int>{by & B_PC_MASK};
      for (int c : powers) {
        for (int x : reach(p, s, c, y)) {
          const std::uint8_t bx = p->board[x];
          if (!special(bx)) continue;
          const bool foe = (bx & B_OWNER_MASK) != (by & B_OWNER_MASK);
          const bool orphan = (bx & B_PC_MASK) == role_pc.orphan_pc;
          if (orphan != foe) continue;  // Orphans learn from foes, Friends from friends
          const std::size_t before = codes[x].size();
          codes[x].insert(powers.begin(), powers.end());
          changed = changed || codes[x].size() != before;
        }
      }
    }
  }
  return codes;
}

using move_key = std::tuple<int, int, int, int>;  // from, to, piece, promotes

// The moves of side `s` that its make-move makes and its validation accepts, out of every
// move its men can make with their codes (the Orphans' and Friends' from the definitions)
// and every drop.
std::set<move_key> accepted_moves(phase* p, int s) {
  const auto codes = acquired_codes(p);
  const std::uint8_t own = s == 0 ? B_HI : B_YO, foe = s == 0 ? B_YO : B_HI;
  std::set<move_key> out;
  auto try_one = [&](move m) {
    phase child = *p;
    const std::int16_t counted = p->nchild;
    const int made = (s == 0 ? slot.hi_make_move : slot.yo_make_move)(p, &m, &child);
    if (made == 0 && (s == 0 ? hi_validate_child : yo_validate_child)(p, &child) == 0) {
      out.emplace(m.from, m.to, m.pc, (m.flags & MV_PROMOTE) != 0);
    }
    p->nchild = counted;
  };
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = p->board[sq];
    if (b == 0) {
      const std::int16_t* hand = s == 0 ? p->hi_hand : p->yo_hand;
      for (int k = 1; k < HAND_KINDS; ++k) {
        if (hand[k] <= 0) continue;
        move m = no_move_template;
        m.pc = m.kind = static_cast<std::uint8_t>(k);
        m.from = NOP;
        m.to = static_cast<std::uint8_t>(sq);
        try_one(m);
      }
      continue;
    }
    if ((b & B_OWNER_MASK) != own) continue;
    const int pc = b & B_PC_MASK;
    const bool special = pc == role_pc.orphan_pc || pc == role_pc.friend_pc;
    const std::set<int> powers = special ? codes[sq] : std::set<int>{pc};
    std::set<int> targets;
    for (int c : powers) {
      for (int t : reach(p, s, c, sq)) {
        if (p->board[t] == 0 || (p->board[t] & foe)) targets.insert(t);
      }
    }
    for (int t : targets) {
      move m = no_move_template;
      m.pc = m.kind = static_cast<std::uint8_t>(pc);
      m.from = static_cast<std::uint8_t>(sq);
      m.to = static_cast<std::uint8_t>(t);
      try_one(m);
      if ((attr_of(pc) & B_PA_PROMOTABLE) && (in_promotion_zone(s, sq) || in_promotion_zone(s, t))) {
        m.flags = MV_PROMOTE;
        try_one(m);
      }
    }
  }
  return out;
}

std::set<move_key> generated_moves(node* root, int s) {
  phase* p = root->php;
  p->nchild = 0;
  (s == 0 ? slot.hi_gen_moves : slot.yo_gen_moves)(root, p);
  std::set<move_key> out;
  int listed = 0;
  for (node* c = root->next; c;) {
    node* next = c->sibling;
    const move& m = c->php->mv;
    EXPECT_TRUE(out.emplace(m.from, m.to, m.pc, (m.flags & MV_PROMOTE) != 0).second) << "a move made twice";
    ++listed;
    phase_free(c->php);
    c->php = nullptr;
    node_free(c);
    c = next;
  }
  root->next = nullptr;
  EXPECT_EQ(listed, p->nchild);
  return out;
}

// Random positions with Orphans and Friends of both sides among standard men: the children
// that each side's generation makes are exactly the moves that the validation accepts out of
// all moves of the men with the codes the definitions give them, and the no-move tests
// agree with the generation.
TEST_F(Perft, OrphanFriendMovesAreWhatTheValidationAccepts) {
  reset_problem_state();
  reset_piece_state();
  reset_options();
  rule_kind = RK_DIRECT;
  {
    const char* text = "F1=OR,F2=FR";
    std::string typed(text);
    e_option_text = typed.c_str();
    ASSERT_EQ(parse_e_option(text, 0), 0);
    e_option_text = nullptr;
  }
  cond_bits = 0;
  check_mode = 0xff;  // the attacker's moves need not check
  set_rule_hooks();
  init_make_moves();
  alloc_orphan_friend_lists(4, 12, 12);
  // The drop-mate test of a checking pawn drop enters its position on the line.
  path_size = 8;
  path_phase = static_cast<phase**>(std::calloc(static_cast<std::size_t>(path_size), sizeof(phase*)));
  const int codes[] = {PC_FU, PC_KY, PC_KE, PC_GI, PC_KI, PC_KA, PC_HI, PC_TO, PC_NG, PC_UM, PC_RY};
  std::mt19937 random(2106);
  int positions = 0, no_moves = 0, special_moves = 0;
  for (int round = 0; round < 8000 && positions < 1200; ++round) {
    node* root = node_alloc();
    phase* p = root->php;
    *p = root_template;
    for (auto& h : p->hi_hand) h = 0;
    for (auto& h : p->yo_hand) h = 0;
    std::memset(p->board, 0, sizeof p->board);
    // Every other position crowds its men into the middle 5 x 5 squares, where the men
    // attack each other most.
    const bool crowded = round % 2 == 0;
    auto empty_square = [&] {
      int q;
      do q = crowded ? static_cast<int>((2 + random() % 5) * 9 + 2 + random() % 5) : static_cast<int>(random() % 81);
      while (p->board[q]);
      return q;
    };
    p->board[empty_square()] = PC_OU | B_HI;
    p->board[empty_square()] = PC_OU | B_YO;
    const int specials = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < specials; ++i) {
      const int pc = random() % 2 ? PC_F1 : PC_F1 + 1;
      p->board[empty_square()] = static_cast<std::uint8_t>(pc | (random() % 2 ? B_HI : B_YO));
    }
    const int men = 2 + static_cast<int>(random() % 12);
    for (int i = 0; i < men; ++i) {
      const int pc = codes[random() % std::size(codes)];
      p->board[empty_square()] = static_cast<std::uint8_t>(pc | (random() % 2 ? B_HI : B_YO));
    }
    p->yo_hand[PC_FU + static_cast<int>(random() % 7)] = 1;
    p->hi_hand[PC_FU + static_cast<int>(random() % 7)] = 1;
    const int s = static_cast<int>(random() % 2);  // the side to move
    p->mv = no_move_template;
    p->depth = 1;
    p->flags = s == 1 ? PF_HI_MOVED : 0;
    p->hi_king = p->yo_king = p->imitator = NOP;
    std::memcpy(p->eff_kind, p->board, sizeof p->eff_kind);
    phase q = *p;
    ASSERT_EQ(slot.scan_analysis(p), 0);
    // The check-state scan finds the same kings attacked.
    ASSERT_EQ(slot.scan_check_state(&q), 0);
    EXPECT_EQ(q.check_state, p->check_state & (CS_YO_CHECKED | CS_HI_CHECKED)) << "round " << round;
    // The side that just moved must not have left its king attacked.
    if (!(p->check_state & (s == 0 ? CS_YO_CHECKED : CS_HI_CHECKED))) {
      ++positions;
      SCOPED_TRACE("round " + std::to_string(round));
      const auto generated = generated_moves(root, s);
      const auto accepted = accepted_moves(p, s);
      EXPECT_EQ(generated, accepted);
      for (const auto& m : generated) {
        const int pc = std::get<2>(m);
        special_moves += pc == PC_F1 || pc == PC_F1 + 1;
      }
      const bool in_check = (p->check_state & (s == 0 ? CS_HI_CHECKED : CS_YO_CHECKED)) != 0;
      const int no_move = s == 0 ? (in_check ? slot.hi_mated(p) : slot.hi_stalemated(p))
                                 : (in_check ? slot.yo_mated(p) : slot.yo_stalemated(p));
      EXPECT_EQ(no_move, generated.empty() ? 1 : 0);
      no_moves += no_move;
    }
    phase_free(p);
    root->php = nullptr;
    node_free(root);
  }
  EXPECT_GE(positions, 1000);
  EXPECT_GT(special_moves, 2000);
  EXPECT_GT(no_moves, 0);
  check_mode = 0;
  reset_problem_state();
  reset_options();
}

// With an Imitator on the board and each kind of man whose path it copies: the moves of
// both sides that the bound generation gives (the checking filters of the attacker, the
// Imitator shortcuts of the defender where the rules take them) are exactly those that the
// validation accepts of every move, and the no-move tests agree. Random positions with
// men of every standard kind and of the companion, something in each hand.
TEST_F(Perft, WithAnImitatorTheMovesAreWhatTheValidationAccepts) {
  const struct {
    const char* name;
    const char* companion;
  } setups[] = {
      {"standard men", nullptr}, {"a Shan", "F2=SH"},   {"a Rose", "F2=RS"},   {"a Grasshopper", "F2=GH"},
      {"a Hamster", "F2=HA"},    {"a Sparrow", "F2=SP"}, {"an Eagle", "F2=EA"}, {"a Moose", "F2=MS"},
  };
  using move_list = std::vector<std::tuple<int, int, int, int>>;
  // The children of one generation of `side`, freed again.
  auto generate = [](node* root, int side) {
    phase* p = root->php;
    p->nchild = 0;
    (side == 0 ? slot.hi_gen_moves : slot.yo_gen_moves)(root, p);
    move_list list;
    for (node* c = root->next; c;) {
      node* next = c->sibling;
      if (side == 1 || (c->php->check_state & CS_YO_CHECKED)) {
        list.emplace_back(c->php->mv.from, c->php->mv.to, c->php->mv.pc, c->php->mv.flags);
      }
      phase_free(c->php);
      c->php = nullptr;
      node_free(c);
      c = next;
    }
    root->next = nullptr;
    std::sort(list.begin(), list.end());
    return list;
  };
  for (const auto& setup : setups) {
    SCOPED_TRACE(setup.name);
    reset_problem_state();
    reset_piece_state();
    reset_options();
    rule_kind = RK_DIRECT;
    for (const char* text : {"F1=IM", setup.companion}) {
      if (!text) continue;
      std::string typed(text);
      e_option_text = typed.c_str();
      ASSERT_EQ(parse_e_option(text, 0), 0);
      e_option_text = nullptr;
    }
    build_vector_source_lists();
    cond_bits = COND_VERIFY_CHECK;
    imitator_fast = 0x80000000u;
    check_mode = 0;
    set_rule_hooks();
    init_make_moves();
    const rule_hooks bound = slot;
    // Every move of both sides, each validated.
    rule_hooks general = slot;
    general.hi_try_move = hi_try_move;
    general.hi_gen_drops = hi_gen_drops;
    general.hi_try_drop = hi_try_drop;
    general.yo_try_move = yo_try_move;
    general.yo_gen_drops = yo_gen_drops;
    general.yo_try_drop = yo_try_drop;
    const std::uint8_t select = imitator_select;
    std::vector<int> codes = {PC_FU, PC_KY, PC_KE, PC_GI, PC_KI, PC_KA, PC_HI, PC_TO, PC_UM, PC_RY};
    if (setup.companion) codes.insert(codes.end(), 6, PC_F1 + 1);
    std::mt19937 random(2207);
    int replies = 0, checks = 0, positions = 0;
    for (int round = 0; round < 3000 && positions < 300; ++round) {
      node* root = node_alloc();
      phase* p = root->php;
      random_men(p, random, codes, 2, 16);
      p->imitator = static_cast<std::uint8_t>(random_empty_square(p, random));
      p->hi_hand[codes[random() % codes.size()] & 0x1f] = 1;
      p->yo_hand[PC_FU + static_cast<int>(random() % 7)] = 1;
      p->mv = no_move_template;
      p->depth = 1;
      p->hi_king = p->yo_king = NOP;
      std::memcpy(p->eff_kind, p->board, sizeof p->eff_kind);
      const bool legal = slot.scan_analysis(p) == 0;
      const std::uint8_t cs = p->check_state;
      if (legal && !(cs & CS_HI_CHECKED)) {
        ++positions;
        // The defender to move.
        const move_list as_bound = generate(root, 1);
        slot = general;
        const move_list all = generate(root, 1);
        slot = bound;
        EXPECT_EQ(as_bound, all) << "round " << round;
        const int no_move = (cs & CS_YO_CHECKED) ? slot.yo_mated(p) : slot.yo_stalemated(p);
        EXPECT_EQ(no_move, all.empty() ? 1 : 0) << "round " << round;
        if (cs & CS_YO_CHECKED) ++replies;
      }
      if (legal && !(cs & CS_YO_CHECKED)) {
        ++positions;
        // The attacker to move: its checks, filtered before they are made or not.
        const move_list as_bound = generate(root, 0);
        slot = general;
        imitator_select = 0;
        check_mode = 0xff;
        const move_list all = generate(root, 0);
        check_mode = 0;
        imitator_select = select;
        slot = bound;
        EXPECT_EQ(as_bound, all) << "round " << round;
        checks += static_cast<int>(all.size());
      }
      phase_free(p);
      root->php = nullptr;
      node_free(root);
    }
    EXPECT_GE(positions, 250);
    EXPECT_GE(replies, 15);
    EXPECT_GE(checks, 100);
  }
  reset_piece_state();
  reset_options();
}

}  // namespace
}  // namespace tovu
