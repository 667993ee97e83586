/*
 * Reads kernel reports below a root folder: sysfs attributes, /proc/net/route and os-release. Each
 * file is read whole as text and parsed by small helpers for trimming, splitting fields and strict
 * number parsing. Each public reader treats an unreadable source as absence and answers none,
 * false, an empty list or empty strings instead of failing. A recorded tree with missing files
 * therefore still gives a result.
 */
#include "platform/linux_sources.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>
#include <system_error>

#include "text/text.hpp"

namespace kestrix::platform::linux_sources {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kSpace = " \t\r\n";

// Reads the whole file in binary mode, so line ends stay as bytes; the answer is none only when
// the file cannot be opened.
std::optional<std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// A one-line sysfs attribute without its line end; "" when it cannot be read.
std::string attribute(const fs::path& file) {
  auto contents = read_text(file);
  return contents ? std::string(text::trim(*contents, kSpace)) : std::string();
}

// Splits at runs of blanks, tabs and line ends and skips empty fields, so "  eth0\t00000000 "
// gives "eth0" and "00000000"; the views point into line, which must outlive them.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> parts;
  std::size_t start = line.find_first_not_of(kSpace);
  while (start != std::string_view::npos) {
    const std::size_t end = line.find_first_of(kSpace, start);
    parts.push_back(line.substr(start, end - start));
    start = end == std::string_view::npos ? end : line.find_first_not_of(kSpace, end);
  }
  return parts;
}

template <typename Number>
std::optional<Number> parse_number(std::string_view digits, int base) {
  Number value{};
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // Partial parses are refused: "12a" gives none rather than 12, and so do an empty string and an
  // overflowing value.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// "video12" → 12, for ordering nodes as the kernel numbered them.
std::uint64_t node_number(const std::string& node) {
  const std::size_t digits = node.find_first_of("0123456789");
  // A name without digits sorts last, and so does one whose digits are followed by other
  // characters, such as "video1a".
  if (digits == std::string::npos) return std::numeric_limits<std::uint64_t>::max();
  return parse_number<std::uint64_t>(std::string_view(node).substr(digits), 10)
      .value_or(std::numeric_limits<std::uint64_t>::max());
}

// The value of KEY=VALUE in os-release syntax, quotes removed.
std::string unquoted(std::string_view value) {
  value = text::trim(value, kSpace);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash is dropped and the next character is kept literally, so a\$b becomes a$b; a
    // backslash at the very end is kept.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

}  // namespace

std::optional<bool> has_system_battery(const fs::path& root) {
  std::error_code error;
  fs::directory_iterator supplies(root / "sys/class/power_supply", error);
  if (error) return std::nullopt;
  for (const auto& supply : supplies) {
    // An unreadable scope reads as "" and is not "Device", so such a battery counts as the
    // system's.
    if (attribute(supply.path() / "type") != "Battery") continue;
    if (attribute(supply.path() / "scope") == "Device") continue;
    return true;
  }
  return false;
}

std::optional<std::string> default_route_interface(const fs::path& root) {
  auto table = read_text(root / "proc/net/route");
  if (!table) return std::nullopt;
  constexpr unsigned kRouteUp = 0x1;
  std::optional<std::string> best;
  std::uint32_t best_metric = 0;
  std::istringstream lines(*table);
  std::string line;
  std::getline(lines, line);  // the column headings
  while (std::getline(lines, line)) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    const auto parts = fields(line);
    // A default route has an all-zero destination and mask; rows with fewer than eight fields are
    // skipped, and so are rows whose flags or metric do not parse.
    if (parts.size() < 8 || parts[1] != "00000000" || parts[7] != "00000000") continue;
    auto flags = parse_number<unsigned>(parts[3], 16);
    auto metric = parse_number<std::uint32_t>(parts[6], 10);
    if (!flags || !metric || (*flags & kRouteUp) == 0) continue;
    // Only a strictly lower metric replaces the best, so among equal metrics the first row in the
    // table wins.
    if (!best || *metric < best_metric) {
      best = std::string(parts[0]);
      best_metric = *metric;
    }
  }
  return best;
}

bool is_wireless(const fs::path& root, const std::string& interface_name) {
  std::error_code error;
  return fs::is_directory(root / "sys/class/net" / interface_name / "wireless", error);
}

std::vector<std::string> camera_names(const fs::path& root) {
  std::error_code error;
  fs::directory_iterator nodes(root / "sys/class/video4linux", error);
  if (error) return {};
  std::vector<std::pair<std::uint64_t, std::string>> cameras;
  for (const auto& node : nodes) {
    const std::string index = attribute(node.path() / "index");
    // An unreadable index reads as "" and the node is kept, so nodes without an index file still
    // count.
    if (!index.empty() && index != "0") continue;
    std::string name = attribute(node.path() / "name");
    if (name.empty()) continue;
    cameras.emplace_back(node_number(node.path().filename().string()), std::move(name));
  }
  // Pairs sort by node number first and then by name, so video2 comes before video10, which a text
  // sort would not do.
  std::sort(cameras.begin(), cameras.end());
  std::vector<std::string> names;
  for (auto& camera : cameras) names.push_back(std::move(camera.second));
  return names;
}

OsRelease os_release(const fs::path& root) {
  auto contents = read_text(root / "etc/os-release");
  // /etc/os-release takes precedence; the /usr/lib copy is read only when the first cannot be
  // opened.
  if (!contents) contents = read_text(root / "usr/lib/os-release");
  OsRelease release;
  if (!contents) return release;
  std::istringstream lines(*contents);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t equals = line.find('=');
    // Lines without '=' are skipped, and a key that appears twice keeps its last value.
    if (equals == std::string::npos) continue;
    const std::string_view key = text::trim(std::string_view(line).substr(0, equals), kSpace);
    const std::string value = unquoted(std::string_view(line).substr(equals + 1));
    if (key == "NAME") release.name = value;
    if (key == "VERSION_ID") release.version_id = value;
  }
  return release;
}

}  // namespace kestrix::platform::linux_sources
