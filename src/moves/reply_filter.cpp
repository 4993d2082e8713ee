#include "moves/reply_filter.h"

#include <cstdint>

#include "moves/legality.h"

#include "core/rule_words.h"
#include "moves/goal.h"
#include "moves/rule_hooks.h"
#include "pieces/piece.h"
#include "search/pool.h"  // upward: the filters free the children they drop

namespace tovu {

namespace {

bool is_capture(const move& m) {
  return m.cap != 0xff || m.cap2 != 0xff || ((cond_bits & COND_CR) && (m.flags & (MV_REBIRTH | MV_UPSTREAM)));
}

// Whether the move that made `child` may be played: it does not check, or the other side
// can answer, or the mate counts. S is the side that moved.
template <int S>
bool real_option(phase* child) {
  if (S == 0) {
    if (!(child->check_state & CS_YO_CHECKED) || slot.yo_mated(child) == 0 || goal_conditions_ok(child)) return true;
    if (!(cond_bits & COND_SF)) return false;
    const move& m = child->mv;
    return m.from != NOP || !(static_cast<std::uint32_t>(PIECE(m.pc & B_PC_MASK).attr) & B_PA_NO_DROP_MATE);
  }
  return !(child->check_state & CS_HI_CHECKED) || slot.hi_mated(child) == 0 || goal_conditions_ok(child) ||
         pawn_drop_rule_ok(child);
}

// Removes every child for which `drop` holds.
template <typename Drop>
void remove_children(node* ndp, phase* php, Drop drop) {
  for (node** link = &ndp->next; *link;) {
    node* child = *link;
    if (!drop(child)) {
      link = &child->sibling;
      continue;
    }
    *link = child->sibling;
    child->next = nullptr;
    child->sibling = nullptr;
    phase_free(child->php);
    child->php = nullptr;
    node_free(child);
    --php->nchild;
  }
}

// 禁欲 (`Greed` false): when a non-capturing child is a real option, the captures go.
// 強欲: when a capture is, the non-capturing children go.
template <int S, bool Greed>
void capture_filter(node* ndp, phase* php) {
  bool found = false;
  for (node* c = ndp->next; c && !found; c = c->sibling) {
    found = is_capture(c->php->mv) == Greed && real_option<S>(c->php);
  }
  if (!found) return;
  remove_children(ndp, php, [](node* c) { return is_capture(c->php->mv) != Greed; });
}

std::uint8_t reply_length(const move& m) {
  if (m.from == NOP) return 1;
  const int df = m.to / 9 - m.from / 9, dr = m.to % 9 - m.from % 9;
  const int n = df * df + dr * dr;
  return static_cast<std::uint8_t>(n > 128 ? 128 : n);
}

template <bool Longest>
void length_filter(node* ndp, phase* php) {
  if (!ndp->next) return;
  int best = Longest ? 0 : 255;
  for (node* c = ndp->next; c; c = c->sibling) {
    const std::uint8_t n = reply_length(c->php->mv);
    c->php->mv.extra = n;
    if (Longest ? n > best : n < best) best = n;
  }
  remove_children(ndp, php, [best](node* c) { return c->php->mv.extra != best; });
}

}  // namespace

void hi_filter_ascetic(node* ndp, phase* php) { capture_filter<0, false>(ndp, php); }
void hi_filter_greed(node* ndp, phase* php) { capture_filter<0, true>(ndp, php); }
void yo_filter_ascetic(node* ndp, phase* php) { capture_filter<1, false>(ndp, php); }
void yo_filter_greed(node* ndp, phase* php) { capture_filter<1, true>(ndp, php); }
void yo_filter_maxi(node* ndp, phase* php) { length_filter<true>(ndp, php); }
void yo_filter_mini(node* ndp, phase* php) { length_filter<false>(ndp, php); }

}  // namespace tovu
