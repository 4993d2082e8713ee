/*
 * Turns the proof and disproof numbers of a node's children into its own numbers, the next child
 * to search and that child's thresholds, and keeps the attacked-square sets used to class squares
 * for move ordering. The thresholds need alloc_thresholds first; the setters then derive ply d + 1
 * from ply d, using the runner-up number that child selection returned. On the ordering side,
 * build_ordering_bitboards fills tables per piece code from the piece records, and the setup
 * functions combine the entries of a position's men into global sets. Those sets describe the last
 * position set up, so a setup must precede reading square classes, and a setup before the build
 * finds empty tables.
 */
#include "search/dfpn_numbers.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/scan.h"
#include "pieces/fp_catalog.h"
#include "pieces/piece.h"
#include "pieces/piece_handlers.h"

namespace tovu {

std::uint32_t* pn_thresh = nullptr;
std::uint32_t* dn_thresh = nullptr;
int thresh_size = 0;

// Every entry starts at 0, so below_thresholds is false for a ply until its thresholds have been
// written.
void alloc_thresholds(int plies) {
  free_thresholds();
  TOVU_CHECK(plies > 0);
  pn_thresh = static_cast<std::uint32_t*>(std::calloc(static_cast<std::size_t>(plies), sizeof(std::uint32_t)));
  if (!pn_thresh) fatal_memory_error("証明数配列領域");
  dn_thresh = static_cast<std::uint32_t*>(std::calloc(static_cast<std::size_t>(plies), sizeof(std::uint32_t)));
  if (!dn_thresh) fatal_memory_error("反証数配列領域");
  thresh_size = plies;
}

// Clearing the pointers makes a second call harmless, and size 0 puts every ply outside the range
// that the threshold functions check.
void free_thresholds() {
  std::free(pn_thresh);
  std::free(dn_thresh);
  pn_thresh = dn_thresh = nullptr;
  thresh_size = 0;
}

namespace {

// Lets one template serve both numbers: `get` is the number minimised or summed, `other` the
// opposite one, used for ties and for the early stop.
struct pn_of {
  static std::uint32_t get(const node* c) { return c->PR_NO; }
  static std::uint32_t other(const node* c) { return c->DP_NO; }
};
struct dn_of {
  static std::uint32_t get(const node* c) { return c->DP_NO; }
  static std::uint32_t other(const node* c) { return c->PR_NO; }
};

template <class N>
std::uint32_t min_children(const node* nd) {
  std::uint32_t m = INFINITE;
  for (const node* c = nd->next; c; c = c->sibling) {
    if (is_empty_child(c)) continue;
    std::uint32_t v = N::get(c);
    if (v < m) m = v;
  }
  return m;
}

// Example: plain children 3 and 4 with shared children 5 and 2 give 7 + 5 = 12. Plain children
// 6000000 and 5000000 pass SUM_LIMIT, so the result is 6000000, the largest single number.
template <class N>
std::uint32_t sum_children(const node* nd) {
  std::uint64_t sum = 0;       // plain children (64 bits: many large numbers never wrap)
  std::uint32_t shared = 0;    // largest number among the shared children
  std::uint32_t largest = 0;   // largest number among the plain children
  for (const node* c = nd->next; c; c = c->sibling) {
    std::uint32_t v = N::get(c);
    if (v >= INFINITE) return INFINITE;
    if (c->flags & NF_SHARED) {
      if (v > shared) shared = v;
    } else {
      sum += v;
      if (v > largest) largest = v;
    }
  }
  std::uint64_t total = sum + shared;
  if (total <= SUM_LIMIT) return static_cast<std::uint32_t>(total);
  return shared > largest ? shared : largest;
}

// `tie_value` stays that of the first child with the least number, so among equals the last child
// exceeding it wins: other numbers 3, 5, 4 select the third child. A tie also puts `second` equal
// to the best number.
template <class N>
node* select_child(node* nd, std::uint32_t& second, std::uint16_t skip_flags) {
  second = INFINITE;
  node* best = nullptr;
  std::uint32_t best_value = INFINITE;
  // Starting at 0 means that a child whose own number is INFINITE can be chosen only through the
  // tie test, when its other number is above 0. If all children are settled the wrong way, the
  // result is therefore null.
  std::uint32_t tie_value = 0;
  for (node* c = nd->next; c; c = c->sibling) {
    if (is_empty_child(c) || (c->flags & skip_flags)) continue;
    std::uint32_t v = N::get(c);
    if (v < best_value) {
      second = best_value;
      best = c;
      best_value = v;
      tie_value = N::other(c);
    } else {
      if (v == best_value && N::other(c) > tie_value) best = c;
      if (v < second) second = v;
    }
    // Such a child settles the node, so later siblings are not looked at and `second` covers only
    // the children scanned so far.
    if (N::other(c) == INFINITE) break;
  }
  return best;
}

std::uint32_t cut(std::uint32_t v) { return v > INFINITE ? INFINITE : v; }

// With second = 8 the bound is 9 at growth 0 and 8 + 8 / 4 = 10 at growth 4. With second = 3 the
// quarter rounds down to 0, so the minimum step of 1 gives 4.
std::uint32_t past_second(std::uint32_t second) {
  const std::uint32_t share = threshold_growth != 0 ? second / threshold_growth : 0;
  return cut(second + (share > 1 ? share : 1));
}

}  // namespace

std::uint32_t min_pn_children(const node* nd) { return min_children<pn_of>(nd); }
std::uint32_t min_dn_children(const node* nd) { return min_children<dn_of>(nd); }
std::uint32_t sum_pn_children(const node* nd) { return sum_children<pn_of>(nd); }
std::uint32_t sum_dn_children(const node* nd) { return sum_children<dn_of>(nd); }

// With no children, or only empty ones, the minimum is INFINITE and the sum 0, which reads as
// disproven. aggregate_and_node gives the reverse, proven.
void aggregate_or_node(node* nd) {
  nd->PR_NO = min_pn_children(nd);
  nd->DP_NO = sum_dn_children(nd);
}

void aggregate_and_node(node* nd) {
  nd->PR_NO = sum_pn_children(nd);
  nd->DP_NO = min_dn_children(nd);
}

node* select_child_min_pn(node* nd, std::uint32_t& second) { return select_child<pn_of>(nd, second, 0); }
node* select_child_min_dn(node* nd, std::uint32_t& second) { return select_child<dn_of>(nd, second, 0); }
node* select_child_min_dn_devil(node* nd, std::uint32_t& second) {
  return select_child<dn_of>(nd, second, NF_EXCLUDED);
}

std::uint32_t threshold_growth = 0;

// The disproof numbers add up at an OR node, so the child gets what its siblings leave over:
// threshold 20, parent 12 and child 5 leave 7 to the siblings and 20 + 5 - 12 = 13 to the child.
// The parent's numbers must therefore be aggregated from the child's present numbers before this
// call.
void set_or_child_thresholds(int d, const node* parent, const node* child, std::uint32_t second) {
  TOVU_CHECK(d >= 0 && d + 1 < thresh_size);
  std::uint32_t s1 = past_second(second);
  pn_thresh[d + 1] = cut(pn_thresh[d] < s1 ? pn_thresh[d] : s1);
  dn_thresh[d + 1] = cut(dn_thresh[d] + child->DP_NO - parent->DP_NO);
}

// Mirror image of set_or_child_thresholds: here the proof numbers add up, and the disproof number
// competes with the second-best sibling.
void set_and_child_thresholds(int d, const node* parent, const node* child, std::uint32_t second) {
  TOVU_CHECK(d >= 0 && d + 1 < thresh_size);
  std::uint32_t s1 = past_second(second);
  pn_thresh[d + 1] = cut(pn_thresh[d] + child->PR_NO - parent->PR_NO);
  dn_thresh[d + 1] = cut(dn_thresh[d] < s1 ? dn_thresh[d] : s1);
}

// Both comparisons are strict: a node whose number has just reached its threshold is no longer
// searched.
bool below_thresholds(int d, const node* nd) {
  TOVU_CHECK(d >= 0 && d < thresh_size);
  return nd->PR_NO < pn_thresh[d] && nd->DP_NO < dn_thresh[d];
}

// STEPS_UNKNOWN is the largest 16-bit value and also marks "none yet", so it needs explicit tests
// here; without them no real step count could ever replace it.
std::uint16_t max_steps_proven(const node* nd) {
  std::uint16_t m = STEPS_UNKNOWN;
  for (const node* c = nd->next; c; c = c->sibling) {
    if (!is_proven(c) || c->steps == STEPS_UNKNOWN) continue;
    if (m == STEPS_UNKNOWN || c->steps > m) m = c->steps;
  }
  return m;
}

std::uint16_t max_steps_disproven(const node* nd) {
  std::uint16_t m = STEPS_UNKNOWN;
  for (const node* c = nd->next; c; c = c->sibling) {
    if (!is_disproven(c) || c->steps == STEPS_UNKNOWN) continue;
    if (m == STEPS_UNKNOWN || c->steps > m) m = c->steps;
  }
  return m;
}

// No separate test for unknown steps is needed: STEPS_UNKNOWN is never less than `m`. The same
// holds in min_steps_proven.
std::uint16_t min_steps_disproven(const node* nd) {
  std::uint16_t m = STEPS_UNKNOWN;
  for (const node* c = nd->next; c; c = c->sibling)
    if (is_disproven(c) && c->steps < m) m = c->steps;
  return m;
}

std::uint16_t min_steps_proven(const node* nd) {
  std::uint16_t m = length;
  for (const node* c = nd->next; c; c = c->sibling)
    if (is_proven(c) && c->steps < m) m = c->steps;
  return m;
}

// Insertion sort that relinks the existing nodes. Equal priorities keep their order because a
// child goes behind its equals: ascending, priorities 2, 1, 2 become 1, first 2, last 2. A list
// already in order only takes the append branch, one comparison per child.
void sort_children_by_priority(node* nd) {
  const bool descending = (cond_bits & (COND_MX | COND_MN)) != 0;
  node* head = nullptr;
  node* tail = nullptr;
  node* c = nd->next;
  while (c) {
    // Saved before relinking, since each branch below overwrites c->sibling.
    node* rest = c->sibling;
    const int p = c->mv.flags2 & MV2_PRIORITY_MASK;
    // Goes after every sorted child that it does not precede.
    auto stays_behind = [descending, p](const node* s) {
      const int q = s->mv.flags2 & MV2_PRIORITY_MASK;
      return descending ? q >= p : q <= p;
    };
    if (!head || stays_behind(tail)) {
      c->sibling = nullptr;
      if (tail) tail->sibling = c; else head = c;
      tail = c;
    } else if (!stays_behind(head)) {
      c->sibling = head;
      head = c;
    } else {
      // The tail does not stay behind `c` in this branch, so the walk stops before it and `tail`
      // remains the last node.
      node* after = head;
      while (after->sibling && stays_behind(after->sibling)) after = after->sibling;
      c->sibling = after->sibling;
      after->sibling = c;
    }
    c = rest;
  }
  nd->next = head;
}

square_set hi_attack_table[PIECE_CODES][81];
square_set yo_attack_table[PIECE_CODES][81];
square_set yo_king_zone;
square_set hi_king_zone;
square_set yo_attack_set;
square_set hi_attack_set;

namespace {

// Square 54 goes to bit 1 of `hi` and square 80 to bit 27; bit 0 of `hi` stays unused. in_set
// relies on the same offset.
void add_square(square_set& s, int sq) {
  if (sq < 54)
    s.lo |= std::uint64_t{1} << sq;
  else
    s.hi |= std::uint32_t{1} << (sq - 53);
}

// The list ends at 0xff and may be null; other values beyond the board are skipped.
void add_list(square_set& s, const std::uint8_t* list) {
  for (; list && *list != 0xff; ++list)
    if (*list < 81) add_square(s, *list);
}

void add_set(square_set& to, const square_set& from) {
  to.lo |= from.lo;
  to.hi |= from.hi;
}

// A null or do-nothing handler means the man has no such effect, so its destination table is not
// used even if present.
bool real_handler(piece_query_fn fn) { return fn && fn != static_cast<piece_query_fn>(handler_nop); }

// The attack tables are written by build_ordering_bitboards alone: empty until it runs.
bool ordering_bitboards_built = false;
// The code whose attack table entry a board byte adds to the defender's and to the
// attacker's set: 0 for the other side, a royal man or an unknown code (the entries of
// code 0 are never written, so stay empty).
std::uint8_t yo_code_of[256];
std::uint8_t hi_code_of[256];

}  // namespace

// Entries are only ORed in, so clear_ordering_bitboards must run before a build for changed piece
// records, or old destinations remain.
void build_ordering_bitboards() {
  ordering_bitboards_built = true;
  for (int b = 0; b < 256; ++b) {
    const int pc = b & B_PC_MASK;
    // Royal men are left out of the attack sets by mapping their bytes to code 0. Their table
    // entries are still built below, because set_king_zones reads the PC_OU entry.
    const bool counts = pc < PIECE_CODES && !(piece_records[pc] && (PIECE(pc).attr & B_PA_ROYAL));
    // A neutral man carries both owner bits, so its code enters both maps and it counts for both
    // sides.
    yo_code_of[b] = static_cast<std::uint8_t>(counts && (b & B_YO) ? pc : 0);
    hi_code_of[b] = static_cast<std::uint8_t>(counts && (b & B_HI) ? pc : 0);
  }
  for (int pc = 1; pc < PIECE_CODES; ++pc) {
    if (!piece_records[pc]) continue;
    const piece& p = PIECE(pc);
    for (int sq = 0; sq < 81; ++sq) {
      if (real_handler(p.hi_effect_leap) && hi_leap_tbl[pc]) add_list(hi_attack_table[pc][sq], hi_leap_tbl[pc][sq]);
      if (real_handler(p.yo_effect_leap) && yo_leap_tbl[pc]) add_list(yo_attack_table[pc][sq], yo_leap_tbl[pc][sq]);
      if (real_handler(p.hi_effect_ride) && hi_ride_tbl[pc])
        for (std::uint8_t** ray = hi_ride_tbl[pc][sq]; ray && *ray; ++ray) add_list(hi_attack_table[pc][sq], *ray);
      if (real_handler(p.yo_effect_ride) && yo_ride_tbl[pc])
        for (std::uint8_t** ray = yo_ride_tbl[pc][sq]; ray && *ray; ++ray) add_list(yo_attack_table[pc][sq], *ray);
    }
  }
}

// The current sets and king zones keep their last values until the next setup.
void clear_ordering_bitboards() {
  if (!ordering_bitboards_built) return;
  std::memset(hi_attack_table, 0, sizeof hi_attack_table);
  std::memset(yo_attack_table, 0, sizeof yo_attack_table);
  std::memset(yo_code_of, 0, sizeof yo_code_of);
  std::memset(hi_code_of, 0, sizeof hi_code_of);
  ordering_bitboards_built = false;
}

namespace {

// Calls f(square, byte) for the men of the board in board order, eight squares at a time.
template <typename F>
void for_each_man(const std::uint8_t* board, F f) {
  static_assert(B_OWNER_MASK == 0xc0);
  int sq = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; sq + 8 <= BOARD_SQUARES; sq += 8) {
      std::uint64_t w;
      std::memcpy(&w, board + sq, sizeof w);
      // Shifting by one brings bit 6 of each byte onto bit 7, so the mask leaves one mark per byte
      // with either owner bit. For byte 3 the mark is bit 31: 31 / 8 = 3 gives the square offset
      // and a shift of 31 - 7 = 24 extracts the byte.
      for (std::uint64_t m = (w | (w << 1)) & 0x8080808080808080ULL; m; m &= m - 1) {
        const int bit = std::countr_zero(m);
        f(sq + bit / 8, static_cast<std::uint8_t>(w >> (bit - 7)));
      }
    }
  }
  // Takes square 80, which the ten blocks of eight leave over, or the whole board on a big-endian
  // machine.
  for (; sq < BOARD_SQUARES; ++sq) {
    if (board[sq] & B_OWNER_MASK) f(sq, board[sq]);
  }
}

const square_set& yo_entry(int sq, std::uint8_t b) { return yo_attack_table[yo_code_of[b]][sq]; }
const square_set& hi_entry(int sq, std::uint8_t b) { return hi_attack_table[hi_code_of[b]][sq]; }

// A king that is off the board (NOP is 81) gets an empty zone.
void set_king_zones(const phase* position) {
  yo_king_zone = position->yo_king < 81 ? yo_attack_table[PC_OU][position->yo_king] : square_set{};
  hi_king_zone = position->hi_king < 81 ? hi_attack_table[PC_OU][position->hi_king] : square_set{};
}

// Squares attacked by at least one, two and three men.
struct counted {
  std::uint64_t lo1 = 0, lo2 = 0, lo3 = 0;
  std::uint32_t hi1 = 0, hi2 = 0, hi3 = 0;
  void add(const square_set& e) {
    // The highest count is updated first, from the lower counts as they were before this man; in
    // the opposite order one man would count several times.
    lo3 |= lo2 & e.lo;
    lo2 |= lo1 & e.lo;
    lo1 |= e.lo;
    hi3 |= hi2 & e.hi;
    hi2 |= hi1 & e.hi;
    hi1 |= e.hi;
  }
  void store(std::array<square_set, 3>& at_least) const {
    at_least = {square_set{lo1, hi1}, square_set{lo2, hi2}, square_set{lo3, hi3}};
  }
};

// The union without the men of codes ca on square sa and cb on sb (other men, 0 for none):
// a square of one of them alone keeps a second man, one of both a third.
square_set without(const std::array<square_set, 3>& at_least, const square_set (*table)[81], int ca, int sa, int cb,
                   int sb) {
  // At most two men are taken away, which is why counts up to three suffice. A square attacked by
  // both and by one other man is in at_least[2] and stays; one attacked by just those two drops
  // out.
  if (!(ca | cb)) return at_least[0];
  if (!(ca && cb)) {
    const square_set& a = ca ? table[ca][sa] : table[cb][sb];
    return {(at_least[0].lo & ~a.lo) | (at_least[1].lo & a.lo), (at_least[0].hi & ~a.hi) | (at_least[1].hi & a.hi)};
  }
  const square_set a = table[ca][sa], b = table[cb][sb];
  square_set s;
  s.lo = (at_least[0].lo & ~(a.lo | b.lo)) | (at_least[1].lo & (a.lo ^ b.lo)) | (at_least[2].lo & a.lo & b.lo);
  s.hi = (at_least[0].hi & ~(a.hi | b.hi)) | (at_least[1].hi & (a.hi ^ b.hi)) | (at_least[2].hi & a.hi & b.hi);
  return s;
}

}  // namespace

// Table entries ignore blocking men, so a rider counts as attacking through them. Each entry thus
// depends only on the man's code and square, which lets the overload with a base replace single
// men without revisiting the rest.
void setup_ordering_bitboards(const phase* position) {
  square_set yo_set{}, hi_set{};
  for_each_man(position->board, [&](int sq, std::uint8_t b) {
    add_set(yo_set, yo_entry(sq, b));
    add_set(hi_set, hi_entry(sq, b));
  });
  yo_attack_set = yo_set;
  hi_attack_set = hi_set;
  set_king_zones(position);
}

// The board is copied so that the later setup can verify that a position really differs from this
// base only on its move's squares.
void setup_ordering_base(ordering_base& base, const phase* position) {
  std::memcpy(base.board, position->board, sizeof base.board);
  counted yo, hi;
  for_each_man(position->board, [&](int sq, std::uint8_t b) {
    if (b & B_YO) yo.add(yo_entry(sq, b));
    if (b & B_HI) hi.add(hi_entry(sq, b));
  });
  yo.store(base.yo);
  hi.store(base.hi);
}

void setup_ordering_bitboards(const ordering_base& base, const phase* position) {
  static_assert(sizeof base.board == BOARD_SQUARES && BOARD_SQUARES == 81 && NOP == 81);
  // The squares of the position's move: `to`, and `from` unless a drop.
  const int to = position->mv.to, from = position->mv.from;
  // A move without usable squares cannot be followed from the base, so the sets are computed in
  // full.
  if (to >= BOARD_SQUARES || from == to || from > NOP) return setup_ordering_bitboards(position);
  // The base's board with those squares as the position has them: the position's board
  // when nothing else changed.
  std::uint8_t expect[BOARD_SQUARES];
  std::memcpy(expect, base.board, sizeof expect);
  expect[to] = position->board[to];
  if (from != NOP) expect[from] = position->board[from];
  // Square 80 is compared alone because the eight-byte steps cover squares 0 to 79.
  std::uint64_t differ = expect[80] ^ position->board[80];
  for (int sq = 0; sq < 80; sq += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, expect + sq, sizeof a);
    std::memcpy(&b, position->board + sq, sizeof b);
    differ |= a ^ b;
  }
  // Any change elsewhere on the board makes the base's counts unusable for this position.
  if (differ) return setup_ordering_bitboards(position);
  // For a drop, s1 = 0 is only a placeholder: its bytes are 0, which map to code 0 and its empty
  // entry, so nothing is removed or added for it.
  const int s0 = to, s1 = from != NOP ? from : 0;
  // `g0` and `g1` are the base's bytes on the two squares, including a man captured on `to`; `c0`
  // and `c1` are what stands there now. The old men are taken out of the counts first, then the
  // new ones are ORed in, so a promotion is covered by the changed code.
  const std::uint8_t g0 = base.board[s0], g1 = from != NOP ? base.board[s1] : 0;
  const std::uint8_t c0 = position->board[s0], c1 = from != NOP ? position->board[s1] : 0;
  square_set yo_set = without(base.yo, yo_attack_table, yo_code_of[g0], s0, yo_code_of[g1], s1);
  square_set hi_set = without(base.hi, hi_attack_table, hi_code_of[g0], s0, hi_code_of[g1], s1);
  add_set(yo_set, yo_entry(s0, c0));
  add_set(yo_set, yo_entry(s1, c1));
  add_set(hi_set, hi_entry(s0, c0));
  add_set(hi_set, hi_entry(s1, c1));
  yo_attack_set = yo_set;
  hi_attack_set = hi_set;
  set_king_zones(position);
}

// Defender entries pile up in yo_attack_set over repeated calls, while hi_attack_set never holds
// more than the last call's entry. A full setup is needed to get the position's own sets back.
void add_attack_bitboard(int square, int code, std::uint8_t side) {
  TOVU_CHECK(square >= 0 && square < 81 && code >= 0 && code < PIECE_CODES);
  hi_attack_set = square_set{};
  if (side & B_HI)
    hi_attack_set = hi_attack_table[code][square];
  else
    add_set(yo_attack_set, yo_attack_table[code][square]);
}

}  // namespace tovu
