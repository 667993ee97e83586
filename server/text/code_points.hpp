// Code points of UTF-8 text, and which of them are Chinese characters: one reading of UTF-8 for
// names, pinyin, reference texts and answers alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::server::text {

struct CodePoint {
  char32_t value = 0;
  std::size_t length = 1;  // bytes
  bool valid = true;
};

// The code point that starts at `at`. A malformed, cut-off or overlong sequence, a surrogate or a
// value past U+10FFFF is one invalid byte (U+FFFD), so that reading always moves on.
CodePoint decode_code_point(std::string_view text, std::size_t at);

// Each code point as its own piece of the text; a malformed byte is a piece of its own.
std::vector<std::string> split_code_points(std::string_view text);

// CJK ideographs (and 〇): the characters read as one syllable each.
bool is_han(char32_t c);
bool has_han(std::string_view text);
std::size_t count_han(std::string_view text);

}  // namespace kestrix::server::text
