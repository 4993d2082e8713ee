/*
 * Converts text between cp932 and the encodings around the program, using iconv for the
 * conversions and the locale's codeset to choose among them. Output written to a replaced stdout
 * or stderr reaches stream_write through a stdio cookie, passes through that stream's own
 * converter and goes to the file descriptor with write. Typed text takes the opposite way into
 * cp932, or bypasses the converter when it is only echoed. The encoding guess works on bytes alone
 * and does not consult the locale.
 */
#include "platform/encoding.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

namespace tovu {

cp932_utf8_converter::cp932_utf8_converter() : cd_(iconv_open("UTF-8", "CP932")) {}

cp932_utf8_converter::~cp932_utf8_converter() {
  if (cd_ != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(cd_));
}

void cp932_utf8_converter::feed(const char* data, std::size_t size, std::string& out) {
  // Without a converter the bytes pass through unchanged, so output still appears.
  if (cd_ == reinterpret_cast<void*>(-1)) {
    out.append(data, size);
    return;
  }
  // The held bytes go in front of the new piece: if 0x83 ended the last piece and this one starts
  // with 0x41, iconv sees the pair 0x83 0x41 as one character.
  std::string in(pending_, pending_size_);
  in.append(data, size);
  pending_size_ = 0;
  char* ip = in.data();
  std::size_t ileft = in.size();
  char buf[1024];
  while (ileft > 0) {
    char* op = buf;
    std::size_t oleft = sizeof buf;
    std::size_t r = iconv(static_cast<iconv_t>(cd_), &ip, &ileft, &op, &oleft);
    out.append(buf, static_cast<std::size_t>(op - buf));
    if (r != static_cast<std::size_t>(-1)) break;
    // A full buffer is no error: iconv has advanced ip and ileft, and the next pass goes on from
    // there with an empty buffer.
    if (errno == E2BIG) continue;
    if (errno == EINVAL && ileft < sizeof pending_) {  // a character cut at the end
      std::memcpy(pending_, ip, ileft);
      pending_size_ = ileft;
      break;
    }
    out.push_back('?');  // not a cp932 character: show one byte as '?'
    ++ip;
    --ileft;
  }
}

void cp932_utf8_converter::finish(std::string& out) {
  if (pending_size_ > 0) out.push_back('?');
  pending_size_ = 0;
}

namespace {

// Length of the UTF-8 sequence at p (at most `left` bytes); 0 when there is none.
std::size_t utf8_sequence(const unsigned char* p, std::size_t left) {
  const unsigned char c = p[0];
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xbf;  // range of the second byte
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    if (c == 0xe0) lo = 0xa0;  // no overlong forms
    if (c == 0xed) hi = 0x9f;  // no surrogates
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // The length is tested first, so no byte past `left` is read: 0xe3 with 2 bytes left gives 0.
  if (left < n || p[1] < lo || p[1] > hi) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (p[i] < 0x80 || p[i] > 0xbf) return 0;
  }
  return n;
}

bool is_cp932(const char* data, std::size_t size) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  // With no converter to ask, every run counts as cp932, so valid UTF-8 without a byte-order mark
  // is then guessed as cp932.
  if (cd == reinterpret_cast<iconv_t>(-1)) return true;
  char* ip = const_cast<char*>(data);
  std::size_t ileft = size;
  bool ok = true;
  while (ok && ileft > 0) {
    char buf[256];
    char* op = buf;
    std::size_t oleft = sizeof buf;
    if (iconv(cd, &ip, &ileft, &op, &oleft) == static_cast<std::size_t>(-1) && errno != E2BIG) ok = false;
  }
  iconv_close(cd);
  return ok;
}

}  // namespace

text_encoding guess_text_encoding(const char* data, std::size_t size) {
  const auto* b = reinterpret_cast<const unsigned char*>(data);
  if (size >= 2 && ((b[0] == 0xff && b[1] == 0xfe) || (b[0] == 0xfe && b[1] == 0xff))) return text_encoding::utf16;
  if (size >= 3 && b[0] == 0xef && b[1] == 0xbb && b[2] == 0xbf) return text_encoding::utf8;
  for (std::size_t i = 0; i < size;) {
    if (b[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < size && b[end] >= 0x80) ++end;
    // The whole run must split into UTF-8 sequences; one failure settles the guess. A lone 0x83
    // before an ASCII letter fails at once, since it cannot start a sequence.
    for (std::size_t j = i; j < end;) {
      const std::size_t n = utf8_sequence(b + j, end - j);
      if (n == 0) return text_encoding::cp932;
      j += n;
    }
    // A cp932 character may end on the ASCII byte after the run.
    if (!is_cp932(data + i, end - i + (end < size ? 1 : 0))) return text_encoding::utf8;
    i = end;
  }
  return text_encoding::cp932;
}

namespace {

// The codeset of the locale the program runs in ("" when it cannot be set).
std::string locale_codeset() {
  const char* old = std::setlocale(LC_CTYPE, nullptr);
  // A later setlocale call may overwrite the string it returned, so the name is copied before the
  // locale changes.
  std::string keep = old ? old : "C";
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "")) {
    const char* cs = nl_langinfo(CODESET);
    if (cs) codeset = cs;
  }
  // The program's own byte handling stays independent of the locale.
  std::setlocale(LC_CTYPE, keep.c_str());
  return codeset;
}

}  // namespace

bool locale_is_utf8() {
  const std::string cs = locale_codeset();
  return cs == "UTF-8" || cs == "utf8";
}

bool typed_to_cp932(const char* text, char* out, std::size_t size) {
  if (size == 0) return false;
  const std::string cs = locale_codeset();
  const bool as_is = cs.empty() || cs == "ANSI_X3.4-1968" || cs == "CP932" || cs == "WINDOWS-31J" ||
                     cs == "SHIFT_JIS" || cs == "SJIS";
  std::size_t ileft = std::strlen(text);
  if (as_is) {
    // The terminator needs a byte too: with a size of 8, 7 bytes of text fit and 8 do not.
    if (ileft >= size) return false;
    std::memcpy(out, text, ileft + 1);
    return true;
  }
  iconv_t cd = iconv_open("CP932", cs.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* ip = const_cast<char*>(text);
  char* op = out;
  std::size_t oleft = size - 1;
  // The second call has no input; it makes iconv write whatever is needed to end in its initial
  // state, before the terminator is placed at op.
  const bool ok = iconv(cd, &ip, &ileft, &op, &oleft) != static_cast<std::size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &op, &oleft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  *op = 0;
  return ok;
}

namespace {

struct console_stream {
  int fd;
  cp932_utf8_converter conv;
  FILE* stream = nullptr;
};

// Element 0 serves descriptor 1 and element 1 descriptor 2. An open stream keeps a pointer to its
// element as its cookie, so the elements must stay in place.
console_stream streams[2] = {{1, {}}, {2, {}}};

// write may accept only part of the data, so the loop advances by what was taken and repeats a
// call that a signal interrupted.
bool write_all(int fd, const char* p, std::size_t left) {
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

ssize_t stream_write(void* cookie, const char* buf, size_t size) {
  auto* cs = static_cast<console_stream*>(cookie);
  std::string out;
  cs->conv.feed(buf, size, out);
  if (!write_all(cs->fd, out.data(), out.size())) return -1;
  // stdio counts the bytes it handed over, not the converted ones, which can be more, or none
  // while half a character is held.
  return static_cast<ssize_t>(size);
}

FILE* open_console_stream(int fd) {
  console_stream* cs = &streams[fd == 2 ? 1 : 0];
  cookie_io_functions_t io{nullptr, stream_write, nullptr, nullptr};
  FILE* f = fopencookie(cs, "w", io);
  if (f) std::setvbuf(f, nullptr, _IONBF, 0);
  cs->stream = f;
  return f;
}

}  // namespace

void put_typed(FILE* stream, const char* text) {
  for (console_stream& cs : streams) {
    if (cs.stream && cs.stream == stream) {
      // What stdio still holds must go out first, because the next write goes straight to the
      // descriptor and would overtake it.
      std::fflush(stream);
      write_all(cs.fd, text, std::strlen(text));
      return;
    }
  }
  std::fputs(text, stream);
}

void install_console_encoding() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  if (!locale_is_utf8()) return;
  std::fflush(stdout);
  std::fflush(stderr);
  // The old stream stays in use when the new one cannot be opened.
  if (FILE* f = open_console_stream(1)) stdout = f;
  if (FILE* f = open_console_stream(2)) stderr = f;
}

}  // namespace tovu
