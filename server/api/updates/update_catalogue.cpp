/*
 * Finds the newest release that can be offered. `latest_manifest` parses each subfolder name with
 * `Version::parse`, sorts the versions newest first with `operator<`, and takes the first folder
 * where `signed_packages` finds a package with its `.minisig` beside it. From that folder it
 * builds the manifest: notes, a publication date taken from a package's modification time, and
 * each platform's URL and signature text. Every call lists the folder again.
 */
#include "api/updates/update_catalogue.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>

#include "api/local_time.hpp"

namespace kestrix::server::updates {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPackageSuffix = ".tar.gz";

// Empty text is not digits, so an empty identifier never counts as numeric.
bool digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only ASCII letters, digits and `-` are allowed, and the text must not be empty. So "alpha..1"
// fails on its empty middle piece.
bool identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Keeps empty pieces: "1..2" gives ["1", "", "2"], and "" gives [""]. Callers rely on this to
// reject empty identifiers and trailing separators, as in "2.9.0-".
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// "0" is accepted, but "02" is refused. Values past the range of unsigned long long make
// from_chars fail, and the result is nullopt.
std::optional<unsigned long long> number(std::string_view text) {
  if (!digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  unsigned long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A file that cannot be opened reads as an empty string.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The package's modification time, as the manifest's publication date (RFC 3339, UTC).
std::string modified_at(const fs::path& file) {
  const auto written = fs::last_write_time(file);
  // Converts the file clock to the system clock. to_time_t then drops anything below a second.
  const auto system = std::chrono::file_clock::to_sys(written);
  return api::utc_time_text(std::chrono::system_clock::to_time_t(system));
}

// "<platform>.tar.gz" files that have their "<platform>.tar.gz.minisig" beside them.
nlohmann::ordered_json signed_packages(const fs::path& folder, const std::string& base_url,
                                       std::string& newest_file) {
  // Names are collected first and then sorted. This puts platforms in name order, and
  // `newest_file` ends as the last name alphabetically, not the file written last. With
  // darwin-aarch64 and linux-x86_64, it is linux-x86_64.tar.gz.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The size check rejects a file named only ".tar.gz", which would give an empty platform key.
    if (entry.is_regular_file() && name.size() > kPackageSuffix.size() && name.ends_with(kPackageSuffix) &&
        fs::is_regular_file(folder / (name + ".minisig"))) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  nlohmann::ordered_json platforms = nlohmann::ordered_json::object();
  for (const auto& name : names) {
    const std::string platform = name.substr(0, name.size() - kPackageSuffix.size());
    platforms[platform] = {{"url", base_url + name}, {"signature", read_text(folder / (name + ".minisig"))}};
    newest_file = name;
  }
  return platforms;
}

}  // namespace

// Build metadata after `+` is checked and then dropped, so it never affects ordering. The
// pre-release starts at the first `-`. Hyphens are allowed inside identifiers, so "1.0.0-rc-1" has
// the single identifier "rc-1". Example: "2.10.0-rc.1" parses to 2, 10, 0 with ["rc", "1"].
std::optional<Version> Version::parse(const std::string& whole) {
  std::string_view text = whole;
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto id : split(text.substr(plus + 1), '.')) {
      if (!identifier(id)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  Version version;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto id : split(text.substr(dash + 1), '.')) {
      // Numeric pre-release identifiers may not have a leading zero. A mixed identifier such as
      // "0a" is allowed.
      if (!identifier(id) || (digits(id) && id.size() > 1 && id[0] == '0')) return std::nullopt;
      version.prerelease.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  const auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

// Equal numbers with no pre-release on either side compare equal, so both directions return false.
bool operator<(const Version& a, const Version& b) {
  if (a.major != b.major) return a.major < b.major;
  if (a.minor != b.minor) return a.minor < b.minor;
  if (a.patch != b.patch) return a.patch < b.patch;
  // A release outranks its pre-releases.
  if (a.prerelease.empty() || b.prerelease.empty()) return !a.prerelease.empty() && b.prerelease.empty();
  for (std::size_t i = 0; i < std::min(a.prerelease.size(), b.prerelease.size()); ++i) {
    const auto& x = a.prerelease[i];
    const auto& y = b.prerelease[i];
    if (x == y) continue;
    const bool xn = digits(x), yn = digits(y);
    // Numbers without leading zeros compare correctly by length first and then by text, and this
    // needs no conversion, so any length works. "2" < "11" because its length is 1 against 2.
    if (xn && yn) return x.size() != y.size() ? x.size() < y.size() : x < y;
    if (xn != yn) return xn;  // numeric identifiers rank below text
    return x < y;
  }
  // When one list is a prefix of the other, the shorter ranks lower: "alpha" < "alpha.1".
  return a.prerelease.size() < b.prerelease.size();
}

// The error_code overloads make a missing or unreadable folder give nullopt or no entries instead
// of throwing.
std::optional<nlohmann::ordered_json> latest_manifest(const fs::path& updates_dir, const std::string& origin) {
  std::error_code error;
  if (!fs::is_directory(updates_dir, error)) return std::nullopt;
  std::vector<std::pair<Version, std::string>> versions;
  for (const auto& entry : fs::directory_iterator(updates_dir, error)) {
    const std::string name = entry.path().filename().string();
    if (auto version = Version::parse(name); version && entry.is_directory()) versions.emplace_back(*version, name);
  }
  // Sorts with the arguments swapped, so the highest version comes first.
  std::sort(versions.begin(), versions.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
  for (const auto& [version, name] : versions) {
    const fs::path folder = updates_dir / name;
    std::string newest_file;
    // The folder name is used as written. Folder `2.9.0` gives origin +
    // "/api/version/packages/2.9.0/linux-x86_64.tar.gz".
    auto platforms = signed_packages(folder, origin + "/api/version/packages/" + name + "/", newest_file);
    if (platforms.empty()) continue;  // a release still being copied in is skipped
    const fs::path notes = folder / "notes.txt";
    return nlohmann::ordered_json{{"version", name},
                                  {"notes", fs::is_regular_file(notes) ? read_text(notes) : ""},
                                  {"pub_date", modified_at(folder / newest_file)},
                                  {"platforms", std::move(platforms)}};
  }
  // No version folder holds even one signed package.
  return std::nullopt;
}

}  // namespace kestrix::server::updates
