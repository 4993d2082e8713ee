// Copies a C++ source, writing every non-ASCII character inside a narrow string or
// character literal as octal escapes of its cp932 bytes. Compilers without a cp932
// execution character set then build the same bytes as the main build.
//   cp932_literals IN OUT
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <string>

namespace {

// Appends the file's bytes to `out` in binary mode, so line ends and UTF-8 sequences arrive
// unchanged; returns false when the file cannot be opened.
bool read_file(const char* path, std::string& out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return true;
}

// Converts through a 256-byte buffer, looping until all the input is used up. On false, either
// because no converter exists or because the text has no cp932 form, `out` may already hold the
// part converted so far.
bool to_cp932(const std::string& utf8, std::string& out) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = utf8;
  char* ip = in.data();
  std::size_t il = in.size();
  char buf[256];
  bool ok = true;
  while (il > 0) {
    char* op = buf;
    std::size_t ol = sizeof buf;
    // E2BIG only means that `buf` is full: iconv has advanced `ip` and `il`, so the next round
    // carries on from there.
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) && errno != E2BIG) ok = false;
    out.append(buf, static_cast<std::size_t>(op - buf));
    if (!ok) break;
  }
  iconv_close(cd);
  return ok;
}

// Three digits every time, since an octal escape takes at most three: byte 0x82 followed by the
// text "1" becomes \2021, which still reads as 0x82 and then "1".
void append_octal(std::string& out, unsigned char c) {
  char esc[8];
  std::snprintf(esc, sizeof esc, "\\%03o", c);
  out += esc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cp932_literals IN OUT\n");
    return 2;
  }
  std::string src;
  if (!read_file(argv[1], src)) {
    std::fprintf(stderr, "cp932_literals: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string out;
  std::size_t i = 0, n = src.size();
  while (i < n) {
    char c = src[i];
    // Comments are copied whole, so a quote mark or non-ASCII text inside one neither opens a
    // literal nor gets converted.
    if (c == '/' && i + 1 < n && src[i + 1] == '/') {
      std::size_t e = src.find('\n', i);
      if (e == std::string::npos) e = n;
      out.append(src, i, e - i);
      i = e;
    } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {
      std::size_t e = src.find("*/", i + 2);
      // An unclosed block comment runs to the end of the source.
      e = e == std::string::npos ? n : e + 2;
      out.append(src, i, e - i);
      i = e;
    } else if (c == '"' || (c == '\'' && !(i > 0 && std::isalnum(static_cast<unsigned char>(src[i - 1])) &&
                                          i + 1 < n && std::isalnum(static_cast<unsigned char>(src[i + 1]))))) {
      // u8 literals stay UTF-8.
      bool utf8_literal = out.size() >= 2 && out.compare(out.size() - 2, 2, "u8") == 0;
      char quote = c;
      out += c;
      ++i;
      // A line end also stops the scan, so an unmatched quote cannot affect the lines after it.
      while (i < n && src[i] != quote && src[i] != '\n') {
        // The backslash and the character after it are copied as a pair, so an escaped quote does
        // not end the literal.
        if (src[i] == '\\' && i + 1 < n) {
          out += src[i];
          out += src[i + 1];
          i += 2;
        } else if ((static_cast<unsigned char>(src[i]) & 0x80) && !utf8_literal) {
          // The whole run of high bytes is converted at once, because one UTF-8 character spans
          // several of them: E3 81 82 gives 82 A0, written \202\240.
          std::size_t j = i;
          while (j < n && (static_cast<unsigned char>(src[j]) & 0x80)) ++j;
          std::string bytes;
          if (!to_cp932(src.substr(i, j - i), bytes)) {
            std::fprintf(stderr, "cp932_literals: %s: text not in cp932\n", argv[1]);
            return 1;
          }
          for (unsigned char b : bytes) append_octal(out, b);
          i = j;
        } else {
          out += src[i++];
        }
      }
      // Copies the character that stopped the scan, the closing quote or the line end; at the end
      // of the source there is none.
      if (i < n) out += src[i++];
    } else {
      out += c;
      ++i;
    }
  }
  FILE* f = std::fopen(argv[2], "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
    std::fprintf(stderr, "cp932_literals: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fclose(f);
  return 0;
}
