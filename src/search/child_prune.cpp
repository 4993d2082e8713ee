#include "search/child_prune.h"

#include "core/line.h"
#include "core/option_words.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/goal.h"
#include "moves/rule_hooks.h"
#include "pieces/fp_catalog.h"
#include "pieces/piece.h"
#include "search/line_table.h"
#include "search/print.h"
#include "search/services.h"

namespace tovu {

long hmpc_cuts = 0;
long hmpc2_cuts = 0;
long hpc_cuts = 0;
long dsqc_cuts = 0;
long hhpc_cuts = 0;
long yhpc_cuts = 0;

namespace {

constexpr int PRUNE = -1;
constexpr int KEEP = 0;
constexpr std::uint8_t NO_PC = 0xff;

bool is_pawn_drop_kind(int pc) { return pc != NO_PC && (pc == pawn_drop_pc[0] || pc == pawn_drop_pc[1]); }

bool holds(const std::int16_t* hand, int pc) { return pc != NO_PC && pc < HAND_KINDS && hand[pc] > 0; }

bool holds_pawn_drop_kind(const std::int16_t* hand) { return holds(hand, pawn_drop_pc[0]) || holds(hand, pawn_drop_pc[1]); }

bool is_pawn_drop(const move& m) { return m.from == NOP && is_pawn_drop_kind(m.pc); }

bool is_drop_of_no_drop_mate_man(const move& m) { return m.from == NOP && (attr_of(m.pc) & B_PA_NO_DROP_MATE); }

// Runs the no-move test of the child with the child as the line's last position.
template <typename Test>
int with_child_on_line(phase* child, Test test) {
  const int d = child->depth;
  TOVU_CHECK(d + 1 < path_size);
  phase* const saved0 = path_phase[d];
  phase* const saved1 = path_phase[d + 1];
  path_phase[d] = child;
  path_phase[d + 1] = nullptr;
  const int r = test(child);
  path_phase[d] = saved0;
  path_phase[d + 1] = saved1;
  return r;
}

// 打歩: a check that mates two or more plies early with anything but a drop of a
// drop-mate-forbidden man is a wrong mate. Side 0: the attacker checked the defender.
template <int Side>
bool wrong_mate(phase* child) {
  if (!(cond_bits & COND_F)) return false;
  const std::uint8_t bit = Side == 0 ? CS_YO_CHECKED : CS_HI_CHECKED;
  if (!(child->check_state & bit) || is_drop_of_no_drop_mate_man(child->mv)) return false;
  return with_child_on_line(child, Side == 0 ? slot.yo_mated : slot.hi_mated) == 1;
}

bool no_spare_men(const phase* child) {
  return (cond_bits & COND_NPL) && hand_total(child->hi_hand) > half_remaining(child);
}

bool too_far_from_start(const phase* child) {
  if (!(rule_kind & RK_HELP_REP_KINDS) || (cond_bits & COND_CIRCE_FAMILY)) return false;
  return diff_exceeds_remaining(child) == 1;
}

// The table look-up of side `Side` (0: positions reached by an attacker move). Under 手数指定
// the look-up still enters the child but never cuts.
template <int Side>
int table_prune(node* child) {
  bool entered = false;
  const int found = Side == 0 ? hi_sph_escape_lookup(child->php, &entered) : yo_sph_escape_lookup(child->php, &entered);
  if (entered) child->rep = LINE_ENTRY_MARK;
  return found == 1 && !(cond_bits & COND_JD) ? PRUNE : KEEP;
}

bool royal_promoted_form(std::uint8_t code) {
  if (!(attr_of(code) & B_PA_PROMOTABLE)) return false;
  return (attr_of((code & 0x1f) | PC_PROMOTE) & B_PA_ROYAL) != 0;
}

}  // namespace

int half_remaining(const phase* position) { return (static_cast<int>(length) - static_cast<int>(position->depth)) / 2; }

int hand_total(const std::int16_t* hand) {
  int total = 0;
  for (int i = 0; i < HAND_KINDS && hand_pcs[i] != NO_PC; ++i) total += hand[hand_pcs[i]];
  return total;
}

int hi_prune_child(phase*, node* c) {
  phase* child = c->php;
  if (child->depth == length - 2 && (cond_bits & (COND_F | COND_SF)) && !holds_pawn_drop_kind(child->hi_hand) &&
      !is_pawn_drop(child->mv)) {
    return PRUNE;
  }
  if (wrong_mate<0>(child) || no_spare_men(child) || too_far_from_start(child)) return PRUNE;
  if ((options & OPT_HE_GIVEN) && !(options & OPT_HAS)) return table_prune<0>(c);
  return KEEP;
}

int hi_prune_child_help_self(phase*, node* c) {
  phase* child = c->php;
  if (wrong_mate<0>(child) || no_spare_men(child) || too_far_from_start(child)) return PRUNE;
  if ((hints & HINT_HRPA) && (child->depth == length - 3 || child->depth == length - 5) && hi_no_royal_available(child)) {
    return PRUNE;
  }
  if (child->depth < length && (options & OPT_HE_GIVEN)) return table_prune<0>(c);
  return KEEP;
}

int yo_prune_child(phase*, node* c) {
  phase* child = c->php;
  if (wrong_mate<1>(child) || too_far_from_start(child)) return PRUNE;
  if (child->depth < length && (options & OPT_YE_GIVEN)) return table_prune<1>(c);
  return KEEP;
}

int yo_prune_child_help_self(phase*, node* c) {
  phase* child = c->php;
  // The last move must be the defender's drop of a pawn-drop kind: a reply at length - 2
  // after which the defender holds none ends the line (a drop that mates at once is
  // recorded first).
  if (child->depth == length - 2 && (cond_bits & (COND_F | COND_SF)) && !holds_pawn_drop_kind(child->yo_hand)) {
    if (is_pawn_drop(child->mv)) {
      with_child_on_line(child, [](phase* p) {
        if (slot.hi_mated(p) == 1 && goal_conditions_ok(p) == 1) record_found_mate(p);
        return 0;
      });
    }
    return PRUNE;
  }
  if (wrong_mate<1>(child) || too_far_from_start(child)) return PRUNE;
  if (options & OPT_YE_GIVEN) return table_prune<1>(c);
  return KEEP;
}

int hi_no_royal_available(const phase* position) {
  if (position->hi_king != NOP) return 0;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = position->board[sq];
    if ((b & B_HI) && royal_promoted_form(b & B_PC_MASK)) return 0;
  }
  const bool last_chance = length == position->depth + 5;
  for (const std::uint8_t* k = hand_order; *k != NO_PC; ++k) {
    if (*k >= HAND_KINDS || position->hi_hand[*k] <= 0) continue;
    if (attr_of(*k) & B_PA_ROYAL) return 0;
    if (last_chance && royal_promoted_form(*k)) return 0;
  }
  return 1;
}

}  // namespace tovu
