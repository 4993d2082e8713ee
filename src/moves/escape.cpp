#include "moves/escape.h"

#include "moves/handlers.h"

namespace tovu {

void yo_gen_moves(node* ndp, phase* php) { gen::gen_moves<1>(ndp, php); }

void yo_try_move(node* ndp, phase* php, move* m) { gen::try_move<1>(ndp, php, m); }

void yo_try_move_circe(node* ndp, phase* php, move* m) { gen::try_move_circe<1>(ndp, php, m); }

// In check, a non-royal man whose move would carry the Imitator off the board has no
// move at all; the Imitator make-move would refuse it anyway.
void yo_try_move_imitator(node* ndp, phase* php, move* m) {
  if ((php->check_state & CS_YO_CHECKED) && !(static_cast<std::uint32_t>(PIECE(m->pc & B_PC_MASK).attr) & B_PA_ROYAL) &&
      php->imitator != NOP) {
    const int f = php->imitator / 9 + (m->to / 9 - m->from / 9);
    const int r = php->imitator % 9 + (m->to % 9 - m->from % 9);
    if (f < 0 || f > 8 || r < 0 || r > 8) return;
  }
  gen::try_move<1>(ndp, php, m);
}

void yo_try_move_all_in(node* ndp, phase* php, move* m) {
  gen::make_variant(ndp, php, m, MV_OTHER_SIDE, 0, slot.yo_make_move, hi_validate_child);
  if (gen::promotes<1>(m)) gen::make_variant(ndp, php, m, MV_OTHER_SIDE | MV_PROMOTE, 0, slot.yo_make_move, hi_validate_child);
}

int yo_validate_child(phase* parent, phase* child) { return gen::validate_child<1>(parent, child); }

}  // namespace tovu
