// The parsers of the keyword lists of "/E", "/H", "/L", "/M", "/T", "/X".
#pragma once

#include <cstdint>


namespace tovu {

// Each returns 0, or -1 after the message of a value it refuses (a malformed number among them).
int parse_e_option(const char* text, std::uint8_t persistent);
int parse_h_option(const char* text, std::uint8_t persistent);
int parse_l_option(const char* text, std::uint8_t persistent);
int parse_m_option(const char* text);
int parse_t_option(const char* text);
int parse_x_option(const char* text, std::uint8_t persistent);

// Every option value back to its default (tests).
void reset_options();

void clear_special_square_kind(std::uint8_t code);

// Finds a keyword in a cp932 text at a character boundary; null when absent.
char* find_keyword(char* text, const char* keyword);

// Reads a decimal number at p, advancing p past its digits. False when there are no
// digits or the value exceeds `max` (p still passes every digit).
bool read_decimal(const char*& p, long long max, long long* value);

}  // namespace tovu
