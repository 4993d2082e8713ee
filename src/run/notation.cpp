/*
 * Writes counts as decimal text with separators; the other formatters only pass their name to
 * handler_not_built.
 */
#include "run/notation.h"

#include <cstdio>
#include <cstring>

#include "moves/handlers.h"

namespace tovu {

char* format_count(long millions, long units, char* buffer) {
  char digits[COUNT_TEXT_SIZE];
  // The units are padded to six digits: 12 millions and 345 units give "12000345", then
  // "12,000,345".
  const int n = millions ? std::snprintf(digits, sizeof digits, "%ld%06ld", millions, units)
                         : std::snprintf(digits, sizeof digits, "%ld", units);
  std::size_t out = 0;
  // A minus sign is not a digit, so no ',' may follow it: "-123456" becomes "-123,456".
  const int first = digits[0] == '-' ? 1 : 0;
  // The bound leaves room for a separator's digit or the terminator.
  for (int i = 0; i < n && out + 1 < COUNT_TEXT_SIZE; ++i) {
    if (i > first && (n - i) % 3 == 0) buffer[out++] = ',';
    buffer[out++] = digits[i];
  }
  buffer[out] = 0;
  return buffer;
}

int format_move(const phase*, char*) { handler_not_built("format_move"); }
int format_retraction(const phase*, char*) { handler_not_built("format_retraction"); }
void format_problem_line(const phase*, char*, std::size_t) { handler_not_built("format_problem_line"); }
void format_position(const phase*, char*, std::size_t) { handler_not_built("format_position"); }
void format_rule_name(char*, std::size_t) { handler_not_built("format_rule_name"); }
void format_rule_abbrev(char*, std::size_t) { handler_not_built("format_rule_abbrev"); }

}  // namespace tovu
