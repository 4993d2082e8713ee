// The depth-first full-width search of the help family (H#, H=), the help-self family
// (HS#, HS=) and help repetition (H@): every line of exactly `length` plies, each goal
// recorded as it is reached.
#pragma once

#include "core/node.h"

namespace tovu {

// Node functions (the attacker or defender to move at `ndp`).
int hi_dfs(node* ndp);
int yo_dfs(node* ndp);
int hi_dfs_help_self(node* ndp);
int yo_dfs_help_self(node* ndp);

// Roots of one length, chosen by the solve loop.
int hi_root_help(node* root);
int yo_root_help(node* root);
int hi_root_help_self(node* root);
int yo_root_help_self(node* root);

}  // namespace tovu
