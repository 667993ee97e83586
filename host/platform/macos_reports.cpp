/*
 * Parses macOS command reports as text. report_lines splits a report into views, and each reader
 * scans those lines for a label or pattern, answering the first match or none. default_network
 * chains route_interface and wifi_device, and it runs the hardware-port listing through a callback
 * only when a route interface was found.
 */
#include "platform/macos_reports.hpp"

#include "text/text.hpp"

namespace kestrix::platform::macos {
namespace {

// Whitespace as the reports use it: blanks, tabs and stray line ends.
constexpr std::string_view kSpace = " \t\r\n\v\f";

std::string_view trimmed(std::string_view line) { return text::trim(line, kSpace); }

// The text after `label` on a line that, trimmed, starts with it; none otherwise.
std::optional<std::string_view> after_label(std::string_view line, std::string_view label) {
  std::string_view content = trimmed(line);
  if (!content.starts_with(label)) return std::nullopt;
  return trimmed(content.substr(label.size()));
}

}  // namespace

std::vector<std::string_view> report_lines(std::string_view report) {
  std::vector<std::string_view> lines;
  while (!report.empty()) {
    const std::size_t end = report.find('\n');
    std::string_view line = report.substr(0, end);
    // A carriage return is removed only before a line feed; a last line without a feed keeps its
    // bytes, and a report ending in a feed gives no empty final line.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    report.remove_prefix(end + 1);
  }
  return lines;
}

bool lists_internal_battery(std::string_view power_report) {
  return power_report.find("InternalBattery") != std::string_view::npos;
}

std::optional<std::string> route_interface(std::string_view route_report) {
  for (std::string_view line : report_lines(route_report)) {
    auto name = after_label(line, "interface:");
    if (name && !name->empty()) return std::string(*name);
  }
  return std::nullopt;
}

std::optional<std::string> wifi_device(std::string_view hardware_ports_report) {
  const auto lines = report_lines(hardware_ports_report);
  // The bound i + 1 < size skips a Wi-Fi port on the last line, which leaves no room for a Device
  // line.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (!lines[i].starts_with("Hardware Port") ||
        lines[i].find("Wi-Fi") == std::string_view::npos) {
      continue;
    }
    // Some systems put an address line between the port and its device: look two lines ahead.
    for (std::size_t ahead : {i + 1, i + 2}) {
      if (ahead >= lines.size()) break;
      if (auto device = after_label(lines[ahead], "Device:")) return std::string(*device);
    }
  }
  return std::nullopt;
}

DefaultNetwork default_network(std::string_view route_report,
                               const std::function<std::optional<std::string>()>& hardware_ports) {
  DefaultNetwork network;
  network.interface = route_interface(route_report);
  if (!network.interface) return network;
  // Without the listing, wifi stays false; the optional comparison is true only when a Wi-Fi
  // device was found and it equals the interface.
  if (auto ports = hardware_ports()) network.wifi = wifi_device(*ports) == network.interface;
  return network;
}

std::vector<std::string> camera_names(std::string_view camera_report) {
  std::vector<std::string> names;
  for (std::string_view line : report_lines(camera_report)) {
    const std::size_t indent = line.find_first_not_of(kSpace);
    // Lines indented by fewer than four bytes are headings and are skipped, and so are blank
    // lines.
    if (indent == std::string_view::npos || indent < 4) continue;
    std::string_view content = trimmed(line);
    if (!content.ends_with(':') || content.find("ID:") != std::string_view::npos) continue;
    while (content.ends_with(':')) content.remove_suffix(1);
    content = trimmed(content);
    if (content.empty() || content == "Camera") continue;
    names.emplace_back(content);
  }
  return names;
}

}  // namespace kestrix::platform::macos
