// The interrupt routine and the save file.
#pragma once

namespace tovu {

// Breaks off the run (0: memory exhausted, 2: ^C, 3: ^Q, else a signal) and exits with 9.
[[noreturn]] void on_interrupt(int signal_number);

}  // namespace tovu
