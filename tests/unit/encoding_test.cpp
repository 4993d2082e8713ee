#include "platform/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace tovu {
namespace {

std::string convert_in_pieces(const std::string& text, std::size_t piece) {
  cp932_utf8_converter conv;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += piece) {
    conv.feed(text.data() + i, std::min(piece, text.size() - i), out);
  }
  conv.finish(out);
  return out;
}

TEST(Cp932ToUtf8, WholeAndSplitCharacters) {
  // Narrow literals are cp932; u8 literals stay UTF-8.
  const std::string cp932 = "入力ファイル 漢 ｱ表";
  ASSERT_EQ(cp932, "\x93\xfc\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b \x8a\xbf \xb1\x95\x5c");
  const std::string utf8 = reinterpret_cast<const char*>(u8"入力ファイル 漢 ｱ表");
  for (std::size_t piece : {cp932.size(), std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    EXPECT_EQ(convert_in_pieces(cp932, piece), utf8) << "pieces of " << piece;
  }
}

TEST(Cp932ToUtf8, BadBytesShowAsQuestionMarks) {
  // 0xA0 is no character; a first byte left dangling at the end is shown too.
  EXPECT_EQ(convert_in_pieces("a\xa0" "b\x81", 4), "a?b?");
}

}  // namespace
}  // namespace tovu
