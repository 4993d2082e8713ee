/*
 * Fills a template position with an empty board, no move, and a full set without kings in the
 * defender's hand.
 */
#include "moves/phase.h"

#include <cstring>

namespace tovu {

phase root_template;

void init_root_template() {
  std::memset(&root_template, 0, sizeof root_template);
  constexpr std::int16_t full_set[8] = {0, 18, 4, 4, 4, 4, 2, 2};
  for (int pc = 1; pc <= 7; ++pc) root_template.yo_hand[pc] = full_set[pc];
  root_template.mv = no_move_template;
  // Zero is a real square, so NOP marks absence.
  root_template.hi_king = root_template.yo_king = root_template.imitator = NOP;
}

}  // namespace tovu
