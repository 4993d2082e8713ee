#include "search/save.h"

#include <cstdio>

#include "core/run_state.h"

namespace tovu {

void on_interrupt(int signal_number) {
  (void)signal_number;
  exit_program(9);
}

// Declared with the other ways out; it ends the run through the interrupt routine.
void fatal_memory_error(const char* area_name) {
  if (search_start_time > 0) std::fputs("\n\n", stderr);
  std::fprintf(stderr, "%s: %sメモリ割当てエラー...\n", program_name, area_name);
  on_interrupt(0);
}

}  // namespace tovu
