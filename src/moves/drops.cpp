#include "moves/drops.h"

#include <cstdint>
#include <cstring>

#include "core/problem.h"
#include "moves/analyze.h"
#include "moves/check.h"
#include "moves/xform.h"
#include "pieces/fairy_slot.h"
#include "pieces/move_table.h"
#include "pieces/piece.h"

namespace tovu {

namespace {

constexpr std::uint8_t END = 0xff;

// Non-checking drops of side S are wanted: only the attacker's, while check_mode is set.
template <int S>
bool unfiltered() {
  return S == 0 && check_mode != 0;
}

bool marked(const std::uint8_t* board, int sq) { return board && board[sq] == 0xff; }

// Whether a man of side S and code `pc` on `sq` attacks the king on `king`; never for a
// missing king or code.
template <int S>
bool attacks(int pc, int sq, int king) {
  if (pc >= PIECE_CODES || sq >= NOP || king >= NOP) return false;
  std::uint8_t** boards = side<S>::attacks(pc);
  return boards && marked(boards[sq], king);
}

// Whether `sq` lies on a line of side S's riders through the king.
template <int S>
bool on_king_line(int king, int sq) {
  return king < NOP && sq < NOP && marked(side<S>::king_lines(king), sq);
}

bool held(const std::int16_t* hand, int pc) { return pc < HAND_KINDS && hand[pc] >= 1; }

void set_drop(move* m, int pc) {
  m->pc = m->kind = static_cast<std::uint8_t>(pc);
  m->from = NOP;
  m->sq2 = NOP;
  m->extra = 0;
}

template <int S>
void drop_child(node* ndp, phase* p, move* m) {
  gen::make_variant(ndp, p, m, 0, 0, side<S>::make(), side<S>::validate_child());
}

// Per code and king square: the squares from which an attacker's man of that code reaches
// the king (the attack boards read backwards), and per king square those near it or on its
// lines; made when first asked for in each movement generation.
std::uint32_t reverse_generation = ~0u;
square_mask reverse_attacks[PIECE_CODES][BOARD_SQUARES];
bool reverse_made[PIECE_CODES][BOARD_SQUARES];
square_mask near_or_line[BOARD_SQUARES];
bool near_or_line_made[BOARD_SQUARES];

void start_reverse_generation() {
  if (reverse_generation == movement_generation) return;
  std::memset(reverse_made, 0, sizeof reverse_made);
  std::memset(near_or_line_made, 0, sizeof near_or_line_made);
  reverse_generation = movement_generation;
}

const square_mask& attacking_squares(int pc, int king) {
  square_mask& m = reverse_attacks[pc][king];
  if (!reverse_made[pc][king]) {
    m = square_mask{};
    for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
      if (attacks<0>(pc, sq, king)) m.add(sq);
    }
    reverse_made[pc][king] = true;
  }
  return m;
}

const square_mask& near_or_on_line(int king) {
  square_mask& m = near_or_line[king];
  if (!near_or_line_made[king]) {
    m = square_mask{};
    for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
      if (marked(hi_near_tbl[king], sq) || marked(hi_line_tbl[king], sq)) m.add(sq);
    }
    near_or_line_made[king] = true;
  }
  return m;
}

// Each hand kind that side S holds, onto m->to, through its drop emitter; with `Forms` a
// Chameleon as each of its board forms.
template <int S, bool Forms>
void offer_hand(node* ndp, phase* p, move* m) {
  const std::int16_t* hand = side<S>::own_hand(p);
  const emitter_fn emit = side<S>::try_drop();
  for (int i = 0; i < HAND_KINDS && hand_pcs[i] != END; ++i) {
    const int k = hand_pcs[i];
    if (!held(hand, k)) continue;
    if (Forms && k == role_pc.chameleon_pc) {
      for (int f = 0; f < chameleon_count && f < 4; ++f) {
        if (chameleon_forms[f].pc == END) continue;
        set_drop(m, chameleon_forms[f].pc);
        emit(ndp, p, m);
      }
      continue;
    }
    set_drop(m, k);
    emit(ndp, p, m);
  }
}

// The drops of the pawn-drop kinds on every empty square that `square_ok` accepts.
template <int S, typename Accept>
void pawn_drops(node* ndp, phase* p, Accept square_ok) {
  const std::int16_t* hand = side<S>::own_hand(p);
  const int a = pawn_drop_pc[0], b = pawn_drop_pc[1];
  const bool has_a = held(hand, a), has_b = held(hand, b);
  if (!has_a && !has_b) return;
  const emitter_fn emit = side<S>::try_drop();
  move m = no_move_template;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    if (p->board[sq] != 0 || !square_ok(sq)) continue;
    m.to = static_cast<std::uint8_t>(sq);
    if (has_a) {
      set_drop(&m, a);
      emit(ndp, p, &m);
    }
    if (has_b) {
      set_drop(&m, b);
      emit(ndp, p, &m);
    }
  }
}

// The drop emitters with a check pre-filter: `may_check` sets m->kind (the movement the
// dropped man takes) and says whether the drop can check the king K. Without a king
// nothing is offered, unless non-checking attacker drops are wanted.
template <int S, typename Test>
void checking_drop(node* ndp, phase* p, move* m, Test may_check) {
  const int king = side<S>::enemy_king(p);
  const bool checks = may_check(king);
  if (unfiltered<S>() || (king != NOP && checks)) drop_child<S>(ndp, p, m);
}

template <int S>
void try_drop_checking(node* ndp, phase* p, move* m) {
  checking_drop<S>(ndp, p, m, [&](int king) { return attacks<S>(m->kind, m->to, king); });
}

// The dropped man reaches the king on the board (the test of try_drop_checking alone
// cannot tell a blocked ray); with the king already in check the attack boards decide.
void try_drop_checking_exact(node* ndp, phase* p, move* m) {
  checking_drop<0>(ndp, p, m, [&](int king) {
    return attacks<0>(m->kind, m->to, king) &&
           ((p->check_state & CS_YO_CHECKED) || hi_man_reaches_king(p, m->kind, king, NOP, m->to));
  });
}

template <int S>
void try_drop_checking_madrasi(node* ndp, phase* p, move* m) {
  checking_drop<S>(ndp, p, m, [&](int king) {
    return attacks<S>(m->kind, m->to, king) || (p->effect[m->to] & side<S>::own_neighbour) != 0;
  });
}

// 安北 (`Annan` false) and 安南: the dropped man moves like the friendly man on one
// neighbouring square of its file and lends its movement to the one on the other.
template <int S, bool Annan>
void try_drop_checking_lending(node* ndp, phase* p, move* m) {
  using D = side<S>;
  checking_drop<S>(ndp, p, m, [&](int king) {
    const int to = m->to;
    const int source = Annan ? D::behind(to) : D::ahead(to);
    const int borrower = Annan ? D::ahead(to) : D::behind(to);
    if (source != NOP && (p->board[source] & D::own)) m->kind = p->board[source] & B_PC_MASK;
    if (attacks<S>(m->kind, to, king)) return true;
    return borrower != NOP && (p->board[borrower] & D::own) && attacks<S>(m->pc, borrower, king);
  });
}

// 対面 (`Behind` false) and 背面: the dropped man moves like the enemy (or neutral) man in
// front of it or behind it.
template <int S, bool Behind>
void try_drop_checking_facing(node* ndp, phase* p, move* m) {
  using D = side<S>;
  checking_drop<S>(ndp, p, m, [&](int king) {
    const int n = Behind ? D::behind(m->to) : D::ahead(m->to);
    m->kind = m->pc;
    if (n != NOP && (p->board[n] & D::enemy)) m->kind = p->board[n] & B_PC_MASK;
    return attacks<S>(m->kind, m->to, king);
  });
}

// ネコ鮮 (`Either` false: a run of men of side S and neutral men) and ネコネコ鮮 (men of
// either side): the men of the file run through the drop square exchange their movements
// end for end.
template <int S, bool Either>
void try_drop_checking_run(node* ndp, phase* p, move* m) {
  using D = side<S>;
  checking_drop<S>(ndp, p, m, [&](int king) {
    const int base = m->to - m->to % 9;
    const int r = m->to % 9;
    auto in_run = [&](int rank) {
      const std::uint8_t b = p->board[base + rank];
      return Either ? (b & B_OWNER_MASK) != 0 : (b & D::own) != 0;
    };
    int first = r, last = r;
    while (first > 0 && in_run(first - 1)) --first;
    while (last < 8 && in_run(last + 1)) ++last;
    std::uint8_t gets[9] = {};
    for (int k = first; k <= last; ++k) {
      const int partner = first + last - k;
      gets[k] = partner == r ? m->pc : p->board[base + partner] & B_PC_MASK;
    }
    m->kind = gets[r];
    for (int k = first; k <= last; ++k) {
      if (k != r && !(p->board[base + k] & D::own)) continue;
      if (attacks<S>(gets[k], base + k, king)) return true;
    }
    return false;
  });
}

// The defender's counter-check pre-filter for board moves: the man attacks the attacker
// king from its destination, or leaving its origin or taking a man on the way (a Lion's
// intermediate capture) may uncover a check.
template <bool Circe>
void counter_check_move(node* ndp, phase* p, move* m) {
  const int king = p->hi_king;
  if (king == NOP) return;
  const bool uncovers = on_king_line<1>(king, m->from) || on_king_line<1>(king, m->sq2);
  auto emit = [&](std::uint8_t flags) {
    m->extra = 0;
    if (Circe) {
      gen::try_move_circe_part<1>(ndp, p, m, flags);
    } else {
      gen::make_variant(ndp, p, m, flags, 0, slot.yo_make_move, yo_validate_child);
    }
  };
  if (uncovers || attacks<1>(m->pc, m->to, king)) emit(0);
  if (gen::promotes<1>(m) && (uncovers || attacks<1>(m->pc | PC_PROMOTE, m->to, king))) emit(MV_PROMOTE);
}

}  // namespace

bool hi_checking_drop_squares(const phase* p, square_mask& squares) {
  // hi_gen_drops_near_king offers only near the king or on its lines, and the plain check
  // filters only the men that reach the king from the square.
  if (slot.hi_gen_drops != hi_gen_drops_near_king || check_mode != 0) return false;
  if (slot.hi_try_drop != hi_try_drop_checking_exact && slot.hi_try_drop != hi_try_drop_checking) return false;
  const int king = p->yo_king;
  squares = square_mask{};
  if (king >= BOARD_SQUARES) return king != NOP ? false : true;
  start_reverse_generation();
  square_mask reach;
  for (int i = 0; i < HAND_KINDS && hand_pcs[i] != END; ++i) {
    const int k = hand_pcs[i];
    if (!held(p->hi_hand, k) || k >= PIECE_CODES) continue;
    const square_mask& m = attacking_squares(k, king);
    reach.lo |= m.lo;
    reach.hi |= m.hi;
  }
  const square_mask& near = near_or_on_line(king);
  squares.lo = reach.lo & near.lo;
  squares.hi = reach.hi & near.hi;
  return true;
}

// Attacker drops.
void hi_gen_drops(node* ndp, phase* php, move* mvp) { offer_hand<0, true>(ndp, php, mvp); }

void hi_gen_drops_near_king(node* ndp, phase* php, move* mvp) {
  if (check_mode) {
    offer_hand<0, true>(ndp, php, mvp);
    return;
  }
  const int king = php->yo_king;
  if (king == NOP) return;
  if (!marked(hi_near_tbl[king], mvp->to) && !marked(hi_line_tbl[king], mvp->to)) return;
  offer_hand<0, false>(ndp, php, mvp);
}

void hi_try_drop(node* ndp, phase* php, move* mvp) { drop_child<0>(ndp, php, mvp); }
void hi_try_drop_checking(node* ndp, phase* php, move* mvp) { try_drop_checking<0>(ndp, php, mvp); }
void hi_try_drop_checking_exact(node* ndp, phase* php, move* mvp) { try_drop_checking_exact(ndp, php, mvp); }
void hi_try_drop_checking_madrasi(node* ndp, phase* php, move* mvp) { try_drop_checking_madrasi<0>(ndp, php, mvp); }
void hi_try_drop_checking_anhoku(node* ndp, phase* php, move* mvp) {
  try_drop_checking_lending<0, false>(ndp, php, mvp);
}
void hi_try_drop_checking_annan(node* ndp, phase* php, move* mvp) {
  try_drop_checking_lending<0, true>(ndp, php, mvp);
}
void hi_try_drop_checking_taimen(node* ndp, phase* php, move* mvp) {
  try_drop_checking_facing<0, false>(ndp, php, mvp);
}
void hi_try_drop_checking_haimen(node* ndp, phase* php, move* mvp) {
  try_drop_checking_facing<0, true>(ndp, php, mvp);
}
void hi_try_drop_checking_neko(node* ndp, phase* php, move* mvp) { try_drop_checking_run<0, false>(ndp, php, mvp); }
void hi_try_drop_checking_nekoneko(node* ndp, phase* php, move* mvp) {
  try_drop_checking_run<0, true>(ndp, php, mvp);
}

// The defender drops a piece of the attacker's hand (All-in-Shogi).
void hi_try_drop_all_in(node* ndp, phase* php, move* mvp) {
  gen::make_variant(ndp, php, mvp, MV_OTHER_SIDE, 0, slot.hi_make_move, yo_validate_child);
}

void hi_gen_pawn_drops(node* ndp, phase* php) {
  pawn_drops<0>(ndp, php, [](int) { return true; });
}

void hi_gen_pawn_drops_near_king(node* ndp, phase* php) {
  const int king = php->yo_king;
  if (king == NOP) return;
  pawn_drops<0>(ndp, php, [&](int sq) { return marked(hi_near_tbl[king], sq) || marked(hi_line_tbl[king], sq); });
}

// Defender drops.
void yo_gen_drops(node* ndp, phase* php, move* mvp) { offer_hand<1, true>(ndp, php, mvp); }

bool yo_blocking_drop_squares(const phase* p, square_mask& squares) {
  const std::uint8_t cs = p->check_state;
  if (slot.yo_gen_drops != yo_gen_drops_blocking || !(cs & CS_YO_CHECKED)) return false;
  squares = square_mask{};
  if (!(cs & CS_BLOCKABLE)) return true;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    if (p->effect[sq] & EF_YO_CHECK_LINE) squares.add(sq);
  }
  return true;
}

void yo_gen_drops_blocking(node* ndp, phase* php, move* mvp) {
  const std::uint8_t cs = php->check_state;
  if ((cs & CS_YO_CHECKED) &&
      !((cs & (CS_YO_CHECKED | CS_BLOCKABLE)) == (CS_YO_CHECKED | CS_BLOCKABLE) &&
        (php->effect[mvp->to] & EF_YO_CHECK_LINE))) {
    return;
  }
  offer_hand<1, false>(ndp, php, mvp);
}

// Not in check every drop; in check the interpositions of a ranging check and the squares
// where a drop lends a movement or paralyses the checker.
void yo_gen_drops_blocking_lend(node* ndp, phase* php, move* mvp) {
  const std::uint8_t cs = php->check_state;
  const std::uint8_t e = php->effect[mvp->to];
  const bool interposes = cs == (CS_YO_CHECKED | CS_BLOCKABLE) && (e & EF_YO_CHECK_LINE);
  if ((cs & CS_YO_CHECKED) && !interposes && !(e & EF_HI_LENDER)) return;
  offer_hand<1, false>(ndp, php, mvp);
}

void yo_gen_drops_imitator(node* ndp, phase* php, move* mvp) {
  const std::uint8_t cs = php->check_state;
  const int im = php->imitator, king = php->yo_king, t = mvp->to;
  auto passes = [&] {
    if (!(cs & CS_YO_CHECKED)) return true;
    const bool blockable = (cs & CS_BLOCKABLE) != 0;
    if (blockable && (php->effect[t] & EF_YO_CHECK_LINE)) return true;
    if (im == NOP || king == NOP) return false;
    // The square the Imitator's shift onto t carries the king back to.
    const int df = t / 9 - im / 9, dr = t % 9 - im % 9;
    const int kf = king / 9 - df, kr = king % 9 - dr;
    if (kf < 0 || kf > 8 || kr < 0 || kr > 8) return false;
    const int k2 = kf * 9 + kr;
    if ((cs & CS_CONTACT) && marked(yo_near_tbl[im], t) && (php->board[k2] & B_HI)) return true;
    if (!blockable || !marked(yo_line_tbl[im], t)) return false;
    const int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
    int sf, sr;
    if (df == 0 || dr == 0 || adf == adr) {
      const int n = adf > adr ? adf : adr;
      sf = df / n;
      sr = dr / n;
    } else if (adf == 1 || adr == 1) {
      sf = df;
      sr = dr;
    } else {
      return true;
    }
    // From the king towards k2: the squares before it must be passable.
    int f = king / 9 - sf, r = king % 9 - sr;
    while (f * 9 + r != k2) {
      if (f < 0 || f > 8 || r < 0 || r > 8 || !passable(php->board[f * 9 + r])) return false;
      f -= sf;
      r -= sr;
    }
    // k2, or past passable squares the first man further on, must be the attacker's.
    while (f >= 0 && f <= 8 && r >= 0 && r <= 8) {
      const std::uint8_t b = php->board[f * 9 + r];
      if (!passable(b)) return (b & B_HI) != 0;
      f -= sf;
      r -= sr;
    }
    return false;
  };
  if (passes()) offer_hand<1, false>(ndp, php, mvp);
}

void yo_try_drop(node* ndp, phase* php, move* mvp) { drop_child<1>(ndp, php, mvp); }

// The attacker drops a piece of the defender's hand (All-in-Shogi).
void yo_try_drop_all_in(node* ndp, phase* php, move* mvp) {
  gen::make_variant(ndp, php, mvp, MV_OTHER_SIDE, 0, slot.yo_make_move, hi_validate_child);
}

void yo_gen_pawn_drops(node* ndp, phase* php) {
  pawn_drops<1>(ndp, php, [](int) { return true; });
}

void yo_gen_pawn_drops_blocking(node* ndp, phase* php) {
  if (php->check_state != (CS_YO_CHECKED | CS_BLOCKABLE)) return;
  pawn_drops<1>(ndp, php, [&](int sq) { return (php->effect[sq] & EF_YO_CHECK_LINE) != 0; });
}

// Counter-checks.
void yo_try_move_checking(node* ndp, phase* php, move* mvp) { counter_check_move<false>(ndp, php, mvp); }
void yo_try_move_checking_circe(node* ndp, phase* php, move* mvp) { counter_check_move<true>(ndp, php, mvp); }
void yo_try_drop_checking(node* ndp, phase* php, move* mvp) { try_drop_checking<1>(ndp, php, mvp); }
void yo_try_drop_checking_madrasi(node* ndp, phase* php, move* mvp) { try_drop_checking_madrasi<1>(ndp, php, mvp); }
void yo_try_drop_checking_anhoku(node* ndp, phase* php, move* mvp) {
  try_drop_checking_lending<1, false>(ndp, php, mvp);
}
void yo_try_drop_checking_annan(node* ndp, phase* php, move* mvp) {
  try_drop_checking_lending<1, true>(ndp, php, mvp);
}
void yo_try_drop_checking_taimen(node* ndp, phase* php, move* mvp) {
  try_drop_checking_facing<1, false>(ndp, php, mvp);
}
void yo_try_drop_checking_haimen(node* ndp, phase* php, move* mvp) {
  try_drop_checking_facing<1, true>(ndp, php, mvp);
}
void yo_try_drop_checking_neko(node* ndp, phase* php, move* mvp) { try_drop_checking_run<1, false>(ndp, php, mvp); }
void yo_try_drop_checking_nekoneko(node* ndp, phase* php, move* mvp) {
  try_drop_checking_run<1, true>(ndp, php, mvp);
}

}  // namespace tovu
