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
  if (cd_ == reinterpret_cast<void*>(-1)) {
    out.append(data, size);
    return;
  }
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

bool locale_is_utf8() {
  const char* old = std::setlocale(LC_CTYPE, nullptr);
  std::string keep = old ? old : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "")) {
    const char* cs = nl_langinfo(CODESET);
    utf8 = cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
  }
  // The program's own byte handling stays independent of the locale.
  std::setlocale(LC_CTYPE, keep.c_str());
  return utf8;
}

namespace {

struct console_stream {
  int fd;
  cp932_utf8_converter conv;
};

ssize_t stream_write(void* cookie, const char* buf, size_t size) {
  auto* cs = static_cast<console_stream*>(cookie);
  std::string out;
  cs->conv.feed(buf, size, out);
  const char* p = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    ssize_t n = write(cs->fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

FILE* open_console_stream(int fd) {
  static console_stream streams[2] = {{1, {}}, {2, {}}};
  console_stream* cs = &streams[fd == 2 ? 1 : 0];
  cookie_io_functions_t io{nullptr, stream_write, nullptr, nullptr};
  FILE* f = fopencookie(cs, "w", io);
  if (f) std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

}  // namespace

void install_console_encoding() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  if (!locale_is_utf8()) return;
  std::fflush(stdout);
  std::fflush(stderr);
  if (FILE* f = open_console_stream(1)) stdout = f;
  if (FILE* f = open_console_stream(2)) stderr = f;
}

}  // namespace tovu
