#include "moves/make_move.h"

#include <cstring>
#include <initializer_list>

#include "core/rule_words.h"
#include "moves/analyze.h"
#include "moves/file_rule.h"
#include "moves/rule_hooks.h"
#include "moves/rule_predicate.h"
#include "moves/side.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"

namespace tovu {

std::uint64_t test_makes;
std::uint64_t search_makes;
std::uint8_t pf_init;

namespace {

// The capture bans are read from `cond_bits` at each capture: the 打歩 acceptance tests
// lift 取禁 and 攻方取禁 for the duration of a test.
constexpr std::uint64_t HI_SEARCH_BANS = COND_HNC | COND_ANC | COND_NC;
constexpr std::uint64_t YO_SEARCH_BANS = COND_ANC | COND_NC;



// The test landings refuse captures only under 絶対取禁, and even then not a king
// capture when checks are verified by playing it.
template <int S, bool Search>
bool refused(std::uint8_t victim) {
  if (Search) return (cond_bits & (S == 0 ? HI_SEARCH_BANS : YO_SEARCH_BANS)) != 0;
  if (!(cond_bits & COND_ANC)) return false;
  return !((cond_bits & COND_VERIFY_CHECK) && (attr_of(victim & B_PC_MASK) & B_PA_ROYAL));
}

// The victim goes to the capturer's hand when its kind can be held.
template <int S>
void to_hand(phase* child, std::uint8_t victim) {
  int kind = victim & 0x1f;
  if (kind >= HAND_KINDS || !(attr_of(victim & B_PC_MASK) & B_PA_HAND)) return;
  ++side<S>::own_hand(child)[kind];
}

template <int S, bool Search>
int land_plain(phase* parent, move* m, phase* child) {
  if (m->sq2 != NOP) {
    std::uint8_t victim = parent->board[m->sq2];
    if (victim & side<S>::enemy) {
      if (refused<S, Search>(victim)) return -1;
      m->cap2 = victim & B_PC_MASK;
      to_hand<S>(child, victim);
    }
    child->board[m->sq2] = 0;
  }
  if (m->to != m->from) {
    std::uint8_t victim = parent->board[m->to];
    if (victim & side<S>::enemy) {
      if (refused<S, Search>(victim)) return -1;
      m->cap = victim & B_PC_MASK;
      to_hand<S>(child, victim);
    }
    child->board[m->from] = 0;
    child->board[m->to] = parent->board[m->from];
  }
  if (m->flags & MV_PROMOTE) child->board[m->to] |= PC_PROMOTE;
  return 0;
}

// Chameleons: a dropped form leaves one Chameleon less under `chameleon_pc`; a moved
// form turns into its successor, and the captured forms are held under `chameleon_pc`.
template <int S>
void chameleon_change(phase* child, move* m) {
  const int hand_pc = role_pc.chameleon_pc;
  if (hand_pc == 0xff || hand_pc >= HAND_KINDS) return;
  const bool chameleon = (attr_of(m->pc) & B_PA_CHAMELEON) != 0;
  std::int16_t* hand = side<S>::own_hand(child);
  if (m->from == NOP) {
    if (chameleon && m->pc < HAND_KINDS) {
      ++hand[m->pc];
      --hand[hand_pc];
    }
    return;
  }
  if (chameleon) {
    int next = PIECE(m->pc).chameleon_next;
    // The mover stands on `to`, or on `reborn` when the rule sent it there.
    int sq = (child->board[m->to] & B_PC_MASK) == m->pc ? m->to
             : (m->reborn != NOP && (child->board[m->reborn] & B_PC_MASK) == m->pc) ? m->reborn
                                                                                     : NOP;
    if (next != 0xff && next < PIECE_CODES && piece_records[next] && sq != NOP) {
      child->board[sq] = static_cast<std::uint8_t>((child->board[sq] & B_OWNER_MASK) | next);
      m->extra = static_cast<std::uint8_t>(next);
    }
  }
  for (const chameleon_form& f : chameleon_forms) {
    int c = f.pc;
    if (c == 0xff || c >= HAND_KINDS || c == hand_pc) continue;
    for (std::int16_t* h : {child->hi_hand, child->yo_hand}) {
      h[hand_pc] = static_cast<std::int16_t>(h[hand_pc] + h[c]);
      h[c] = 0;
    }
  }
}

template <int S>
void mark_recapture(const phase* parent, move* m) {
  if (parent->flags & PF_RETRO) return;
  int last = parent->mv.to;
  if ((cond_bits & (COND_AC | COND_RF)) && parent->mv.reborn != NOP) last = parent->mv.reborn;
  if (m->to == last) m->flags |= MV_RECAPTURE;
}

// One make-move. Search: the search's variant (keys left alone, counted apart, the
// recapture mark). Full: the extended variant with the rule predicates.
template <int S, bool Search, bool Full>
int make_move(phase* parent, move* m, phase* child) {
  ++(Search ? search_makes : test_makes);
  m->reborn = m->reborn2 = NOP;
  if (Full && (cond_bits & COND_MK) && m->pc == parent->mv.pc) return -1;
  const std::uint32_t attr = attr_of(m->pc);
  if (m->from == NOP) {
    if ((attr & FILE_RULE_ATTRS) && side<S>::file_rule_move(parent, m)) return -1;
    if (Full && move_captures_imitator(parent, m)) return -1;
    std::memcpy(child, parent, PHASE_COPY_SIZE);
    m->cap = m->cap2 = 0xff;
    std::uint8_t owner = side<S>::own | ((attr & B_PA_NEUTRAL) ? side<S>::enemy : 0);
    child->board[m->to] = static_cast<std::uint8_t>(m->pc | owner);
    if (m->pc < HAND_KINDS) --side<S>::own_hand(child)[m->pc];
    child->imitator = Full ? parent->imitator : NOP;
  } else {
    if (slot.needs_file_test(parent, m) && (attr & FILE_RULE_ATTRS) && side<S>::file_rule_move(parent, m)) return -1;
    if (Full && rule_move_illegal(parent, m)) return -1;
    std::memcpy(child, parent, PHASE_COPY_SIZE);
    m->cap = m->cap2 = 0xff;
    child->imitator = Full ? parent->imitator : NOP;
    make_move_fn land = S == 0 ? (Search ? slot.hi_land : slot.hi_land_test) : (Search ? slot.yo_land : slot.yo_land_test);
    if (land(parent, m, child) != 0) return -1;
    if (Full) {
      if (S == 0) {
        parent->flags |= PF_HI_SIDE;
      } else {
        parent->flags &= static_cast<std::uint8_t>(~PF_HI_SIDE);
      }
      if (imitator_blocks_move(parent, m, child)) return -1;
    }
  }
  if (Full && koko_violation(parent, m, child)) return -1;
  chameleon_change<S>(child, m);
  ++child->depth;
  if (Search) mark_recapture<S>(parent, m);
  child->mv = *m;
  child->flags = (Search || Full) ? static_cast<std::uint8_t>(pf_init | (S == 0 ? PF_HI_MOVED : 0)) : 0;
  child->check_state = 0;
  child->hi_king = child->yo_king = NOP;
  if (role_pc.imitator_pc == 0xff) child->imitator = NOP;
  child->nchild = 0;
  std::memcpy(child->effect, root_template.effect, sizeof child->effect);
  std::memcpy(child->eff_kind, child->board, sizeof child->eff_kind);
  return 0;
}

}  // namespace

void init_make_moves() { pf_init = (cond_bits & COND_NC) ? PF_NO_CAPTURE : 0; }

int dest_empty(const phase* parent, const move* m) { return parent->board[m->to] == 0 ? 1 : 0; }
int dest_occupied(const phase* parent, const move* m) { return parent->board[m->to] != 0 ? 1 : 0; }

int hi_land_plain(phase* parent, move* m, phase* child) { return land_plain<0, false>(parent, m, child); }
int yo_land_plain(phase* parent, move* m, phase* child) { return land_plain<1, false>(parent, m, child); }
int hi_land_plain_search(phase* parent, move* m, phase* child) { return land_plain<0, true>(parent, m, child); }
int yo_land_plain_search(phase* parent, move* m, phase* child) { return land_plain<1, true>(parent, m, child); }

int hi_make_move_test(phase* parent, move* m, phase* child) { return make_move<0, false, false>(parent, m, child); }
int yo_make_move_test(phase* parent, move* m, phase* child) { return make_move<1, false, false>(parent, m, child); }
int hi_make_move(phase* parent, move* m, phase* child) { return make_move<0, true, false>(parent, m, child); }
int yo_make_move(phase* parent, move* m, phase* child) { return make_move<1, true, false>(parent, m, child); }
int hi_make_move_test_full(phase* parent, move* m, phase* child) { return make_move<0, false, true>(parent, m, child); }
int yo_make_move_test_full(phase* parent, move* m, phase* child) { return make_move<1, false, true>(parent, m, child); }
int hi_make_move_full(phase* parent, move* m, phase* child) { return make_move<0, true, true>(parent, m, child); }
int yo_make_move_full(phase* parent, move* m, phase* child) { return make_move<1, true, true>(parent, m, child); }

namespace {

// The man taken by a move into the hand of side `side` (0 attacker, 1 defender).
void record_to_hand(phase* child, int side, std::uint8_t victim) {
  if (side == 0) {
    to_hand<0>(child, victim);
  } else {
    to_hand<1>(child, victim);
  }
}

// The child of a complete move record of side S, as the search make-move left it. The man
// is placed where it ends (the capture square, or its rebirth square or origin under
// Anticirce and Rifle) with its final owner bits.
template <int S, bool Analyse = true>
int apply_move_record(const phase* parent, const move* mvp, phase* child) {
  move m = *mvp;
  std::memcpy(child, parent, PHASE_COPY_SIZE);
  const bool other = (m.flags & MV_OTHER_SIDE) != 0;
  const int mover = other ? 1 - S : S;  // whose hand and whose man
  const std::uint8_t mover_bit = mover == 0 ? B_HI : B_YO;
  const std::uint8_t foe_bit = mover == 0 ? B_YO : B_HI;
  const std::uint32_t attr = attr_of(m.pc & B_PC_MASK);
  const bool drop = m.from == NOP;
  if (drop) {
    if (m.pc < HAND_KINDS) --(mover == 0 ? child->hi_hand : child->yo_hand)[m.pc];
  } else {
    child->board[m.from] = (m.flags & MV_EXCHANGE) ? parent->board[m.to] : 0;
  }
  const bool pwc = (cond_bits & COND_PWC) != 0;
  // A man put back on the board: under PWC as it was taken (a neutral man stays neutral),
  // else reborn unpromoted for its side. A royal man that PWC could not place is gone.
  auto put_back = [&](std::uint8_t code, std::uint8_t sq) {
    if (sq == NOP) {
      if (!(pwc && (attr_of(code & B_PC_MASK) & B_PA_ROYAL))) record_to_hand(child, mover, code);
    } else if (pwc) {
      const std::uint8_t owner = (attr_of(code & B_PC_MASK) & B_PA_NEUTRAL) ? B_OWNER_MASK : foe_bit;
      child->board[sq] = static_cast<std::uint8_t>((code & B_PC_MASK) | owner);
    } else {
      child->board[sq] = static_cast<std::uint8_t>((code & 0x1f) | foe_bit);
    }
  };
  if (m.sq2 != NOP) {
    child->board[m.sq2] = 0;
    if (m.cap2 != 0xff) put_back(m.cap2, m.reborn2);
  }
  // The mover's byte: a neutral man stays neutral; a recoloured man changes sides.
  std::uint8_t owner = mover_bit;
  if (attr & B_PA_NEUTRAL) {
    owner = B_OWNER_MASK;
  } else if (m.flags & MV_RECOLOUR) {
    owner = foe_bit;
  }
  std::uint8_t man = static_cast<std::uint8_t>((m.pc & B_PC_MASK) | owner);
  if (m.flags & MV_PROMOTE) man |= PC_PROMOTE;
  int lands = m.to;
  if (m.cap != 0xff) {
    if (m.reborn != NOP && (cond_bits & (COND_AC | COND_RF))) {
      child->board[m.to] = 0;
      lands = m.reborn;
      record_to_hand(child, mover, m.cap);
    } else {
      put_back(m.cap, m.reborn);
    }
  }
  child->board[lands] = man;
  if (mover == 0) {
    chameleon_change<0>(child, &m);
  } else {
    chameleon_change<1>(child, &m);
  }
  if (role_pc.imitator_pc != 0xff && parent->imitator != NOP && !drop) {
    const int f = parent->imitator / 9 + (m.to / 9 - m.from / 9);
    const int r = parent->imitator % 9 + (m.to % 9 - m.from % 9);
    child->imitator = (f >= 0 && f <= 8 && r >= 0 && r <= 8) ? static_cast<std::uint8_t>(f * 9 + r) : NOP;
  } else {
    child->imitator = role_pc.imitator_pc != 0xff ? parent->imitator : NOP;
  }
  ++child->depth;
  child->mv = *mvp;
  child->flags = static_cast<std::uint8_t>(pf_init | (S == 0 ? PF_HI_MOVED : 0));
  child->check_state = 0;
  child->hi_king = child->yo_king = NOP;
  child->nchild = 0;
  std::memcpy(child->effect, root_template.effect, sizeof child->effect);
  std::memcpy(child->eff_kind, child->board, sizeof child->eff_kind);
  if constexpr (Analyse) {
    slot.scan_analysis(child);
  } else {
    // What the analysis notes that the attacker's generation reads: the kind map and the
    // defender king.
    for (std::uint8_t& k : child->eff_kind) k &= B_PC_MASK;
    child->yo_king = static_cast<std::uint8_t>(yo_king_after(parent->yo_king, *mvp, child));
  }
  return 0;
}

}  // namespace

int hi_apply_move_record(const phase* parent, const move* mvp, phase* child) {
  return apply_move_record<0>(parent, mvp, child);
}
int yo_apply_move_record(const phase* parent, const move* mvp, phase* child) {
  return apply_move_record<1>(parent, mvp, child);
}
int yo_apply_move_record_unanalysed(const phase* parent, const move* mvp, phase* child) {
  return apply_move_record<1, false>(parent, mvp, child);
}

}  // namespace tovu
