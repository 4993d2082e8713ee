// Start-up, the solve loop and the run modes.
#pragma once


namespace tovu {

// The whole program: never returns.
[[noreturn]] void tovu_main(int argc, char** argv);

// Builds the built-in piece and movement tables.
void init_builtin_tables();

// Runs the searches of the problem that was set up, length by length; the exit code.
int solve_loop();
// Between two lengths: ^C and ^Q typed meanwhile end the run; other keys are dropped.
void poll_interrupt_keys();

}  // namespace tovu
