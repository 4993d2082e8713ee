/*
 * Holds the per-ply arrays, null with size zero until set-up.
 */
#include "core/line.h"

namespace tovu {

node** path_node = nullptr;
phase** path_phase = nullptr;
int path_size = 0;
move* path_move = nullptr;

}  // namespace tovu
