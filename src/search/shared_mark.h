// The transposition marks of the directmate search: a defender child at ply d whose keys
// are also at ply d below another child of the node four plies up marks that subtree and
// the own one shared.
#pragma once

#include <cstddef>

#include "core/node.h"

namespace tovu {

inline constexpr int SHARED_MARK_BATCH = 64;
// The keys the marks keep of their walks at most, over all plies; beyond, they walk anew.
inline constexpr std::size_t SHARED_MARK_KEPT_KEYS = std::size_t{1} << 19;

// For each of the `count` (at most SHARED_MARK_BATCH) nodes `found` at ply `d`, in order, as
// if one after the other: marks NF_SHARED on the first child S of `a` other than `own`
// (null: none) whose subtree holds a node at ply `d` with the node's keys, and on `own`.
// With `own` shared already, only the children of `a` up to the last one not yet shared
// are looked at. Each subtree is walked once for the whole batch, and once for all the
// batches of one visit of `own` (see begin_mark_visit).
void mark_shared_transpositions(node* a, node* own, int d, const node* const* found, int count);

// The visit of an attacker node `n` begins (its ply: ends). While it lasts the tree must
// change only below `n`, apart from a node shortage: the marks with `n` as `own` then
// reuse what they walked below the other children of n's parent.
void begin_mark_visit(const node* n);
void end_mark_visit(int ply);

}  // namespace tovu
