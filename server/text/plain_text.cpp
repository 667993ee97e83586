/*
 * Counts code points while checking UTF-8, trims ASCII white space and the full-width space, and
 * lowers ASCII letters.
 */
#include "text/plain_text.hpp"

#include "text/code_points.hpp"

namespace kestrix::server::text {

std::optional<std::size_t> utf8_length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    const CodePoint c = decode_code_point(text, at);
    // A single invalid byte anywhere, such as a lone 0xFF, makes the whole text invalid; empty
    // text gives 0.
    if (!c.valid) return std::nullopt;
    at += c.length;
  }
  return count;
}

namespace {

constexpr std::string_view kAsciiBlanks = " \t\r\n\f\v";
constexpr std::string_view kFullWidthSpace = "\u3000";

}  // namespace

std::string_view trim(std::string_view text) {
  const auto start = text.find_first_not_of(kAsciiBlanks);
  // Empty or all-blank text gives an empty view.
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kAsciiBlanks) - start + 1);
}

std::string_view trim_blanks(std::string_view text) {
  for (std::string_view before; before != text;) {
    before = text;
    text = trim(text);
    while (text.starts_with(kFullWidthSpace)) text.remove_prefix(kFullWidthSpace.size());
    while (text.ends_with(kFullWidthSpace)) text.remove_suffix(kFullWidthSpace.size());
  }
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Only the bytes A–Z change, and every byte of a multi-byte UTF-8 sequence is at least 0x80,
    // so those bytes are left as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace kestrix::server::text
