#include "search/dfpns_sub.h"

#include "moves/handlers.h"

namespace tovu {

void hi_dfpn_direct(node*) { handler_not_built("hi_dfpn_direct"); }
void yo_dfpn_direct(node*) { handler_not_built("yo_dfpn_direct"); }
void hi_dfpn_self(node*) { handler_not_built("hi_dfpn_self"); }
void yo_dfpn_self(node*) { handler_not_built("yo_dfpn_self"); }
int hi_root_direct(node*) { handler_not_built("hi_root_direct"); }
int yo_root_direct(node*) { handler_not_built("yo_root_direct"); }
int hi_root_self(node*) { handler_not_built("hi_root_self"); }
int yo_root_self(node*) { handler_not_built("yo_root_self"); }

}  // namespace tovu
