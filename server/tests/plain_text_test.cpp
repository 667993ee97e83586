/*
 * Tests the UTF-8 text helpers. utf8_length counts code points and gives nullopt for malformed
 * input. trim strips only ASCII whitespace, while trim_blanks also strips the ideographic space
 * U+3000. ascii_lower changes only ASCII letters. count_han, has_han and split_code_points step
 * over malformed bytes one at a time.
 */
#include "text/plain_text.hpp"

#include <gtest/gtest.h>

#include "text/code_points.hpp"

namespace kestrix::server::text {
namespace {

TEST(PlainText, Utf8LengthRejectsMalformedText) {
  EXPECT_EQ(utf8_length("abc"), 3u);
  EXPECT_EQ(utf8_length("普通话"), 3u);
  EXPECT_EQ(utf8_length("😀"), 1u);
  // Each input is malformed UTF-8, so there is no length at all rather than a partial count.
  for (const char* bad : {"\xe6\x99", "\xc0\xaf", "\xed\xa0\x80", "\x80", "\xf4\x90\x80\x80"}) {
    EXPECT_FALSE(utf8_length(bad).has_value()) << bad;
  }
}

TEST(PlainText, TrimmingAndCase) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
    std::string_view blanks_trimmed;
  };
  // The cases show that trim keeps U+3000 at either end while trim_blanks removes it. Spaces
  // inside the text are kept by both, and empty text stays empty.
  const Case cases[] = {
      {" \t晴川 \r\n", "晴川", "晴川"},
      {"\u3000 晴川\u3000\f", "\u3000 晴川\u3000", "晴川"},
      {" \u3000 \v", "\u3000", ""},
      {"", "", ""},
      {"普 通", "普 通", "普 通"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim(c.text), c.trimmed) << c.text;
    EXPECT_EQ(trim_blanks(c.text), c.blanks_trimmed) << c.text;
  }
  // Only A to Z are lowered; À and the Chinese characters pass through unchanged.
  EXPECT_EQ(ascii_lower("Content-Type: 晴川 ÀB"), "content-type: 晴川 Àb");
}

// Malformed bytes are skipped one at a time, so a bad byte never hides the character after it.
TEST(CodePoints, ChineseCharactersAmongOtherText) {
  struct Case {
    std::string_view text;
    std::size_t han;
    std::size_t pieces;
  };
  // The pieces column counts every code point plus each malformed byte on its own. For example,
  // "好(hao3) 人" is 好, (, h, a, o, 3, ), space and 人, which makes 9.
  const Case cases[] = {
      {"好(hao3) 人", 2, 9},
      {"二〇二六年", 5, 5},
      {"，。！ABC", 0, 6},
      {"\xe6\x99好", 1, 3},     // a cut-off character before 好
      {"\xc0\xaf普通话", 3, 5},  // an overlong slash
      {"𠀀", 1, 1},              // beyond the basic plane
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_han(c.text), c.han) << c.text;
    EXPECT_EQ(has_han(c.text), c.han > 0) << c.text;
    EXPECT_EQ(split_code_points(c.text).size(), c.pieces) << c.text;
  }
  // A malformed byte is kept as its own one-byte piece, not dropped.
  EXPECT_EQ(split_code_points("晴川\x80"), (std::vector<std::string>{"晴", "川", "\x80"}));
}

}  // namespace
}  // namespace kestrix::server::text
