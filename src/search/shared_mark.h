// The transposition marks of the directmate search: a defender child at ply d whose keys
// are also at ply d below another child of the node four plies up marks that subtree and
// the own one shared.
#pragma once

#include "core/node.h"

namespace tovu {

inline constexpr int SHARED_MARK_BATCH = 64;

// For each of the `count` (at most SHARED_MARK_BATCH) nodes `found` at ply `d`, in order, as
// if one after the other: marks NF_SHARED on the first child S of `a` other than `own`
// (null: none) whose subtree holds a node at ply `d` with the node's keys, and on `own`.
// With `own` shared already, only the children of `a` up to the last one not yet shared
// are looked at. Each subtree is walked once for the whole batch.
void mark_shared_transpositions(node* a, node* own, int d, const node* const* found, int count);

}  // namespace tovu
