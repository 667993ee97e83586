// The Linux kernel's own reports of the facts the system probe and the camera list need, read
// below a root folder ("/" in the product, a recorded tree in tests).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrix::platform::linux_sources {

// Whether a power supply of type "Battery" powers the system itself (a battery whose scope is
// "Device" belongs to a mouse or a headset); none when the power-supply class cannot be read.
std::optional<bool> has_system_battery(const std::filesystem::path& root);

// The interface of the IPv4 default route with the lowest metric, from /proc/net/route; none when
// there is no default route or the table cannot be read.
std::optional<std::string> default_route_interface(const std::filesystem::path& root);

// Whether the network interface is a wireless one (sysfs gives it a "wireless" folder).
bool is_wireless(const std::filesystem::path& root, const std::string& interface_name);

// Names of the video capture devices in device-number order. A camera usually has a second node
// for metadata with the same name; only a device's first node (index 0) is counted.
std::vector<std::string> camera_names(const std::filesystem::path& root);

struct OsRelease {
  std::string name;        // NAME, "" when absent
  std::string version_id;  // VERSION_ID, "" when absent
};

// The distribution's name and version from os-release ("" for each when it cannot be read).
OsRelease os_release(const std::filesystem::path& root);

}  // namespace kestrix::platform::linux_sources
