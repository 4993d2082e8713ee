// The '/'-option scanner, the command line and the double-byte character classifier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tovu {

inline constexpr const char* option_spec = "R:O[TQ000.TQO]B[ ]L:E:M:I:T[2]H:X[ ]P";
inline constexpr std::size_t FILE_NAME_SIZE = 288;
inline constexpr std::size_t SAVE_NAME_SIZE = 256;
inline constexpr int MAX_E_ARGS = 9;
inline constexpr std::size_t E_TEXT_SIZE = 1024;

extern char input_name[FILE_NAME_SIZE];
extern char output_name[FILE_NAME_SIZE];
extern char output_name_saved[FILE_NAME_SIZE];
extern char save_name[SAVE_NAME_SIZE];

// The as-typed text of the "/E" value being parsed (same offsets as the upper-cased value).
extern const char* e_option_text;

extern std::uint8_t no_board;
extern std::uint8_t no_board_saved;
extern std::uint8_t resume_open;
extern FILE* in_file;

// Scanner state.
extern char* opt_arg;

// 2: second byte of a double-byte character; 1: its first byte; 0: a single-byte character.
int sjis_byte_class(const char* text, std::size_t pos);
inline bool sjis_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc); }

// Upper-cases the single-byte letters of a cp932 text in place.
void upcase_sjis(char* text);

int get_option(char** argv, const char* letters);
void reset_option_scanner();

FILE* parse_command_line(int argc, char** argv);

// The as-typed "/E" texts kept by the command line, in order (tests and batch mode).
int stored_e_text_count();
const char* stored_e_text(int i);

// Back to the start-up state (tests).
void reset_command_line();

}  // namespace tovu
