// The depth-first full-width search of the help family against a brute force written here.
// The brute force walks every line of the stipulated length with its own enumeration of the
// legal moves (the candidates of the legality enumerators, made with the search make-move
// and kept when the mover's king stands safe; drops of a drop-mate-forbidden man judged by
// the drop-mate test) and its own goal tests, and collects the lines the search must record:
// the goal at the last ply and the goals that end a line early. Its repetition cut holds the
// positions the search holds: those of the current line and the siblings of each of them, so
// that a line ending in the position of an earlier sibling (an early stalemate, say) is not
// one. Random small positions are set up as the program sets up a problem, searched, and the
// recorded lines compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "core/line.h"
#include "core/option_words.h"
#include "core/rule_words.h"
#include "moves/check.h"
#include "moves/hash_keys.h"
#include "moves/legality.h"
#include "moves/rule_hooks.h"
#include "pieces/piece.h"
#include "run/arrange.h"
#include "run/tovu.h"
#include "run/validate.h"
#include "search/escape_table.h"
#include "search/help_search.h"
#include "search/pool.h"
#include "search/print.h"

namespace tovu {
namespace help_oracle {

// A move as the lines are compared: origin, destination, the man, promoted or not.
using move_key = std::tuple<int, int, int, int>;
using line = std::vector<move_key>;

move_key key_of(const move& m) { return {m.from, m.to, m.pc, (m.flags & MV_PROMOTE) ? 1 : 0}; }

// ---------------------------------------------------------------------------------------
// Legal moves.

std::vector<move> offered;
int record_offer(phase*, move* c) {
  offered.push_back(*c);
  return 1;  // refused, so that the enumerator offers the next one
}

// The destinations the legality enumerators of `side` offer the man on `sq`.
std::vector<move> candidates(phase* p, int side, int sq) {
  offered.clear();
  candidate_test_fn& hook = side == 0 ? slot.hi_test_move : slot.yo_test_move;
  const candidate_test_fn saved = hook;
  hook = record_offer;
  move c = no_move_template;
  c.pc = p->board[sq] & B_PC_MASK;
  c.from = static_cast<std::uint8_t>(sq);
  c.kind = p->eff_kind[sq] & B_PC_MASK;
  const piece& r = PIECE(c.kind);
  (side == 0 ? r.hi_test_leap : r.yo_test_leap)(p, &c);
  c.kind = p->eff_kind[sq] & B_PC_MASK;
  (side == 0 ? r.hi_test_ride : r.yo_test_ride)(p, &c);
  hook = saved;
  return offered;
}

// The move made into `child`, analysed, the mover's king safe, the keys from the parent.
bool make_child(phase* p, int side, move m, phase* child) {
  if ((side == 0 ? slot.hi_make_move : slot.yo_make_move)(p, &m, child) != 0) return false;
  if (slot.scan_analysis(child) != 0) return false;
  if (child->check_state & (side == 0 ? CS_HI_CHECKED : CS_YO_CHECKED)) return false;
  (side == 0 ? hi_hash_update : yo_hash_update)(p, child);
  return true;
}

// Each legal move of `side` in the analysed position `p`, made, to `visit`, which answers
// true to stop the walk. The walk answers whether it was stopped.
bool legal_moves(phase* p, int side, const std::function<bool(phase*)>& visit) {
  const std::uint8_t own = side == 0 ? B_HI : B_YO;
  std::set<move_key> seen;
  phase child;
  auto variant = [&](move m) {
    if (!seen.insert(key_of(m)).second) return false;
    if (!make_child(p, side, m, &child)) return false;
    return visit(&child);
  };
  // The king's own moves first: a no-move test mostly ends there.
  const int king = side == 0 ? p->hi_king : p->yo_king;
  std::vector<int> order;
  if (king < BOARD_SQUARES) order.push_back(king);
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    if (sq != king) order.push_back(sq);
  }
  for (int sq : order) {
    const std::uint8_t b = p->board[sq];
    if (b & own) {
      for (move c : candidates(p, side, sq)) {
        c.flags = c.flags2 = 0;
        if (variant(c)) return true;
        const bool promotable = (attr_of(c.pc) & B_PA_PROMOTABLE) &&
                                (in_promotion_zone(side, c.to) || in_promotion_zone(side, c.from));
        if (promotable) {
          c.flags = MV_PROMOTE;
          if (variant(c)) return true;
        }
      }
    } else if (b == 0) {
      const std::int16_t* hand = side == 0 ? p->hi_hand : p->yo_hand;
      for (int k = PC_FU; k <= PC_HI; ++k) {
        if (hand[k] <= 0) continue;
        move m = no_move_template;
        m.pc = m.kind = static_cast<std::uint8_t>(k);
        m.from = NOP;
        m.to = static_cast<std::uint8_t>(sq);
        if (attr_of(k) & B_PA_NO_DROP_MATE) {
          move t = m;
          if ((side == 0 ? hi_drop_not_mate : yo_drop_not_mate)(p, &t) != 1) continue;
        }
        if (variant(m)) return true;
      }
    }
  }
  return false;
}

bool has_legal_move(phase* p, int side) {
  return legal_moves(p, side, [](phase*) { return true; });
}

std::vector<phase> all_legal_moves(phase* p, int side) {
  std::vector<phase> out;
  legal_moves(p, side, [&](phase* c) {
    out.push_back(*c);
    return false;
  });
  return out;
}

// ---------------------------------------------------------------------------------------
// The brute force.

bool same_position(const phase* a, const phase* b) {
  return std::memcmp(a->board, b->board, sizeof a->board) == 0 &&
         std::memcmp(a->hi_hand, b->hi_hand, sizeof a->hi_hand) == 0 &&
         std::memcmp(a->yo_hand, b->yo_hand, sizeof a->yo_hand) == 0;
}

bool drop_of_no_drop_mate_man(const move& m) { return m.from == NOP && (attr_of(m.pc) & B_PA_NO_DROP_MATE); }

int hand_total(const std::int16_t* hand) {
  int n = 0;
  for (int k = PC_FU; k <= PC_HI; ++k) n += hand[k];
  return n;
}

// The positions a side's moves reached that the search holds for its repetition cut: the
// root (on the table of the side that did not move first), and the children of every node
// of the current line that passed the cut, siblings included, until the node is done with
// them; a position reached by a drop of a drop-mate-forbidden man is cut but not entered.
struct position_table {
  std::vector<const phase*> held;

  bool holds(const phase* c) const {
    return std::any_of(held.begin(), held.end(), [&](const phase* e) { return same_position(e, c); });
  }
  void enter(const phase* c) {
    if (c->depth == 0 || !drop_of_no_drop_mate_man(c->mv)) held.push_back(c);
  }
};

struct brute_force {
  std::uint32_t kind;  // RK_HELP, RK_HELP_STALE, RK_HELP_SELF or RK_HELP_SELF_STALE
  int n;               // the length
  bool yhpc = false;   // the hint YHPC: no defender child holding more than its moves left
  std::vector<line> found;
  position_table tables[2];  // by the side whose move reached the position
  line current;

  bool help_family() const { return kind == RK_HELP || kind == RK_HELP_STALE; }
  bool stale() const { return kind == RK_HELP_STALE || kind == RK_HELP_SELF_STALE; }

  // The lines from the root, whose side to move follows from the kind and the length.
  void run(phase* root) {
    found.clear();
    current.clear();
    const bool hi_first = help_family() ? n % 2 == 1 : n % 2 == 0;
    tables[0].held.clear();
    tables[1].held.clear();
    tables[hi_first ? 1 : 0].enter(root);
    enter(root);
    if (help_family()) {
      hi_first ? attacker(root) : defender(root);
    } else {
      hi_first ? self_attacker(root) : self_defender(root);
    }
  }

  static void enter(phase* p) {
    path_phase[p->depth] = p;
    path_phase[p->depth + 1] = nullptr;
  }

  // The children of `side` that pass the repetition cut and `keep`, entered on the table;
  // `walk` sees them in order, and then they leave the table.
  template <typename Keep, typename Walk>
  void each_kept(std::vector<phase>& kids, int side, Keep keep, Walk walk) {
    position_table& t = tables[side];
    const std::size_t mark = t.held.size();
    std::vector<phase*> kept;
    for (phase& c : kids) {
      if (t.holds(&c) || !keep(c)) continue;
      t.enter(&c);
      kept.push_back(&c);
    }
    for (phase* c : kept) walk(c);
    t.held.resize(mark);
  }

  // A goal that the drop-mate rules let stand: not at the root; a mate not by such a drop.
  bool goal_allowed(const phase* p) const {
    if (p->depth == 0) return false;
    return stale() || !drop_of_no_drop_mate_man(p->mv);
  }

  void record() { found.push_back(current); }

  template <typename F>
  void descend(phase* c, F next) {
    current.push_back(key_of(c->mv));
    enter(c);
    next(c);
    current.pop_back();
  }

  // H#, H=: the attacker to move; under H# checking moves only.
  void attacker(phase* p) {
    std::vector<phase> kids = all_legal_moves(p, 0);
    if (kind == RK_HELP) std::erase_if(kids, [](const phase& c) { return !(c.check_state & CS_YO_CHECKED); });
    each_kept(kids, 0, [](const phase&) { return true; }, [&](phase* c) {
      const bool check = (c->check_state & CS_YO_CHECKED) != 0;
      // H=: a quiet move is a last move, or a stalemate that ends the line early.
      if (check || c->depth == n) {
        descend(c, [&](phase* q) { defender(q); });
      } else {
        descend(c, [&](phase* q) {
          if (!has_legal_move(q, 1) && goal_allowed(q)) record();
        });
      }
    });
  }

  // H#, H=: the defender to move; the goal at the last ply, and under H# a mate before it.
  void defender(phase* p) {
    const bool check = (p->check_state & CS_YO_CHECKED) != 0;
    if (p->depth == n) {
      const bool goal = kind == RK_HELP ? check && !has_legal_move(p, 1) : !check && !has_legal_move(p, 1);
      if (goal && goal_allowed(p)) record();
      return;
    }
    std::vector<phase> kids = all_legal_moves(p, 1);
    if (kids.empty()) {
      if (kind == RK_HELP && check && goal_allowed(p)) record();
      return;
    }
    auto hint_keeps = [&](const phase& c) { return !yhpc || hand_total(c.yo_hand) <= (n - c.depth) / 2; };
    each_kept(kids, 1, hint_keeps, [&](phase* c) { descend(c, [&](phase* q) { attacker(q); }); });
  }

  // HS#, HS=: the attacker to move, checking; mated or stalemated at the last ply, or
  // before it when it has no checking move and no move at all.
  void self_attacker(phase* p) {
    const bool check = (p->check_state & CS_HI_CHECKED) != 0;
    auto goal = [&]() {
      const bool wanted = stale() ? !check : check;
      return wanted && !has_legal_move(p, 0) && goal_allowed(p);
    };
    if (p->depth == n) {
      if (goal()) record();
      return;
    }
    std::vector<phase> kids = all_legal_moves(p, 0);
    std::erase_if(kids, [](const phase& c) { return !(c.check_state & CS_YO_CHECKED); });
    if (kids.empty()) {
      if (goal()) record();
      return;
    }
    each_kept(kids, 0, [](const phase&) { return true; },
              [&](phase* c) { descend(c, [&](phase* q) { self_defender(q); }); });
  }

  // HS#, HS=: the defender to move; under HS# its last move checks.
  void self_defender(phase* p) {
    std::vector<phase> kids = all_legal_moves(p, 1);
    if (kind == RK_HELP_SELF && p->depth == n - 1) {
      std::erase_if(kids, [](const phase& c) { return !(c.check_state & CS_HI_CHECKED); });
    }
    each_kept(kids, 1, [](const phase&) { return true; },
              [&](phase* c) { descend(c, [&](phase* q) { self_attacker(q); }); });
  }
};

// ---------------------------------------------------------------------------------------
// Problems.

const char* const man_names[] = {"", "歩", "香", "桂", "銀", "金", "角", "飛"};
const char* const promoted_names[] = {"", "と", "杏", "圭", "全", "", "馬", "龍"};

std::string man_text(int pc) {
  return (pc & PC_PROMOTE) ? promoted_names[pc & 7] : pc == PC_OU ? "玉" : man_names[pc];
}

std::string square_text(int sq) {
  const int file = sq / 9 + 1, rank = sq % 9 + 1;
  return std::to_string(file * 10 + rank);
}

// A position as men on squares and two hands.
struct sketch {
  std::vector<std::pair<int, int>> hi_men, yo_men;  // square, code
  std::vector<int> hi_hand, yo_hand;

  std::string problem(const char* rule, int n) const { return problem(rule, "#" + std::to_string(n)); }
  // `lengths`: "#n" or a range "##m-n".
  std::string problem(const char* rule, const std::string& lengths) const {
    std::string s = "/L1000000\n" + std::string(rule) + " ";
    for (auto [sq, pc] : hi_men) s += square_text(sq) + man_text(pc);
    if (!hi_hand.empty()) {
      s += "+";
      for (int pc : hi_hand) s += man_text(pc);
    }
    s += ", ";
    for (auto [sq, pc] : yo_men) s += square_text(sq) + man_text(pc);
    s += " +";
    for (int pc : yo_hand) s += man_text(pc);
    s += " " + lengths + "\n";
    return s;
  }
};

// A defender king near the edge, three to five men around it of either side, sometimes an
// attacker king, up to two men in the attacker's hand and at most one in the defender's.
sketch random_sketch(std::mt19937& random) {
  static const int kinds[] = {PC_FU, PC_KY, PC_KE, PC_GI, PC_KI, PC_KI, PC_KA, PC_HI,
                              PC_TO, PC_NG, PC_UM, PC_RY, PC_GI, PC_KI, PC_FU};
  static const int hand_kinds[] = {PC_FU, PC_KY, PC_KE, PC_GI, PC_KI, PC_KA, PC_HI};
  sketch s;
  std::set<int> used;
  const int king_file = 1 + static_cast<int>(random() % 9);
  const int king_rank = 1 + static_cast<int>(random() % 3);
  const int king = (king_file - 1) * 9 + king_rank - 1;
  s.yo_men.push_back({king, PC_OU});
  used.insert(king);
  const int men = 3 + static_cast<int>(random() % 3);
  for (int i = 0; i < men; ++i) {
    int sq;
    do {
      const int f = king_file + static_cast<int>(random() % 7) - 3;
      const int r = king_rank + static_cast<int>(random() % 6) - 2;
      sq = f >= 1 && f <= 9 && r >= 1 && r <= 9 ? (f - 1) * 9 + r - 1 : -1;
    } while (sq < 0 || used.count(sq));
    used.insert(sq);
    const int pc = kinds[random() % std::size(kinds)];
    (random() % 3 != 0 ? s.hi_men : s.yo_men).push_back({sq, pc});
  }
  if (random() % 4 == 0) {
    int sq;
    do sq = static_cast<int>(random() % 81);
    while (used.count(sq));
    s.hi_men.push_back({sq, PC_OU});
  }
  const int held = static_cast<int>(random() % 4);
  for (int i = 0; i < held && i < 2; ++i) s.hi_hand.push_back(hand_kinds[random() % 7]);
  if (random() % 3 == 0) s.yo_hand.push_back(hand_kinds[random() % 7]);
  return s;
}

// Standard output and standard error sent to /dev/null while it lives.
class silenced {
 public:
  silenced() {
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out_ = dup(1);
    saved_err_ = dup(2);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    close(null_fd);
  }
  ~silenced() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out_, 1);
    dup2(saved_err_, 2);
    close(saved_out_);
    close(saved_err_);
  }
  silenced(const silenced&) = delete;
  silenced& operator=(const silenced&) = delete;

 private:
  int saved_out_, saved_err_;
};

// The problem read and set up as the program does, but without the escape tables (the
// default ones are large; the tests that search install their own); 0 when accepted.
int arrange_text(const std::string& text) {
  reset_problem_state();
  std::string copy = text;
  FILE* f = fmemopen(copy.data(), copy.size(), "r");
  if (!f) return -1;
  int r;
  {
    silenced quiet;
    escape_tables_unused = true;
    r = arrange_problem(f);
    escape_tables_unused = false;
  }
  std::fclose(f);
  return r;
}

std::string line_text(const line& l) {
  std::string s;
  for (auto [from, to, pc, promoted] : l) {
    s += (from == NOP ? std::string("**") : square_text(from)) + "-" + square_text(to) + "(" +
         std::to_string(pc) + (promoted ? "+" : "") + ") ";
  }
  return s;
}

std::string lines_text(std::vector<line> ls) {
  std::sort(ls.begin(), ls.end());
  std::string s;
  for (const line& l : ls) s += "  " + line_text(l) + "\n";
  return s;
}

// ---------------------------------------------------------------------------------------
// The search.

std::vector<line> recorded;
void record_line(const phase* goal) {
  line l;
  for (int d = 1; d <= goal->depth; ++d) l.push_back(key_of(path_phase[d]->mv));
  recorded.push_back(l);
}

// The lines the search of the problem set up records, its printing sent away.
std::vector<line> search_lines() {
  recorded.clear();
  goal_observer = record_line;
  next_progress = 0xffffffff;
  const bool help = (rule_kind & (RK_HELP | RK_HELP_STALE)) != 0;
  const bool hi_first = attacker_moves_first(rule_kind, length);
  {
    silenced quiet;
    if (help) {
      hi_first ? hi_root_help(ndp_root) : yo_root_help(ndp_root);
    } else {
      hi_first ? hi_root_help_self(ndp_root) : yo_root_help_self(ndp_root);
    }
  }
  goal_observer = nullptr;
  return recorded;
}

// The lines the solve loop records, length by length as a range runs.
std::vector<line> solve_lines() {
  recorded.clear();
  goal_observer = record_line;
  {
    silenced quiet;
    solve_loop();
  }
  goal_observer = nullptr;
  return recorded;
}

class HelpOracle : public ::testing::Test {
 protected:
  void TearDown() override {
    goal_observer = nullptr;
    reset_problem_state();
  }
};

// The brute force's moves are the generator's: in random positions each side's legal moves
// (all of the attacker's, every reply of the defender) are the children the generation
// slots make, and the brute force's no-move answer is the no-move test's.
TEST_F(HelpOracle, BruteForceMovesAreTheGeneratorsMoves) {
  std::mt19937 random(1912);
  int positions = 0;
  for (int round = 0; round < 400; ++round) {
    const sketch s = random_sketch(random);
    if (arrange_text(s.problem("協力詰", 1 + static_cast<int>(random() % 2))) != 0) continue;
    ++positions;
    phase* root = ndp_root->php;
    const int side = (root->flags & PF_HI_MOVED) ? 1 : 0;
    std::vector<move_key> mine;
    for (const phase& c : all_legal_moves(root, side)) mine.push_back(key_of(c.mv));
    std::sort(mine.begin(), mine.end());
    check_mode = 0xff;
    root->nchild = 0;
    (side == 0 ? slot.hi_gen_moves : slot.yo_gen_moves)(ndp_root, root);
    check_mode = 0;
    std::vector<move_key> generated;
    for (node* c = ndp_root->next; c;) {
      node* next = c->sibling;
      generated.push_back(key_of(c->php->mv));
      phase_free(c->php);
      c->php = nullptr;
      node_free(c);
      c = next;
    }
    ndp_root->next = nullptr;
    std::sort(generated.begin(), generated.end());
    EXPECT_EQ(mine, generated) << s.problem("協力詰", 1);
    const bool check = (root->check_state & (side == 0 ? CS_HI_CHECKED : CS_YO_CHECKED)) != 0;
    const position_test_fn no_move = side == 0 ? (check ? slot.hi_mated : slot.hi_stalemated)
                                               : (check ? slot.yo_mated : slot.yo_stalemated);
    EXPECT_EQ(no_move(root) != 0, mine.empty()) << s.problem("協力詰", 1);
  }
  EXPECT_GE(positions, 200);
}

// Hand-worked helpmates: the brute force finds exactly their lines.
TEST_F(HelpOracle, BruteForceFindsHandWorkedLines) {
  const struct {
    const char* text;
    std::uint32_t kind;
    int n;
    std::vector<line> lines;
  } cases[] = {
      // 52金打 is the one mate: 41金打 and 61金打 leave 52, a 金 on 42 or 62 leaves 41 or 61.
      {"協力詰 53歩+金, 51玉 + #1", RK_HELP, 1, {{{NOP, 37, PC_KI, 0}}}},
      // The same mate in three plies is found as it stands, ending the line at once.
      {"協力詰 53歩+金, 51玉 + #3", RK_HELP, 3, {{{NOP, 37, PC_KI, 0}}}},
      // 12歩打 would mate and is no move; 12金打 mates.
      {"協力詰 13金+歩, 11玉21桂22角 + #1", RK_HELP, 1, {}},
      {"協力詰 13金+金, 11玉21桂22角 + #1", RK_HELP, 1, {{{NOP, 1, PC_KI, 0}}}},
      // The defender first: 51玉 and 52金打, guarded by the 馬.
      {"協力詰 82香74馬+金, 62玉84銀 + #2", RK_HELP, 2, {{{46, 36, PC_OU, 0}, {NOP, 37, PC_KI, 0}}}},
      // 23歩打 takes 22; 21 is the 銀's and the 桂 is pinned by the 香.
      {"協力ステイルメイト 15香32銀+歩, 11玉12桂 + #1", RK_HELP_STALE, 1, {{{NOP, 11, PC_FU, 0}}}},
      // 72銀 (or 72銀成) checks and 同龍 leaves the attacker's king on 91 no square.
      {"協力自玉ステイルメイト 81銀91玉, 61玉63龍31銀 + #2",
       RK_HELP_SELF_STALE,
       2,
       {{{63, 55, PC_GI, 0}, {47, 55, PC_RY, 0}}, {{63, 55, PC_GI, 1}, {47, 55, PC_RY, 0}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(arrange_text(c.text), 0);
    brute_force b{c.kind, c.n, false, {}, {}, {}};
    b.run(ndp_root->php);
    EXPECT_EQ(lines_text(b.found), lines_text(c.lines));
  }
}

// The escape tables of the problem set up: none, or fixed at `entries` entries in `buckets`
// buckets (the problems are set up without them: the default tables are large).
void install_escape_tables(std::int64_t entries, std::int32_t buckets) {
  reset_escape_tables();
  if (entries == 0) {
    options &= ~(OPT_MHE | OPT_MYE);
    return;
  }
  mhe_entries = mye_entries = entries;
  mhe_buckets = mye_buckets = buckets;
  mhe_fixed = mye_fixed = 0xff;
  setup_escape_tables(static_cast<int>(length));
}

struct goal_spec {
  const char* rule;
  std::uint32_t kind;
  int rounds;
  int long_rounds;  // of these, the first are searched up to `longest` plies
  int longest;
};

// Random positions searched for the goal record exactly the brute force's lines, each once
// and each counted: with the escape tables, without them, with tables so small that entries
// are reused, and (H#) with the hint YHPC, which the brute force applies too. Lengths 1 to 3,
// and 4 for a few positions, where the defender's king walks make transpositions that the
// tables catch.
void compare_with_brute_force(const goal_spec& goal) {
  const struct {
    const char* name;
    std::int64_t entries;
    std::int32_t buckets;
    bool yhpc;
  } variants[] = {
      {"escape tables", 1 << 16, 1 << 12, false},
      {"no escape tables", 0, 0, false},
      {"escape tables of six entries", 6, 2, false},
      {"hint YHPC", 1 << 16, 1 << 12, true},
  };
  std::mt19937 random(1919);
  std::uint64_t hits = 0;
  int searched[16] = {}, solved[16] = {}, hint_cut = 0, ranges = 0;
  for (int round = 0; round < goal.rounds; ++round) {
    const sketch s = random_sketch(random);
    const int longest = round < goal.long_rounds ? goal.longest : 3;
    std::vector<line> plain[16];
    bool known[16] = {};
    for (int n = 1; n <= longest; ++n) {
      const std::string text = s.problem(goal.rule, n);
      std::vector<line> expected[2];
      bool computed[2] = {false, false};
      for (const auto& v : variants) {
        if (v.yhpc && (goal.kind != RK_HELP || n > 3)) continue;
        SCOPED_TRACE(std::string(v.name) + "\n" + text);
        if (arrange_text((v.yhpc ? "/HYHPC\n" : "") + text) != 0) break;
        install_escape_tables(v.entries, v.buckets);
        if (!computed[v.yhpc]) {
          brute_force b{goal.kind, n, v.yhpc, {}, {}, {}};
          b.run(ndp_root->php);
          expected[v.yhpc] = b.found;
          computed[v.yhpc] = true;
        }
        const std::vector<line>& want = expected[v.yhpc];
        const std::vector<line> got = search_lines();
        EXPECT_EQ(lines_text(got), lines_text(want));
        EXPECT_EQ(got.size(), static_cast<std::size_t>(solutions));
        hits += mhe_stats.hits + mye_stats.hits;
        if (v.yhpc) {
          hint_cut += expected[1].size() < expected[0].size();
        } else if (v.entries == 0) {
          ++searched[n];
          solved[n] += !want.empty();
        }
      }
      plain[n] = expected[0];
      known[n] = computed[0];
      // The range from two plies shorter, its tables kept from length to length: the
      // shorter length's lines, or when it has none the longer one's.
      if (n < 3 || !known[n] || !known[n - 2]) continue;
      const std::string range = "##" + std::to_string(n - 2) + "-" + std::to_string(n);
      for (const auto& v : variants) {
        if (v.entries == 0 || v.yhpc) continue;
        SCOPED_TRACE(std::string(v.name) + "\n" + s.problem(goal.rule, range));
        ASSERT_EQ(arrange_text(s.problem(goal.rule, range)), 0);
        install_escape_tables(v.entries, v.buckets);
        const std::vector<line>& want = plain[n - 2].empty() ? plain[n] : plain[n - 2];
        EXPECT_EQ(lines_text(solve_lines()), lines_text(want));
        hits += mhe_stats.hits + mye_stats.hits;
        ranges += plain[n - 2].empty() && !plain[n].empty();
      }
    }
  }
  // Enough of the positions reach the goal for the comparison to mean something.
  for (int n = 1; n <= 3; ++n) EXPECT_GE(searched[n], 15) << "length " << n;
  if (goal.kind == RK_HELP) {
    EXPECT_GE(solved[1], 3);
    EXPECT_GE(solved[3], 20);
    EXPECT_GE(solved[4], 1);
    EXPECT_GE(hint_cut, 5);
    EXPECT_GE(hits, 50u);  // the tables cut transpositions
    EXPECT_GE(ranges, 20);  // ranges that go on to the longer length and find its lines
  } else {
    EXPECT_GE(solved[1] + solved[2] + solved[3], 3);
  }
}

TEST_F(HelpOracle, HelpmatesAreTheBruteForceLines) { compare_with_brute_force({"協力詰", RK_HELP, 120, 6, 4}); }

TEST_F(HelpOracle, HelpStalematesAreTheBruteForceLines) {
  compare_with_brute_force({"協力ステイルメイト", RK_HELP_STALE, 40, 0, 3});
}

}  // namespace help_oracle
}  // namespace tovu
