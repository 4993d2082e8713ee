/*
 * Prints a message with the program name on stderr and returns -1.
 */
#include "search/resume.h"

#include <cstdio>

#include "core/run_state.h"

namespace tovu {

int resume_from_save_file() {
  std::fprintf(stderr, "%s: 中断した検索の再開はまだ組み込まれていません...\n\n", program_name);
  return -1;
}

}  // namespace tovu
