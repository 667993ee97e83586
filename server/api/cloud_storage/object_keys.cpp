/*
 * Validates object keys segment by segment and bucket names character by character, so each can be
 * used as a path below the media folder without leaving its bucket's folder.
 */
#include "api/cloud_storage/object_keys.hpp"

#include <algorithm>

#include "text/plain_text.hpp"

namespace kestrix::server::api::cloud_storage {
namespace {

// A file name longer than this is refused by the file systems the server runs on.
constexpr std::size_t kMaxSegmentBytes = 255;

}  // namespace

std::optional<std::string> key_refusal(std::string_view key) {
  if (key.empty()) return "key is empty";
  if (key.size() > kMaxKeyBytes) return "key is longer than 1024 bytes";
  // Bytes at or above 0x80 pass here and are left to the UTF-8 check; NUL is caught as a control
  // byte.
  if (std::any_of(key.begin(), key.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
      })) {
    return "key contains a control character";
  }
  if (key.find('\\') != std::string_view::npos) return "key contains a backslash";
  // front() is reachable only because the empty key was already refused.
  if (key.front() == '/') return "key must not start with '/'";
  if (!text::utf8_length(key)) return "key is not valid UTF-8";
  std::size_t start = 0;
  while (true) {
    // find gives npos for the last segment and min clamps it to key.size(). "a/b" yields "a" then
    // "b". "a//b" yields an empty middle segment, and a trailing "/" yields an empty last one;
    // both are refused.
    const std::size_t end = std::min(key.find('/', start), key.size());
    const std::string_view segment = key.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") {
      return "key has an empty, '.' or '..' segment";
    }
    if (segment.size() > kMaxSegmentBytes) return "key has a segment longer than 255 bytes";
    // Only after the final segment passes is the key accepted.
    if (end == key.size()) return std::nullopt;
    start = end + 1;
  }
}

bool is_bucket_name(std::string_view name) {
  // Only ASCII letters qualify; the explicit ranges do not depend on locale.
  return !name.empty() && name.size() <= 63 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

}  // namespace kestrix::server::api::cloud_storage
