#include "text/plain_text.hpp"

namespace kestrix::server::text {

std::optional<std::size_t> utf8_length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t value = 0;
    if (lead < 0x80) {
      value = lead;
    } else if ((lead & 0xe0) == 0xc0) {
      extra = 1;
      value = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
      extra = 2;
      value = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
      extra = 3;
      value = lead & 0x07;
    } else {
      return std::nullopt;
    }
    if (i + extra >= text.size() && extra > 0) return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return std::nullopt;
      value = (value << 6) | (next & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (value < kMinimum[extra] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
      return std::nullopt;
    }
    i += extra + 1;
    ++count;
  }
  return count;
}

namespace {

constexpr std::string_view kAsciiBlanks = " \t\r\n\f\v";
constexpr std::string_view kFullWidthSpace = "\u3000";

}  // namespace

std::string_view trim(std::string_view text) {
  const auto start = text.find_first_not_of(kAsciiBlanks);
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
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace kestrix::server::text
