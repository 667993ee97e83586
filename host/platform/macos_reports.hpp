// Readers of the macOS programs' reports: "pmset -g batt", "route -n get default",
// "networksetup -listallhardwareports" and "system_profiler SPCameraDataType". Pure functions
// over the text, so that they are tested on any system with recorded reports.
#pragma once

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

// The camera names, in the report's order: indented by at least four bytes, ending in ":",
// neither an "ID:" line nor the "Camera" heading.
std::vector<std::string> camera_names(std::string_view camera_report);

}  // namespace kestrix::platform::macos
