// What the operating system tells about the computer, gathered afresh on each call. Facts that
// cannot be read stay empty; the system probe words them (services/system_probe.hpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrix::platform {

struct SystemFacts {
  std::string os_name;     // bytes as the system gives them
  std::string os_version;  // "" when the system reports none
  // Laptop (an internal battery) or not; none when the power report cannot be had.
  std::optional<bool> has_internal_battery;
  // The interface of the default route; none without one.
  std::optional<std::string> default_interface;
  bool default_interface_is_wifi = false;
  std::optional<std::string> host_name;  // bytes as the system gives them
};

SystemFacts read_system_facts();

// The cameras' names as the system lists them, in its order.
std::vector<std::string> camera_names();

// Opens the system's sound settings for the learner to pick a device; nothing is reported back.
void open_sound_settings();

}  // namespace kestrix::platform
