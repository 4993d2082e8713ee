#include "moves/landing.h"

#include "core/rule_words.h"
#include "moves/file_rule.h"
#include "moves/handlers.h"
#include "moves/side.h"
#include "pieces/fp_catalog.h"
#include "pieces/piece.h"

namespace tovu {

namespace {

constexpr int FILE_5_FIRST = 36;  // squares 36 to 44 are file 5
constexpr int FILE_5_LAST = 44;

// The attacker's rows at the bottom of the board; the defender's mirror them.
constexpr home_table make_home_squares(bool defender) {
  home_table h{};
  for (auto& row : h) row.fill(HOME_END);
  auto at = [defender](int file, int rank_index) {
    return static_cast<std::uint8_t>((file - 1) * 9 + (defender ? 8 - rank_index : rank_index));
  };
  for (int f = 1; f <= 9; ++f) {
    h[PC_FU][f - 1] = at(f, 6);
    for (int k = PC_F1; k <= PC_F9; ++k) h[k][f - 1] = at(f, 7);
  }
  const int pairs[4][3] = {{PC_KY, 1, 9}, {PC_KE, 2, 8}, {PC_GI, 3, 7}, {PC_KI, 4, 6}};
  for (const auto& p : pairs) {
    h[p[0]][0] = at(p[1], 8);
    h[p[0]][1] = at(p[2], 8);
  }
  h[PC_KA][0] = defender ? at(2, 7) : at(8, 7);
  h[PC_HI][0] = defender ? at(8, 7) : at(2, 7);
  h[PC_OU][0] = at(5, 8);
  return h;
}

// The home squares of the side's own men and of the enemy's.
template <int S>
const home_table& own_home() {
  return S == 0 ? hi_home_sq : yo_home_sq;
}
template <int S>
const home_table& enemy_home() {
  return S == 0 ? yo_home_sq : hi_home_sq;
}

// The victim goes to the mover's hand when its kind can be held.
template <int S>
void to_hand(phase* child, std::uint8_t victim) {
  const int kind = victim & 0x1f;
  if (kind >= HAND_KINDS || !(attr_of(victim & B_PC_MASK) & B_PA_HAND)) return;
  ++side<S>::own_hand(child)[kind];
}

void promote(phase* child, int sq, const move* m) {
  if (m->flags & MV_PROMOTE) child->board[sq] |= PC_PROMOTE;
}

// A man taken on the way (`sq2`) goes to the mover's hand; the square is emptied.
template <int S>
void take_second(const phase* parent, move* m, phase* child) {
  if (m->sq2 == NOP) return;
  const std::uint8_t victim = parent->board[m->sq2];
  if (victim & side<S>::enemy) {
    m->cap2 = victim & B_PC_MASK;
    to_hand<S>(child, victim);
  }
  child->board[m->sq2] = 0;
}

// The home square of 香桂銀金 for a capture on `to` from the row's two squares: the nearer
// one; on file 5 the second when the move asks for it, else the first unless that one is
// taken. MV2_ALT is reported when the first was chosen on file 5 and the second is free
// too. NOP when the chosen square is taken.
template <typename Free>
int pair_home(const std::array<std::uint8_t, HOME_ROW>& row, move* m, Free free) {
  const int s1 = row[0], s2 = row[1];
  int chosen;
  if (m->to < FILE_5_FIRST) {
    chosen = s1;
  } else if (m->to > FILE_5_LAST) {
    chosen = s2;
  } else if (m->flags2 & MV2_ALT) {
    chosen = s2;
  } else {
    chosen = free(s1) ? s1 : s2;
    if (chosen == s1 && free(s2)) m->flags2 |= MV2_ALT;
  }
  return free(chosen) ? chosen : NOP;
}

// ---- キルケ: the captured man is reborn, unpromoted, on its side's home square ----

template <int S>
int land_circe(phase* parent, move* m, phase* child) {
  m->flags &= static_cast<std::uint8_t>(~MV_REBIRTH);
  take_second<S>(parent, m, child);
  if (m->to == m->from) {
    promote(child, m->to, m);
    return 0;
  }
  const std::uint8_t victim = parent->board[m->to];
  child->board[m->from] = 0;
  child->board[m->to] = parent->board[m->from];
  promote(child, m->to, m);
  if (!(victim & side<S>::enemy)) return 0;
  m->cap = victim & B_PC_MASK;
  const int k = victim & 0x1f;
  const home_table& home = enemy_home<S>();
  auto free = [child](int sq) { return child->board[sq] == 0; };
  int sq = NOP;
  if (k == PC_FU) {
    // A promoted pawn comes back as a pawn and is tested as one.
    sq = home[PC_FU][m->to / 9];
    if (!free(sq) || ((attr_of(k) & FILE_RULE_ATTRS) && side<S>::enemy_file_rule_square_base(parent, m->to, sq))) sq = NOP;
  } else if (k >= PC_KY && k <= PC_KI) {
    sq = pair_home(home[k], m, free);
  } else if (k == PC_KA || k == PC_HI) {
    sq = free(home[k][0]) ? home[k][0] : NOP;
  }
  if (sq == NOP) {
    to_hand<S>(child, victim);
    return 0;
  }
  child->board[sq] = static_cast<std::uint8_t>(k | side<S>::enemy);
  m->reborn = static_cast<std::uint8_t>(sq);
  m->flags |= MV_REBIRTH;
  return 0;
}

// ---- アンチキルケ: the capturer is reborn on its own home square ----

template <int S>
int land_anticirce(phase* parent, move* m, phase* child) {
  m->flags &= static_cast<std::uint8_t>(~MV_REBIRTH);
  take_second<S>(parent, m, child);
  if (m->to == m->from) {
    promote(child, m->to, m);
    return 0;
  }
  const std::uint8_t mover = parent->board[m->from];
  const std::uint8_t victim = parent->board[m->to];
  child->board[m->from] = 0;
  if (!(victim & side<S>::enemy)) {
    child->board[m->to] = mover;
    promote(child, m->to, m);
    return 0;
  }
  m->cap = victim & B_PC_MASK;
  const int pc = m->pc | ((m->flags & MV_PROMOTE) ? PC_PROMOTE : 0);  // the capturer after the move
  const int k = pc & 0x1f;
  const bool file_attrs = (attr_of(pc) & FILE_RULE_ATTRS) != 0;
  const home_table& home = own_home<S>();
  auto free = [parent, m](int sq) { return sq == m->from || parent->board[sq] == 0; };
  int sq = NOP;
  if (k == PC_FU) {
    sq = home[PC_FU][m->to / 9];
    if (!free(sq) || (file_attrs && side<S>::own_file_rule(parent, pc, side<S>::own, m->from, sq))) sq = NOP;
  } else if (k >= PC_KY && k <= PC_KI) {
    sq = pair_home(home[k], m, free);
  } else if (k == PC_KA || k == PC_HI || k == PC_OU) {
    sq = free(home[k][0]) ? home[k][0] : NOP;
  }
  if (sq != NOP) {
    child->board[m->to] = 0;
    child->board[sq] = mover;
    promote(child, sq, m);
    m->reborn = static_cast<std::uint8_t>(sq);
    m->flags |= MV_REBIRTH;
  } else {
    // No rebirth: an ordinary capture, which was not tested before the landing.
    if (file_attrs && side<S>::file_rule_move(parent, m)) return -1;
    child->board[m->to] = mover;
    promote(child, m->to, m);
  }
  to_hand<S>(child, victim);
  return 0;
}

// ---- PWC: the captured man takes the capturer's origin ----

// The victim taken on `sq` is placed on the mover's origin: true when it was. A royal man
// vanishes; a man that may not stand there goes to the mover's hand.
template <int S>
bool place_on_origin(const phase* parent, const move* m, phase* child, int sq, std::uint8_t victim) {
  const std::uint32_t a = attr_of(victim & B_PC_MASK);
  if (a & B_PA_ROYAL) return false;
  if ((a & FILE_RULE_ATTRS) && side<S>::enemy_file_rule_square(parent, sq, m->from)) {
    to_hand<S>(child, victim);
    return false;
  }
  child->board[m->from] = victim;
  return true;
}

template <int S, bool Record>
int land_pwc(phase* parent, move* m, phase* child) {
  m->flags &= static_cast<std::uint8_t>(~MV_REBIRTH);
  const bool moves = m->to != m->from;
  if (moves) child->board[m->from] = 0;
  bool origin_free = moves;  // one man at most can take the origin
  if (m->sq2 != NOP) {
    const std::uint8_t victim = parent->board[m->sq2];
    child->board[m->sq2] = 0;
    if (victim & side<S>::enemy) {
      m->cap2 = victim & B_PC_MASK;
      if (!origin_free) {
        to_hand<S>(child, victim);
      } else if (place_on_origin<S>(parent, m, child, m->sq2, victim)) {
        origin_free = false;
        if (Record) m->reborn2 = m->from;
      }
    }
  }
  if (moves) {
    const std::uint8_t victim = parent->board[m->to];
    if (victim & side<S>::enemy) {
      m->cap = victim & B_PC_MASK;
      if (!origin_free) {
        to_hand<S>(child, victim);
      } else if (place_on_origin<S>(parent, m, child, m->to, victim) && Record) {
        m->reborn = m->from;
        m->flags |= MV_REBIRTH;
      }
    }
    child->board[m->to] = parent->board[m->from];
  }
  promote(child, m->to, m);
  return 0;
}

// ---- the Andernach family: the mover changes colour ----

template <int S>
int land_andernach(phase* parent, move* m, phase* child) {
  m->flags &= static_cast<std::uint8_t>(~MV_RECOLOUR);
  const std::uint8_t mover = parent->board[m->from];
  bool capture = false;
  if (m->sq2 != NOP) {
    capture = (parent->board[m->sq2] & side<S>::enemy) != 0;
    take_second<S>(parent, m, child);
  }
  if (m->to != m->from) {
    const std::uint8_t victim = parent->board[m->to];
    child->board[m->from] = 0;
    if (victim & side<S>::enemy) {
      m->cap = victim & B_PC_MASK;
      to_hand<S>(child, victim);
      capture = true;
    }
  }
  const std::uint64_t c = cond_bits;
  const bool recolours = capture ? (c & (COND_AD | COND_ZA)) != 0 : (c & (COND_AA | COND_ZA)) != 0;
  const bool file_attrs = (attr_of(m->pc) & FILE_RULE_ATTRS) != 0;
  std::uint8_t landed = mover;
  if (recolours && !(attr_of(m->pc) & B_PA_ROYAL) &&
      !(file_attrs && side<S>::file_rule_recolour(parent, m))) {
    landed = static_cast<std::uint8_t>(m->pc | side<S>::enemy);
    m->flags |= MV_RECOLOUR;
  } else if (file_attrs && side<S>::file_rule_move(parent, m)) {
    // Kept colour: the mover must stand on `to` as its own man (the make-move tested it
    // beforehand only where no recolouring was due).
    return -1;
  }
  child->board[m->to] = landed;
  promote(child, m->to, m);
  return 0;
}

// ---- Messigny: a man exchanges places with a man of its code ----

template <int S, bool Search>
int land_messigny(phase* parent, move* m, phase* child) {
  if (!(m->flags & MV_EXCHANGE)) {
    if (S == 0) return Search ? hi_land_plain_search(parent, m, child) : hi_land_plain(parent, m, child);
    return Search ? yo_land_plain_search(parent, m, child) : yo_land_plain(parent, m, child);
  }
  const std::uint64_t family = cond_bits & COND_MESSIGNY_FAMILY;
  if (parent->depth != 0 && (parent->mv.flags & MV_EXCHANGE)) {
    if (family == COND_ME) return -1;
    if (family == COND_MJ && parent->mv.from == m->from && parent->mv.to == m->to) return -1;
  }
  // The partner, of either side, must be able to stand on the mover's origin as a man of
  // its own side.
  const std::uint8_t partner = parent->board[m->to];
  const int code = partner & B_PC_MASK;
  if (attr_of(code) & FILE_RULE_ATTRS) {
    const int owner = partner & B_OWNER_MASK;
    const int refused = owner == side<S>::own ? side<S>::own_file_rule(parent, code, owner, m->to, m->from)
                                              : side<S>::enemy_file_rule(parent, code, owner, m->to, m->from);
    if (refused) return -1;
  }
  child->board[m->from] = partner;
  child->board[m->to] = parent->board[m->from];
  return 0;
}

// ---- ライフル: the capturer stays where it was ----

template <int S>
int land_rifle(phase* parent, move* m, phase* child) {
  m->flags &= static_cast<std::uint8_t>(~MV_REBIRTH);
  take_second<S>(parent, m, child);
  if (m->to == m->from) {
    promote(child, m->to, m);
    return 0;
  }
  const std::uint8_t victim = parent->board[m->to];
  if (!(victim & side<S>::enemy)) {
    child->board[m->from] = 0;
    child->board[m->to] = parent->board[m->from];
    promote(child, m->to, m);
    return 0;
  }
  m->cap = victim & B_PC_MASK;
  to_hand<S>(child, victim);
  child->board[m->to] = 0;
  promote(child, m->from, m);
  m->reborn = m->from;
  m->flags |= MV_REBIRTH;
  return 0;
}

}  // namespace

const home_table hi_home_sq = make_home_squares(false);
const home_table yo_home_sq = make_home_squares(true);

int hi_land_circe(phase* parent, move* m, phase* child) { return land_circe<0>(parent, m, child); }
int yo_land_circe(phase* parent, move* m, phase* child) { return land_circe<1>(parent, m, child); }
int hi_land_anticirce(phase* parent, move* m, phase* child) { return land_anticirce<0>(parent, m, child); }
int yo_land_anticirce(phase* parent, move* m, phase* child) { return land_anticirce<1>(parent, m, child); }
int hi_land_pwc(phase* parent, move* m, phase* child) { return land_pwc<0, false>(parent, m, child); }
int yo_land_pwc(phase* parent, move* m, phase* child) { return land_pwc<1, false>(parent, m, child); }
int hi_land_pwc_search(phase* parent, move* m, phase* child) { return land_pwc<0, true>(parent, m, child); }
int yo_land_pwc_search(phase* parent, move* m, phase* child) { return land_pwc<1, true>(parent, m, child); }
int hi_land_andernach(phase* parent, move* m, phase* child) { return land_andernach<0>(parent, m, child); }
int yo_land_andernach(phase* parent, move* m, phase* child) { return land_andernach<1>(parent, m, child); }
int hi_land_messigny(phase* parent, move* m, phase* child) { return land_messigny<0, false>(parent, m, child); }
int yo_land_messigny(phase* parent, move* m, phase* child) { return land_messigny<1, false>(parent, m, child); }
int hi_land_messigny_search(phase* parent, move* m, phase* child) { return land_messigny<0, true>(parent, m, child); }
int yo_land_messigny_search(phase* parent, move* m, phase* child) { return land_messigny<1, true>(parent, m, child); }
int hi_land_rifle(phase* parent, move* m, phase* child) { return land_rifle<0>(parent, m, child); }
int yo_land_rifle(phase* parent, move* m, phase* child) { return land_rifle<1>(parent, m, child); }

}  // namespace tovu
