/*
 * Decodes one UTF-8 code point at a byte offset, turning any bad sequence into a one-byte U+FFFD
 * so callers always advance. Splitting and the Han checks are loops over this decoder.
 */
#include "text/code_points.hpp"

namespace kestrix::server::text {

CodePoint decode_code_point(std::string_view text, std::size_t at) {
  constexpr CodePoint kInvalid{0xFFFD, 1, false};
  // Requires at < text.size().
  const auto lead = static_cast<unsigned char>(text[at]);
  // Continuation bytes (10xxxxxx) and F8–FF match no lead pattern and give 0.
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
  if (length == 0 || at + length > text.size()) return kInvalid;
  // 0x7F >> length keeps the lead's payload bits: for C3 A9, 0xC3 & 0x1F = 3, then (3 << 6) | 0x29
  // = 0xE9.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return kInvalid;
    value = (value << 6) | (next & 0x3F);
  }
  // The smallest value each length may encode, so the overlong C0 80 (value 0) is rejected.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return kInvalid;
  }
  return {value, length, true};
}

std::vector<std::string> split_code_points(std::string_view text) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = decode_code_point(text, at).length;
    pieces.emplace_back(text.substr(at, length));
    at += length;
  }
  return pieces;
}

bool is_han(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FFFF) || c == 0x3007;
}

bool has_han(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const CodePoint c = decode_code_point(text, at);
    // An invalid byte decodes to U+FFFD, which is not Han, so malformed input never counts.
    if (is_han(c.value)) return true;
    at += c.length;
  }
  return false;
}

std::size_t count_han(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size();) {
    const CodePoint c = decode_code_point(text, at);
    count += is_han(c.value) ? 1 : 0;
    at += c.length;
  }
  return count;
}

}  // namespace kestrix::server::text
