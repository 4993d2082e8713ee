#include "core/line.h"
#include "moves/hash_keys.h"

#include "core/option_words.h"
#include "core/rule_words.h"
#include "core/run_state.h"

#include <cstdlib>
#include <cstring>

#include "moves/rule_hooks.h"
#include "pieces/piece.h"

namespace tovu {

std::uint64_t hi_board_keys[KEY_SQUARES][KEY_CODES];
std::uint64_t yo_board_keys[KEY_SQUARES][KEY_CODES];
std::uint32_t* hand_keys[HAND_KINDS];
std::int16_t hand_key_limit[HAND_KINDS];
std::uint32_t* ply_key_salts;
int ply_key_salt_count;
std::uint32_t bfs_key_salt;
sph_entry* sph_free_list;

namespace {

// ---- MT19937 ----

constexpr int MT_N = 624;
constexpr int MT_M = 397;
constexpr std::uint32_t MT_MATRIX_A = 0x9908b0dfU;
constexpr std::uint32_t MT_UPPER_MASK = 0x80000000U;
constexpr std::uint32_t MT_LOWER_MASK = 0x7fffffffU;

std::uint32_t mt[MT_N];
int mti = MT_N + 1;  // not seeded
bool hash_random_seeded = false;

// ---- per-problem tables ----

constexpr int ply_slack = 30;
constexpr int MOVER_KEY_WORDS = 16;  // codes 33..48

std::uint32_t* hand_key_block;
std::size_t hand_key_block_words;
std::uint32_t* ply_key_salt_block;
std::size_t ply_key_salt_capacity;

std::uint32_t mover_keys[256];      // by code; 0 for codes without a key and for 0xff
std::uint64_t imitator_keys[256];   // by square; 0 without an Imitator and off the board
std::uint8_t hand_kind_of[KEY_CODES];  // hand kind a man of a code is held under; 0 none

const std::uint64_t zero_keys[KEY_SQUARES][KEY_CODES] = {};
// By the owner bits of a board byte: none, defender, attacker, neutral.
const std::uint64_t (*const keys_by_owner[4])[KEY_CODES] = {zero_keys, yo_board_keys, hi_board_keys,
                                                             yo_board_keys};

struct sph_block {
  sph_block* older;
  sph_entry entries[SPH_BLOCK_ENTRIES];
};
sph_block* sph_blocks;

inline std::uint64_t man_key(int sq, std::uint8_t byte) { return keys_by_owner[byte >> 6][sq][byte & B_PC_MASK]; }

inline std::uint32_t hand_key(int kind, int count) {
  TOVU_CHECK(count >= 0 && count <= hand_key_limit[kind]);
  return hand_keys[kind][count];
}

// The hand-key change of one kind between two positions (kind 0: not keyed).
inline std::uint32_t hand_change(const phase* a, const phase* b, int kind) {
  if (kind == 0) return 0;
  return hand_key(kind, a->hi_hand[kind]) ^ hand_key(kind, b->hi_hand[kind]);
}

// The attacker's hand kinds that a move can change: the drop, or the two captured men
// (each distinct kind once, so that two men of one kind count twice).
inline std::uint32_t hand_change_of_move(const phase* a, const phase* b, const move& m) {
  if (m.from == NOP) return hand_change(a, b, hand_kind_of[m.pc & B_PC_MASK]);
  int k1 = m.cap == 0xff ? 0 : hand_kind_of[m.cap & B_PC_MASK];
  int k2 = m.cap2 == 0xff ? 0 : hand_kind_of[m.cap2 & B_PC_MASK];
  return hand_change(a, b, k1) ^ (k2 == k1 ? 0 : hand_change(a, b, k2));
}

// The board-key change over the squares a move can touch; each square once.
template <std::size_t N>
inline std::uint64_t board_change(const phase* a, const phase* b, const std::uint8_t (&sq)[N]) {
  std::uint64_t d = 0;
  for (std::size_t i = 0; i < N; ++i) {
    int s = sq[i];
    if (s >= BOARD_SQUARES) continue;
    bool seen = false;
    for (std::size_t j = 0; j < i; ++j) seen = seen || sq[j] == s;
    if (!seen) d ^= man_key(s, a->board[s]) ^ man_key(s, b->board[s]);
  }
  return d;
}

// ---- history terms ----
// A key carries the term of the move that reached its position, and only that one: an
// update takes the parent's term out and puts the child's in.

using history_term_fn = std::uint32_t (*)(const move& m);

// All-in-Shogi forbids taking back the last board move when it neither promoted nor
// captured: the term names its code, origin and destination.
std::uint32_t all_in_term(const move& m) {
  if (m.from >= BOARD_SQUARES || m.to >= BOARD_SQUARES || (m.flags & MV_PROMOTE) || m.cap != 0xff) return 0;
  int pc = m.pc & B_PC_MASK;
  return static_cast<std::uint32_t>(yo_board_keys[m.from][pc]) ^
         static_cast<std::uint32_t>(hi_board_keys[m.to][pc] >> 32);
}
// 駒全マネ禁 and 駒全マネ取禁 forbid the code that was just moved or dropped.
std::uint32_t mimic_term(const move& m) { return mover_keys[m.pc]; }
std::uint32_t all_in_mimic_term(const move& m) { return all_in_term(m) ^ mimic_term(m); }
std::uint32_t no_term(const move&) { return 0; }

history_term_fn history_term = no_term;

// ---- board-move variants ----

enum rebirths { NO_REBIRTH, REBIRTH, BOTH_REBIRTHS };

// The board part of a board move: the men on the origin, the destination and the second
// captured square, and on the rebirth squares the rule uses; the captured men's kinds in
// the attacker's hand.
template <int S, rebirths R>
void hash_board_move(const phase* parent, phase* child, int from, int to) {
  const move& m = child->mv;
  const std::uint8_t f = static_cast<std::uint8_t>(from), t = static_cast<std::uint8_t>(to);
  if constexpr (R == NO_REBIRTH) {
    const std::uint8_t sq[] = {f, t, m.sq2};
    child->board_key ^= board_change(parent, child, sq);
  } else if constexpr (R == REBIRTH) {
    const std::uint8_t sq[] = {f, t, m.sq2, m.reborn};
    child->board_key ^= board_change(parent, child, sq);
  } else {
    const std::uint8_t sq[] = {f, t, m.sq2, m.reborn, m.reborn2};
    child->board_key ^= board_change(parent, child, sq);
  }
  if constexpr (S == 0) child->hand_key ^= hand_change_of_move(parent, child, m);
}

template <int S>
void hash_update(const phase* parent, phase* child) {
  const move& m = child->mv;
  child->hand_key ^= history_term(parent->mv) ^ history_term(m);
  if (m.from == NOP) {
    if (m.to >= BOARD_SQUARES) return;
    child->board_key ^= man_key(m.to, parent->board[m.to]) ^ man_key(m.to, child->board[m.to]);
    if constexpr (S == 0) child->hand_key ^= hand_change_of_move(parent, child, m);
    return;
  }
  (S == 0 ? slot.hi_hash_move : slot.yo_hash_move)(parent, child, m.from, m.to);
  child->board_key ^= imitator_keys[parent->imitator] ^ imitator_keys[child->imitator];
}

template <int S>
void hash_unmove(const phase* later, phase* earlier) {
  const move& m = later->mv;
  earlier->hand_key ^= history_term(m) ^ history_term(earlier->mv);
  const std::uint8_t sq[] = {m.from, m.to, m.sq2, m.reborn, m.reborn2};
  earlier->board_key ^= board_change(later, earlier, sq);
  earlier->board_key ^= imitator_keys[later->imitator] ^ imitator_keys[earlier->imitator];
  if constexpr (S == 0) earlier->hand_key ^= hand_change_of_move(later, earlier, m);
}

template <int S>
void hash_retract(const phase* later, phase* earlier) {
  const move& m = earlier->mv;
  // An Anticirce uncapture takes the capturer from `reborn`; a PWC one takes the
  // captured man from the origin.
  const std::uint8_t sq[] = {m.from, m.to, m.reborn};
  earlier->board_key ^= board_change(later, earlier, sq);
  earlier->board_key ^= imitator_keys[later->imitator] ^ imitator_keys[earlier->imitator];
  if constexpr (S == 0) earlier->hand_key ^= hand_change_of_move(later, earlier, m);
}

std::uint32_t* alloc_words(std::uint32_t*& block, std::size_t& capacity, std::size_t words, const char* area) {
  if (words > capacity) {
    std::free(block);
    block = static_cast<std::uint32_t*>(std::calloc(words, sizeof(std::uint32_t)));
    capacity = block ? words : 0;
    if (!block) fatal_memory_error(area);
  } else {
    std::memset(block, 0, words * sizeof(std::uint32_t));
  }
  return block;
}

void build_code_maps() {
  const int ch = role_pc.chameleon_pc;
  const bool chameleons = ch != 0xff && ch >= 1 && ch <= PC_F9 && piece_records[ch];
  for (int c = 0; c < KEY_CODES; ++c) {
    int kind = c & 0x1f;
    std::uint8_t held = 0;
    if (kind >= 1 && kind < HAND_KINDS) {
      bool chameleon = chameleons && piece_records[kind] && (PIECE(kind).attr & B_PA_CHAMELEON);
      if (chameleon) {
        held = static_cast<std::uint8_t>(ch);
      } else if (kind <= PC_F9) {
        held = static_cast<std::uint8_t>(kind);
      }
    }
    hand_kind_of[c] = held;
  }
  std::memset(imitator_keys, 0, sizeof imitator_keys);
  const int im = role_pc.imitator_pc;
  if (im != 0xff && im < KEY_CODES) {
    for (int sq = 0; sq < BOARD_SQUARES; ++sq) imitator_keys[sq] = yo_board_keys[sq][im];
  }
  const bool all_in = (cond_bits & COND_AIS) != 0, mimic = (cond_bits & (COND_MNC | COND_MK)) != 0;
  history_term = all_in ? (mimic ? all_in_mimic_term : all_in_term) : (mimic ? mimic_term : no_term);
}

}  // namespace

void mt19937_init_genrand(std::uint32_t seed) {
  mt[0] = seed;
  for (mti = 1; mti < MT_N; ++mti) {
    mt[mti] = 1812433253U * (mt[mti - 1] ^ (mt[mti - 1] >> 30)) + static_cast<std::uint32_t>(mti);
  }
}

std::uint32_t mt19937_genrand_int32() {
  static const std::uint32_t mag01[2] = {0, MT_MATRIX_A};
  if (mti >= MT_N) {
    if (mti == MT_N + 1) mt19937_init_genrand(5489U);
    int kk = 0;
    for (; kk < MT_N - MT_M; ++kk) {
      std::uint32_t y = (mt[kk] & MT_UPPER_MASK) | (mt[kk + 1] & MT_LOWER_MASK);
      mt[kk] = mt[kk + MT_M] ^ (y >> 1) ^ mag01[y & 1];
    }
    for (; kk < MT_N - 1; ++kk) {
      std::uint32_t y = (mt[kk] & MT_UPPER_MASK) | (mt[kk + 1] & MT_LOWER_MASK);
      mt[kk] = mt[kk + (MT_M - MT_N)] ^ (y >> 1) ^ mag01[y & 1];
    }
    std::uint32_t y = (mt[MT_N - 1] & MT_UPPER_MASK) | (mt[0] & MT_LOWER_MASK);
    mt[MT_N - 1] = mt[MT_M - 1] ^ (y >> 1) ^ mag01[y & 1];
    mti = 0;
  }
  std::uint32_t y = mt[mti++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680U;
  y ^= (y << 15) & 0xefc60000U;
  y ^= y >> 18;
  return y;
}

std::uint32_t hash_random() {
  if (!hash_random_seeded) {
    mt19937_init_genrand(0);
    hash_random_seeded = true;
  }
  return mt19937_genrand_int32();
}

void reset_hash_random() {
  hash_random_seeded = false;
  mti = MT_N + 1;
}

std::uint32_t mover_key(int pc) { return pc >= 0 && pc < 256 ? mover_keys[pc] : 0; }

void init_hash_key_tables() {
  // 1. Board keys, per square and per code with a record: attacker, then defender.
  std::memset(hi_board_keys, 0, sizeof hi_board_keys);
  std::memset(yo_board_keys, 0, sizeof yo_board_keys);
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    for (int pc = 0; pc < PIECE_CODES; ++pc) {
      if (!piece_records[pc]) continue;
      std::uint64_t hi = static_cast<std::uint64_t>(hash_random()) << 32;
      hi += hash_random();
      std::uint64_t yo = static_cast<std::uint64_t>(hash_random()) << 32;
      yo += hash_random();
      hi_board_keys[sq][pc] = hi;
      yo_board_keys[sq][pc] = yo;
    }
  }
  // 2. Hand keys, per kind and count up to the kind's total; the mover keys follow.
  std::size_t words = 1 + HAND_KINDS;
  for (int k = 0; k < HAND_KINDS; ++k) {
    hand_key_limit[k] = root_template.yo_hand[k] > 0 ? root_template.yo_hand[k] : 0;
    words += static_cast<std::size_t>(hand_key_limit[k]) + 1;
  }
  std::uint32_t* w = alloc_words(hand_key_block, hand_key_block_words, words, "ハッシュ持駒領域");
  for (int k = 0; k < HAND_KINDS; ++k) {
    hand_keys[k] = w;
    for (int n = 0; n <= hand_key_limit[k]; ++n) *w++ = hash_random();
  }
  // 3. The empty attacker hand.
  std::uint32_t hand = 0;
  for (int k = 1; k <= PC_F9; ++k) hand ^= hand_keys[k][0];
  root_template.hand_key = hand;
  // 4. Mover keys: codes 1..21 use their count-0 hand key, 33..48 a draw each.
  std::memset(mover_keys, 0, sizeof mover_keys);
  for (int pc = 1; pc <= PC_C4; ++pc) mover_keys[pc] = hand_keys[pc][0];
  for (int i = 0; i < MOVER_KEY_WORDS; ++i) {
    *w = hash_random();
    mover_keys[PC_TO + i] = *w++;
  }
  // 5. Devil stipulations: a salt per ply.
  ply_key_salts = nullptr;
  ply_key_salt_count = 0;
  if (rule_kind & RK_DEVIL_KINDS) {
    std::size_t n = static_cast<std::size_t>(length) + extra_cook_depth + ply_slack;
    ply_key_salts = alloc_words(ply_key_salt_block, ply_key_salt_capacity, n, "ハッシュ手数領域");
    ply_key_salt_count = static_cast<int>(n);
    for (std::size_t i = 0; i < n; ++i) ply_key_salts[i] = hash_random();
  }
  // 6. Breadth-first mode: the level-hash salt.
  bfs_key_salt = 0;
  if (options & OPT_WFS) bfs_key_salt = hash_random();
  build_code_maps();
}

void compute_hash_keys(phase* position) {
  std::uint64_t board = 0;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) board ^= man_key(sq, position->board[sq]);
  board ^= imitator_keys[position->imitator];
  std::uint32_t hand = 0;
  for (int k = 1; k <= PC_F9; ++k) hand ^= hand_key(k, position->hi_hand[k]);
  position->board_key = board;
  position->hand_key = hand;
}

void hi_hash_update(const phase* parent, phase* child) { hash_update<0>(parent, child); }
void yo_hash_update(const phase* parent, phase* child) { hash_update<1>(parent, child); }
void hi_hash_unmove(const phase* later, phase* earlier) { hash_unmove<0>(later, earlier); }
void yo_hash_unmove(const phase* later, phase* earlier) { hash_unmove<1>(later, earlier); }
void hi_hash_retract(const phase* later, phase* earlier) { hash_retract<0>(later, earlier); }
void yo_hash_retract(const phase* later, phase* earlier) { hash_retract<1>(later, earlier); }

void hi_hash_move_plain(const phase* p, phase* c, int from, int to) { hash_board_move<0, NO_REBIRTH>(p, c, from, to); }
void hi_hash_move_circe(const phase* p, phase* c, int from, int to) { hash_board_move<0, BOTH_REBIRTHS>(p, c, from, to); }
void hi_hash_move_anticirce(const phase* p, phase* c, int from, int to) { hash_board_move<0, REBIRTH>(p, c, from, to); }
// PWC places the captured men on the origin; Rifle leaves the capturer there.
void hi_hash_move_pwc(const phase* p, phase* c, int from, int to) { hash_board_move<0, NO_REBIRTH>(p, c, from, to); }
void hi_hash_move_rifle(const phase* p, phase* c, int from, int to) { hash_board_move<0, NO_REBIRTH>(p, c, from, to); }
void hi_hash_move_messigny(const phase* p, phase* c, int from, int to) { hash_board_move<0, NO_REBIRTH>(p, c, from, to); }
void hi_hash_move_andernach(const phase* p, phase* c, int from, int to) { hash_board_move<0, NO_REBIRTH>(p, c, from, to); }
void yo_hash_move_plain(const phase* p, phase* c, int from, int to) { hash_board_move<1, NO_REBIRTH>(p, c, from, to); }
void yo_hash_move_circe(const phase* p, phase* c, int from, int to) { hash_board_move<1, BOTH_REBIRTHS>(p, c, from, to); }
void yo_hash_move_anticirce(const phase* p, phase* c, int from, int to) { hash_board_move<1, REBIRTH>(p, c, from, to); }
void yo_hash_move_pwc(const phase* p, phase* c, int from, int to) { hash_board_move<1, NO_REBIRTH>(p, c, from, to); }
void yo_hash_move_rifle(const phase* p, phase* c, int from, int to) { hash_board_move<1, NO_REBIRTH>(p, c, from, to); }
void yo_hash_move_messigny(const phase* p, phase* c, int from, int to) { hash_board_move<1, NO_REBIRTH>(p, c, from, to); }
void yo_hash_move_andernach(const phase* p, phase* c, int from, int to) { hash_board_move<1, NO_REBIRTH>(p, c, from, to); }

sph_entry* sph_alloc() {
  if (!sph_free_list) {
    auto* block = static_cast<sph_block*>(std::calloc(1, sizeof(sph_block)));
    if (!block) fatal_memory_error("手順中局面構造体配列領域");
    block->older = sph_blocks;
    sph_blocks = block;
    for (int i = 0; i + 1 < SPH_BLOCK_ENTRIES; ++i) block->entries[i].next = &block->entries[i + 1];
    sph_free_list = &block->entries[0];
  }
  sph_entry* e = sph_free_list;
  sph_free_list = e->next;
  return e;
}

namespace {

template <std::uint8_t CheckBit>
int perpetual_check(const phase* position) {
  const int depth = position->depth;
  if (depth < 2) return 0;
  int count = 0;
  for (int i = depth - 2; i >= 0; i -= 2) {
    const phase* p = i < path_size ? path_phase[i] : nullptr;
    if (!p || !(p->check_state & CheckBit)) return 0;
    if (p->board_key == position->board_key && p->hand_key == position->hand_key && ++count > check_rep_limit) {
      return 1;
    }
  }
  return 0;
}

}  // namespace

int hi_perpetual_check(phase* position) { return perpetual_check<CS_YO_CHECKED>(position); }
int yo_perpetual_check(phase* position) { return perpetual_check<CS_HI_CHECKED>(position); }

namespace {

// The nearest equal position of the stretch of checks decides: its node's count at the
// limit refuses the child, below it the child carries the count one higher.
template <std::uint8_t CheckBit>
int perpetual_check_count(const phase* position, node* ndp) {
  const int depth = position->depth;
  if (depth < 2) return 0;
  for (int i = depth - 2; i >= 0; i -= 2) {
    const phase* p = i < path_size ? path_phase[i] : nullptr;
    if (!p || !(p->check_state & CheckBit)) return 0;
    if (p->board_key != position->board_key || p->hand_key != position->hand_key) continue;
    const node* on_line = path_node[i];
    const int count = on_line ? on_line->rep : 0;
    if (count >= check_rep_limit) return 1;
    ndp->rep = static_cast<std::uint16_t>(count + 1);
    return 0;
  }
  return 0;
}

}  // namespace

int hi_perpetual_check_count(phase* position, node* ndp) { return perpetual_check_count<CS_YO_CHECKED>(position, ndp); }
int yo_perpetual_check_count(phase* position, node* ndp) { return perpetual_check_count<CS_HI_CHECKED>(position, ndp); }

}  // namespace tovu
