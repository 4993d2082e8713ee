// The current line of the search by ply (entry 0 the root), `path_size` entries each;
// set up per problem.
#pragma once

#include "core/node.h"
#include "core/position.h"

namespace tovu {

extern node** path_node;
extern phase** path_phase;
extern int path_size;
// The moves of the last searched line by ply (path_size entries).
extern move* path_move;

}  // namespace tovu
