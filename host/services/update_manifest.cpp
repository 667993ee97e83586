/*
 * Parses and orders semantic versions and reads the update endpoint's JSON manifest. SemVer::parse
 * removes an optional leading "v", checks and drops build metadata after "+", splits pre-release
 * identifiers after the first "-", and then requires exactly three numeric core parts. compare
 * ranks two versions field by field. parse_update_manifest uses SemVer::parse only to check the
 * version string, then takes the requested platform's entry, whose url and signature must be
 * non-empty strings.
 */
#include "services/update_manifest.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace kestrix::services {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "0" is accepted but "01" is refused. from_chars still reports overflow, so a part above the
// unsigned long long range is refused.
unsigned long long numeric_part(std::string_view part, std::string_view whole) {
  // Leading zeros are not allowed in numeric parts.
  if (!all_digits(part) || (part.size() > 1 && part[0] == '0')) {
    throw ManifestError("无效的版本号: " + std::string(whole));
  }
  unsigned long long value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size()) {
    throw ManifestError("无效的版本号: " + std::string(whole));
  }
  return value;
}

// Always returns at least one part and keeps empty pieces: "a..b" gives {"a","","b"} and "" gives
// {""}, which the callers then refuse.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool identifier_chars(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A key that is absent, not a string, or an empty string all throw the same ManifestError.
std::string required_text(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    throw ManifestError(std::string("更新清单缺少字段 ") + key);
  }
  return it->get<std::string>();
}

// An absent or non-string value gives an empty string, with no error.
std::string optional_text(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

SemVer SemVer::parse(std::string_view whole) {
  std::string_view text = whole;
  // Only a lowercase "v" is removed.
  if (text.starts_with('v')) text.remove_prefix(1);
  // "+" is found before "-", so a dash inside build metadata, as in 1.0.0+a-b, is not read as a
  // pre-release. Build metadata is checked but discarded.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto id : split(text.substr(plus + 1), '.')) {
      if (!identifier_chars(id)) throw ManifestError("无效的版本号: " + std::string(whole));
    }
    text = text.substr(0, plus);
  }
  SemVer version;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto id : split(text.substr(dash + 1), '.')) {
      // Numeric identifiers may not start with a zero: "alpha.01" is refused, while "alpha.0" and
      // "0a" are accepted.
      if (!identifier_chars(id) || (all_digits(id) && id.size() > 1 && id[0] == '0')) {
        throw ManifestError("无效的版本号: " + std::string(whole));
      }
      version.prerelease.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) throw ManifestError("无效的版本号: " + std::string(whole));
  version.major = numeric_part(core[0], whole);
  version.minor = numeric_part(core[1], whole);
  version.patch = numeric_part(core[2], whole);
  return version;
}

// Since parse drops the prefix and build metadata, "v1.2.3-rc.1+x" comes back as "1.2.3-rc.1".
std::string SemVer::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < prerelease.size(); ++i) out += (i == 0 ? "-" : ".") + prerelease[i];
  return out;
}

std::strong_ordering compare(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release outranks any of its pre-releases.
  if (a.prerelease.empty() || b.prerelease.empty()) {
    // A bool comparison where true ranks above false, so the side with no pre-release ranks
    // higher.
    return a.prerelease.empty() <=> b.prerelease.empty();
  }
  for (std::size_t i = 0; i < std::min(a.prerelease.size(), b.prerelease.size()); ++i) {
    const auto& x = a.prerelease[i];
    const auto& y = b.prerelease[i];
    const bool xn = all_digits(x), yn = all_digits(y);
    if (xn && yn) {
      // Numeric identifiers compare by value: by length first (no leading zeros), then text.
      if (auto c = x.size() <=> y.size(); c != 0) return c;
      if (auto c = x <=> y; c != 0) return c;
    } else if (xn != yn) {
      // A numeric identifier ranks below an alphanumeric one.
      return xn ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x <=> y; c != 0) {
      return c;
    }
  }
  // When all shared identifiers match, the longer list ranks higher: 1.0.0-alpha < 1.0.0-alpha.1.
  return a.prerelease.size() <=> b.prerelease.size();
}

// Chosen at compile time. Any system other than Apple or Windows is named linux, and an unknown
// CPU gives the suffix "-unknown".
std::string current_update_platform() {
#if defined(__APPLE__)
  std::string os = "darwin";
#elif defined(_WIN32)
  std::string os = "windows";
#else
  std::string os = "linux";
#endif
#if defined(__x86_64__)
  return os + "-x86_64";
#elif defined(__aarch64__)
  return os + "-aarch64";
#else
  return os + "-unknown";
#endif
}

UpdateManifest parse_update_manifest(std::string_view body, std::string_view platform) {
  // Parsed without exceptions; invalid JSON gives a discarded value, which is_object rejects.
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_object()) throw ManifestError("更新清单不是 JSON 对象");
  UpdateManifest manifest;
  manifest.version = required_text(json, "version");
  // The result is discarded; the call only makes a malformed version fail here rather than later
  // in check_for_update.
  SemVer::parse(manifest.version);
  manifest.notes = optional_text(json, "notes");
  manifest.pub_date = optional_text(json, "pub_date");
  const auto platforms = json.find("platforms");
  if (platforms == json.end() || !platforms->is_object()) throw ManifestError("更新清单缺少字段 platforms");
  const auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object()) {
    throw ManifestError("更新清单没有适用于 " + std::string(platform) + " 的安装包");
  }
  manifest.url = required_text(*entry, "url");
  manifest.signature = required_text(*entry, "signature");
  return manifest;
}

}  // namespace kestrix::services
