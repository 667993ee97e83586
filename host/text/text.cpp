/*
 * Text helpers built on GLib's UTF-8 and ASCII functions; results GLib allocates pass through
 * take_glib_string so they are freed after copying. The scalar counting helpers do not validate
 * and rely only on UTF-8's pattern of lead and continuation bytes.
 */
#include "text/text.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdio>

#include "text/glib_memory.hpp"

namespace kestrix::text {
namespace {

// Continuation bytes have the form 10xxxxxx; every other byte begins a scalar value.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  // Valid input is copied as it is, skipping GLib's repair and its allocation.
  if (g_utf8_validate_len(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
    return std::string(bytes);
  }
  return take_glib_string(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())));
}

std::string utf8_upper(std::string_view bytes) {
  const std::string valid = utf8_lossy(bytes);
  // The byte length is passed explicitly because `valid` may contain embedded NUL bytes.
  return take_glib_string(g_utf8_strup(valid.data(), static_cast<gssize>(valid.size())));
}

std::string ascii_lower(std::string_view value) {
  std::string out(value);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  return out;
}

std::string_view trim(std::string_view value, std::string_view whitespace) {
  const auto first = value.find_first_not_of(whitespace);
  if (first == std::string_view::npos) return {};
  // Empty or all-whitespace input returns an empty view; for "  ab " first is 2 and the last kept
  // index is 3, giving length 2.
  return value.substr(first, value.find_last_not_of(whitespace) - first + 1);
}

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

std::string quoted(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[12];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::size_t scalar_count(std::string_view utf8) {
  std::size_t count = 0;
  for (char c : utf8) count += is_continuation(static_cast<unsigned char>(c)) ? 0 : 1;
  return count;
}

std::size_t scalar_prefix_bytes(std::string_view utf8, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // Returns the index of lead byte number `count`, counting from zero, which is the byte length
    // of the first `count` scalars: for "héllo" and count 2 the lead bytes sit at 0, 1 and 3, so 3
    // is returned.
    if (!is_continuation(static_cast<unsigned char>(utf8[i])) && seen++ == count) return i;
  }
  return utf8.size();
}

}  // namespace kestrix::text
