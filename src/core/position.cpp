/*
 * Holds the empty position; zero is a real square, so absent pieces are NOP.
 */
#include "core/position.h"

#include <cstring>

namespace tovu {

phase root_template;

void init_root_template() {
  std::memset(&root_template, 0, sizeof root_template);
  root_template.mv = no_move_template;
  root_template.hi_king = root_template.yo_king = root_template.imitator = NOP;
}

}  // namespace tovu
