// Filters that prune a node's freshly generated children under the conditions that
// restrict which legal move may be played: 禁欲 (no capture while a non-capturing move is
// a real option), 強欲 (a capture when one is), MAXI and MINI (only the longest or the
// shortest defender replies). Each takes the node and its position, removes children from
// the list and lowers the position's child count by one for each.
#pragma once

#include "core/node.h"
#include "core/position.h"

namespace tovu {

void hi_filter_ascetic(node* ndp, phase* php);
void hi_filter_greed(node* ndp, phase* php);
void yo_filter_ascetic(node* ndp, phase* php);
void yo_filter_greed(node* ndp, phase* php);
// Both write each reply's squared length (1 for a drop) into its move's extra byte.
void yo_filter_maxi(node* ndp, phase* php);
void yo_filter_mini(node* ndp, phase* php);

}  // namespace tovu
