#include "text/plain_text.hpp"

#include <gtest/gtest.h>

namespace kestrix::server::text {
namespace {

TEST(PlainText, Utf8LengthRejectsMalformedText) {
  EXPECT_EQ(utf8_length("abc"), 3u);
  EXPECT_EQ(utf8_length("普通话"), 3u);
  EXPECT_EQ(utf8_length("😀"), 1u);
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
  EXPECT_EQ(ascii_lower("Content-Type: 晴川 ÀB"), "content-type: 晴川 Àb");
}

}  // namespace
}  // namespace kestrix::server::text
