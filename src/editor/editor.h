// The console problem editor.
#pragma once

namespace tovu {

[[noreturn]] void editor_main();

}  // namespace tovu
