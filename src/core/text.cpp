/*
 * Walks Shift_JIS text without splitting two-byte characters, and echoes text with control bytes
 * shown as a caret pair.
 */
#include "core/text.h"

namespace tovu {

// Returns 0 for a single byte, 1 for a lead and 2 for a trail. The scan starts at the beginning
// because a trail byte alone can look like a letter or a lead: with a lead at 2, i jumps from 2 to
// 4, so pos 3 gives 2.
int sjis_byte_class(const char* text, std::size_t pos) {
  std::size_t i = 0;
  while (i < pos) {
    if (text[i] == 0) return 0;
    i += sjis_lead_byte(static_cast<unsigned char>(text[i])) ? 2 : 1;
  }
  if (i > pos) return 2;
  return sjis_lead_byte(static_cast<unsigned char>(text[pos])) ? 1 : 0;
}

std::size_t sjis_fitting_length(const char* text, int columns) {
  std::size_t n = 0;
  int used = 0;
  while (text[n] != 0) {
    // A lead byte just before the terminator counts as one column, so n cannot step over the end.
    const bool wide = sjis_lead_byte(static_cast<unsigned char>(text[n])) && text[n + 1] != 0;
    used += wide ? 2 : 1;
    if (used > columns) break;
    n += wide ? 2 : 1;
  }
  return n;
}

void upcase_sjis(char* text) {
  for (char* p = text; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (sjis_lead_byte(c)) {
      if (!p[1]) break;
      // Trail bytes can fall in a to z and must stay unchanged.
      ++p;
    } else if (c >= 'a' && c <= 'z') {
      *p = static_cast<char>(c - 'a' + 'A');
    }
  }
}

namespace {

bool shown_escaped(unsigned char c) { return c < 0x20 && c != '\t'; }

}  // namespace

void put_echo(std::FILE* stream, const char* text, std::size_t n) {
  std::size_t run = 0;  // start of the bytes not written yet
  std::size_t i = 0;
  for (; i < n && text[i]; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!shown_escaped(c)) continue;
    std::fwrite(text + run, 1, i - run, stream);
    // Byte 0x01 plus '@' (0x40) gives 'A', shown as ^A.
    const char pair[2] = {'^', static_cast<char>(c + '@')};
    std::fwrite(pair, 1, 2, stream);
    run = i + 1;
  }
  std::fwrite(text + run, 1, i - run, stream);
}

void append_echo(std::string& out, const char* text) {
  for (const char* p = text; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (shown_escaped(c)) {
      out += '^';
      out += static_cast<char>(c + '@');
    } else {
      out += *p;
    }
  }
}

// Must use the same test as put_echo, or the width and the output disagree.
std::size_t echo_width(const char* text, std::size_t n) {
  std::size_t w = 0;
  for (std::size_t i = 0; i < n && text[i]; ++i) w += shown_escaped(static_cast<unsigned char>(text[i])) ? 2 : 1;
  return w;
}

}  // namespace tovu
