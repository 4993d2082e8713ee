// Character classes of cp932 text.
#pragma once

#include <cstddef>

namespace tovu {

// 2: second byte of a double-byte character; 1: its first byte; 0: a single-byte character.
int sjis_byte_class(const char* text, std::size_t pos);
inline bool sjis_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc); }

// The bytes of the longest start of a text that fits into `columns` display columns (a
// double-byte character takes two); a character is never cut.
std::size_t sjis_fitting_length(const char* text, int columns);

// Upper-cases the single-byte letters of a cp932 text in place.
void upcase_sjis(char* text);

}  // namespace tovu
