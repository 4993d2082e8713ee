// Reading back what the program wrote on a stream.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace tovu {

// Everything written on the stream so far (flushed and rewound first).
inline std::string stream_text(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<char>(c));
  return out;
}

// What `write` puts on a stream, read back from a temporary file.
inline std::string capture(const std::function<void(FILE*)>& write) {
  FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  if (!f) return "";
  write(f);
  std::string text = stream_text(f);
  std::fclose(f);
  return text;
}

}  // namespace tovu
