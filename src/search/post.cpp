#include "search/post.h"

#include "moves/handlers.h"

namespace tovu {

std::uint8_t post_unrecovered = 0;

void finish_proven_root(node*) { handler_not_built("finish_proven_root"); }
void replay_path_ply(node*) { handler_not_built("replay_path_ply"); }

}  // namespace tovu
