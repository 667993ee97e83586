/*
 * Decodes UTF-8 by hand and tests each code point against the main CJK ideograph blocks. has_han
 * stops at the first ideograph; count_han visits every code point.
 */
#include "api/records/han_text.hpp"

#include <cstdint>

namespace kestrix::server::api::records {
namespace {

bool is_han(char32_t code) {
  return (code >= 0x4E00 && code <= 0x9FFF) || (code >= 0x3400 && code <= 0x4DBF) ||
         (code >= 0xF900 && code <= 0xFAFF) || (code >= 0x20000 && code <= 0x2FA1F);
}

// Calls `visit` with each code point; malformed bytes are skipped one at a time.
template <typename Visit>
void for_each_code_point(std::string_view text, Visit visit) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte. Continuation bytes and bytes from 0xF8 up give 0 and
    // are skipped one at a time, as is a sequence cut off by the end of the text.
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || i + length > text.size()) {
      ++i;
      continue;
    }
    // Keeps the lead byte's payload bits: 0x7F >> 2 is 0x1F for two bytes, 0x0F for three and 0x07
    // for four.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = true;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (next & 0x3F);
    }
    if (!valid) {
      ++i;
      continue;
    }
    // A visitor that returns true ends the walk early; has_han relies on this.
    if (visit(code)) return;
    i += length;
  }
}

}  // namespace

bool has_han(std::string_view text) {
  bool found = false;
  for_each_code_point(text, [&](char32_t code) { return found = is_han(code); });
  return found;
}

std::size_t count_han(std::string_view text) {
  std::size_t count = 0;
  for_each_code_point(text, [&](char32_t code) {
    if (is_han(code)) ++count;
    return false;
  });
  return count;
}

}  // namespace kestrix::server::api::records
