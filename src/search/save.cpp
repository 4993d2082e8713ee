#include "search/save.h"

#include "run/tovu.h"

namespace tovu {

void on_interrupt(int signal_number) {
  (void)signal_number;
  exit_program(9);
}

}  // namespace tovu
