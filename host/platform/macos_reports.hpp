// Readers of the macOS programs' reports: "pmset -g batt", "route -n get default",
// "networksetup -listallhardwareports" and "system_profiler SPCameraDataType". Pure functions
// over the text, so that they are tested on any system with recorded reports.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::platform::macos {

// Lines split at line feeds, with a carriage return before the feed removed.
std::vector<std::string_view> report_lines(std::string_view report);

// The power report lists an internal battery: the computer is a laptop.
bool lists_internal_battery(std::string_view power_report);

// The interface of the first "interface:" line with a name after it; none without a default route.
std::optional<std::string> route_interface(std::string_view route_report);

// The device of the first Wi-Fi hardware port, from the "Device:" line one or two lines below it.
std::optional<std::string> wifi_device(std::string_view hardware_ports_report);

struct DefaultNetwork {
  std::optional<std::string> interface;
  bool wifi = false;
};

// The default route's interface and whether it is the Wi-Fi device. `hardware_ports` runs the
// port listing (none when it cannot be started); it is asked only when there is an interface.
DefaultNetwork default_network(std::string_view route_report,
                               const std::function<std::optional<std::string>()>& hardware_ports);

// The camera names, in the report's order: indented by at least four bytes, ending in ":",
// neither an "ID:" line nor the "Camera" heading.
std::vector<std::string> camera_names(std::string_view camera_report);

}  // namespace kestrix::platform::macos
