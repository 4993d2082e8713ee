// The child prunes of the depth-first full-width searches and the search hints: cuts of
// children that can no longer reach the goal within the remaining plies.
#pragma once

#include "core/node.h"
#include "core/position.h"

namespace tovu {

// -1 when the child is to go, 0 when it stays; they never remove the child. A child kept
// by the table look-up has been entered on the current line (it then carries
// LINE_ENTRY_MARK).
int hi_prune_child(phase* parent, node* child);
int hi_prune_child_help_self(phase* parent, node* child);
int yo_prune_child(phase* parent, node* child);
int yo_prune_child_help_self(phase* parent, node* child);

// 1 when no attacker royal man stands on the board or can appear in the remaining plies.
int hi_no_royal_available(const phase* position);

// Half the plies that remain after the position, the fraction dropped.
int half_remaining(const phase* position);
// The men in a hand, over the hand kinds in play.
int hand_total(const std::int16_t* hand);

// Cuts made by the pruning hints during the search (the solve loop prints them).
extern long hmpc_cuts, hmpc2_cuts, hpc_cuts, dsqc_cuts, hhpc_cuts, yhpc_cuts;

}  // namespace tovu
