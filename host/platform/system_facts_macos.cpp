#include <sys/sysctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>

#include "platform/macos_reports.hpp"
#include "platform/program_output.hpp"
#include "platform/system_facts.hpp"
#include "text/text.hpp"

namespace kestrix::platform {
namespace {

std::string os_product_version() {
  std::array<char, 256> version{};
  std::size_t size = version.size();
  if (sysctlbyname("kern.osproductversion", version.data(), &size, nullptr, 0) != 0) return "";
  return std::string(version.data());
}

std::optional<std::string> read_host_name() {
  std::array<char, 256> name{};
  if (gethostname(name.data(), name.size()) != 0 || name[0] == '\0') return std::nullopt;
  name.back() = '\0';
  return std::string(name.data());
}

// Reports are read as UTF-8, an odd byte replaced.
std::optional<std::string> report(const std::vector<std::string>& argv) {
  auto output = program_output(argv);
  if (!output) return std::nullopt;
  return text::utf8_lossy(*output);
}

}  // namespace

SystemFacts read_system_facts() {
  SystemFacts facts;
  facts.os_name = "macOS";
  facts.os_version = os_product_version();
  // In this order, networksetup only when there is a default route.
  if (auto power = report({"pmset", "-g", "batt"})) {
    facts.has_internal_battery = macos::lists_internal_battery(*power);
  }
  if (auto route = report({"route", "-n", "get", "default"})) {
    const auto network = macos::default_network(*route, [] {
      return report({"networksetup", "-listallhardwareports"});
    });
    facts.default_interface = network.interface;
    facts.default_interface_is_wifi = network.wifi;
  }
  facts.host_name = read_host_name();
  return facts;
}

std::vector<std::string> camera_names() {
  auto cameras = report({"system_profiler", "SPCameraDataType"});
  return cameras ? macos::camera_names(*cameras) : std::vector<std::string>{};
}

void open_sound_settings() {
  // The first address opens the panel on current systems, the second on older ones; both are
  // tried, whatever the first did.
  program_output({"open", "x-apple.systempreferences:com.apple.Sound-Settings.extension"});
  program_output({"open", "x-apple.preference.sound"});
}

}  // namespace kestrix::platform
