/*
 * Turns dotted release numbers into lists of integers and orders two lists part by part as
 * numbers, so "2.10" comes after "2.9".
 */
#include "api/content/release_versions.hpp"

#include <algorithm>

namespace kestrix::server::api::content {

std::optional<std::vector<long>> parse_version(const std::string& text) {
  std::string rest = text;
  if (!rest.empty() && (rest[0] == 'v' || rest[0] == 'V')) rest.erase(0, 1);
  // Text over 32 characters is refused, and so is any part over 1,000,000, which keeps part * 10
  // far from overflowing long.
  if (rest.empty() || rest.size() > 32) return std::nullopt;
  std::vector<long> parts;
  long part = 0;
  bool digits = false;
  for (char c : rest) {
    if (c >= '0' && c <= '9') {
      part = part * 10 + (c - '0');
      digits = true;
      if (part > 1'000'000) return std::nullopt;
    } else if (c == '.' && digits) {
      parts.push_back(part);
      part = 0;
      digits = false;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  parts.push_back(part);
  return parts;
}

int compare_versions(const std::vector<long>& a, const std::vector<long>& b) {
  const std::size_t length = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < length; ++i) {
    // Missing parts read as 0, so "2.7" and "2.7.0" compare equal.
    const long x = i < a.size() ? a[i] : 0;
    const long y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace kestrix::server::api::content
