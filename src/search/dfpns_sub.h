// The df-pn node functions and root drivers of the directmate (#) and the self-mate (S#).
// An attacker node (OR) is proven by one proven child, a defender node (AND) by all.
#pragma once

#include "core/line.h"
#include "core/node.h"

namespace tovu {

// One visit of the node at path_node[depth], whose position is path_phase[depth] and whose
// thresholds are pn_thresh[depth] / dn_thresh[depth]. On return the node's numbers, steps
// and flags hold its new state; it is stored in its node table unless it removed itself.
void hi_dfpn_direct(node* ndp);
void yo_dfpn_direct(node* ndp);
void hi_dfpn_self(node* ndp);
void yo_dfpn_self(node* ndp);

// The searches of one length from ndp_root with unlimited thresholds; a proven root goes on
// to the post-processing. Return 0.
int hi_root_direct(node* root);
int yo_root_direct(node* root);
int hi_root_self(node* root);
int yo_root_self(node* root);

}  // namespace tovu
