// Returns of a line to a position already on it: the loop test of the df-pn attacker
// nodes and the repetition tests of the devil stipulations. They compare the keys along
// path_phase, every second ply (same side to move).
#pragma once

#include "core/line.h"
#include "core/node.h"
#include "core/position.h"

namespace tovu {

// A new child of an attacker node (defender to move, keys set): -1 when its position
// already stands on the current line, else 0. yo_node_hash filters: the line is walked
// only down to the shallowest table entry with the same keys.
int dfpn_loop_check(const node* child);

// A new child and its position: the nearest equal position of the line gives the child
// rep = its rep + 1 and NF_LOOP. 0 below the limit (or none), at the limit -1 when every
// position of the stretch has the check bit `mask`, else -2.
int path_repetition_check(node* child, const phase* position, int mask);

// phase_repetition_check, for a bare position, is declared in moves/legality.h.

}  // namespace tovu
