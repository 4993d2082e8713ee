// The console streams' edge: text is cp932 everywhere inside the program; standard
// output and standard error are converted to the terminal's encoding when it is UTF-8.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tovu {

// Converts a cp932 byte stream to UTF-8 in pieces; a double-byte character split
// between two pieces is kept until its second byte arrives.
class cp932_utf8_converter {
 public:
  cp932_utf8_converter();
  ~cp932_utf8_converter();
  cp932_utf8_converter(const cp932_utf8_converter&) = delete;
  cp932_utf8_converter& operator=(const cp932_utf8_converter&) = delete;

  void feed(const char* data, std::size_t size, std::string& out);
  void finish(std::string& out);  // a dangling first byte comes out as '?'

 private:
  void* cd_;
  char pending_[4];
  std::size_t pending_size_ = 0;
};

// What the bytes of a text file are written in, by the first evidence: a UTF-16 or UTF-8
// byte-order mark, or the first run of bytes above 0x7f that tells the two apart (a run that
// is no UTF-8 is cp932; a UTF-8 run that is no cp932 is UTF-8). Plain ASCII and runs valid
// in both tell nothing: cp932 then.
enum class text_encoding { cp932, utf8, utf16 };
text_encoding guess_text_encoding(const char* data, std::size_t size);

// True when the locale's codeset is UTF-8 (the console streams then get converted).
bool locale_is_utf8();

// Converts text typed in the locale's codeset to cp932 into `out` (`size` bytes of room);
// in the C and POSIX locales, and when the codeset is cp932 already, it is copied as it is.
// False when the text holds a character that cp932 lacks or the result does not fit.
bool typed_to_cp932(const char* text, char* out, std::size_t size);

// Writes text as the user typed it (a file name from the command line): to a converting
// console stream as it is, not converted again as if it were cp932.
void put_typed(FILE* stream, const char* text);

// Replaces stdout and stderr by converting streams when the locale asks for UTF-8.
// Both are left unbuffered.
void install_console_encoding();

}  // namespace tovu
