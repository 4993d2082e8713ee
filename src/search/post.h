// Post-processing of a proven df-pn root: the early-mate check, the normalisation of the
// proof tree, the cook search and the printing of the verified solutions.
#pragma once

#include <cstdint>

#include "search/node.h"

namespace tovu {

// "#" and "S#": on return length is decl_length again (except after an unrecoverable
// case); solutions and cook_count are updated.
void finish_proven_root(node* root);
// 0xff after the post-processing gave up on a proven root that it could not recover: the
// verdict must not then claim a clean result.
extern std::uint8_t post_unrecovered;
// Stores the node in path_node[d] and rebuilds path_phase[d] from path_phase[d - 1] by its
// move, keys included (d = its depth; depth 0 does nothing).
void replay_path_ply(node* ndp);

}  // namespace tovu
