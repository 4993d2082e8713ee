/*
 * Prints a message on stderr and ends the run with status 1, leaving the list unread.
 */
#include "run/batch.h"

#include "core/run_state.h"

namespace tovu {

void batch_main(FILE* list) {
  (void)list;
  std::fprintf(stderr, "%s: バッチモードはまだ組み込まれていません...\n\n", program_name);
  exit_program(1);
}

}  // namespace tovu
