// Resuming a saved search.
#pragma once

namespace tovu {

// Restores the search saved in `in_file`; 0, or -1 after its message.
int resume_from_save_file();

}  // namespace tovu
