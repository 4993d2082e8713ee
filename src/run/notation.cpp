#include "run/notation.h"

#include <cstdio>
#include <cstring>

namespace tovu {

char* format_count(long millions, long units, char* buffer) {
  char digits[COUNT_TEXT_SIZE];
  const int n = millions ? std::snprintf(digits, sizeof digits, "%ld%06ld", millions, units)
                         : std::snprintf(digits, sizeof digits, "%ld", units);
  std::size_t out = 0;
  const int first = digits[0] == '-' ? 1 : 0;
  for (int i = 0; i < n && out + 1 < COUNT_TEXT_SIZE; ++i) {
    if (i > first && (n - i) % 3 == 0) buffer[out++] = ',';
    buffer[out++] = digits[i];
  }
  buffer[out] = 0;
  return buffer;
}

}  // namespace tovu
