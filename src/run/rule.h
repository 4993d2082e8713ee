// The rule keyword table and its matcher.
#pragma once

#include <cstdint>


namespace tovu {

struct rule_keyword {
  const char* text;  // cp932, 1 to 28 bytes; null ends the table
  std::uint32_t kind;
  std::uint64_t cond;
};

inline constexpr int RULE_KEYWORD_COUNT = 218;
inline constexpr int MAX_RULE_KEYWORD_LENGTH = 28;
extern const rule_keyword rule_keyword_table[RULE_KEYWORD_COUNT + 1];

// Matches the first token of an upper-cased line. The line itself when no keyword is in
// it; the text after the token and its separator when it was accepted; null after a
// refusal (its message shown).
char* parse_rule_spec(char* line);

// Reads a length written directly at `text` (after a stipulation keyword) and blanks it;
// `kind` is the stipulation so far. 1 when a length was stored, 0 otherwise; errors are
// shown and flag `length_spec_error`.
int parse_length_spec(char* text, std::uint32_t kind);

// Reads the squares of 位置[ (or ![) from the keyword at `text`.
void parse_king_squares(char* text);

}  // namespace tovu
