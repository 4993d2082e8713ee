// The '/'-option scanner and the command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/run_state.h"


namespace tovu {

inline constexpr const char* option_spec = "R:O[TQ000.TQO]B[ ]L:E:M:I:T[2]H:X[ ]P";
inline constexpr int MAX_E_ARGS = 9;
inline constexpr std::size_t E_TEXT_SIZE = 1024;

extern FILE* in_file;

// Scanner state.
extern char* opt_arg;


int get_option(char** argv, const char* letters);
void reset_option_scanner();

// The option values of the arguments, typed in the terminal's encoding, converted to cp932
// in place of the arguments; file names stay as typed. A value that cannot be converted is
// refused (exit 1). Runs once, before parse_command_line.
void convert_typed_arguments(int argc, char** argv);

FILE* parse_command_line(int argc, char** argv);

// The as-typed "/E" texts kept by the command line, in order (tests and batch mode).
int stored_e_text_count();
const char* stored_e_text(int i);

// Back to the start-up state (tests).
void reset_command_line();

}  // namespace tovu
