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

TEST(TextEncoding, TheFirstEvidenceDecides) {
  const auto u8 = [](const char8_t* t) { return std::string(reinterpret_cast<const char*>(t)); };
  struct row {
    std::string text;
    text_encoding encoding;
  } rows[] = {
      {"/L0 p.txt #3", text_encoding::cp932},
      {"最善 14馬32と+飛金, 12玉 #3", text_encoding::cp932},
      {"\x83\x5c", text_encoding::cp932},               // ソ: its second byte is a backslash
      {"\xc3\xbd\xc4 x", text_encoding::cp932},         // half-width ﾃｽﾄ: UTF-8 only at first
      {u8(u8"最善 14馬 #3"), text_encoding::utf8},
      {u8(u8"協力詰 53金, 51玉 #3"), text_encoding::utf8},  // 協力詰 would be cp932 too; 金 is not
      {u8(u8"協力詰"), text_encoding::cp932},               // nothing tells: the file's own encoding
      {"\xef\xbb\xbf#3", text_encoding::utf8},
      {"\xff\xfe#", text_encoding::utf16},  // the byte-order marks, little and big end first
      {"\xfe\xff#", text_encoding::utf16},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(guess_text_encoding(r.text.data(), r.text.size()), r.encoding) << r.text;
  }
}

}  // namespace
}  // namespace tovu
