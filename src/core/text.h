// Character classes of cp932 text.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tovu {

// 2: second byte of a double-byte character; 1: its first byte; 0: a single-byte character.
int sjis_byte_class(const char* text, std::size_t pos);
inline bool sjis_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc); }

// The bytes of the longest start of a text that fits into `columns` display columns (a
// double-byte character takes two); a character is never cut.
std::size_t sjis_fitting_length(const char* text, int columns);

// Upper-cases the single-byte letters of a cp932 text in place.
void upcase_sjis(char* text);

// Writes `n` bytes of `text` (fewer at a terminator) to `stream` for an error echo: the C0
// control bytes but the tab appear as "^@" to "^_" ("^[" for ESC), so that text read from
// a file cannot drive the terminal. echo_width: the bytes that such an echo takes.
void put_echo(std::FILE* stream, const char* text, std::size_t n);
std::size_t echo_width(const char* text, std::size_t n);
// The echo of a whole text, appended to `out`.
void append_echo(std::string& out, const char* text);

}  // namespace tovu
