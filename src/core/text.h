// Character classes of cp932 text.
#pragma once

#include <cstddef>

namespace tovu {

// 2: second byte of a double-byte character; 1: its first byte; 0: a single-byte character.
int sjis_byte_class(const char* text, std::size_t pos);
inline bool sjis_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc); }

// Upper-cases the single-byte letters of a cp932 text in place.
void upcase_sjis(char* text);

}  // namespace tovu
