// The self-updater plug-in: "plugin:updater|check", "download", "install", "download_and_install".
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "shell/plugins/plugin.hpp"

namespace kestrix::shell {

struct UpdaterOptions {
  // The folder that an update replaces; empty means the running executable's folder.
  std::filesystem::path install_dir;
  std::string platform;  // empty means this build's platform
  std::chrono::milliseconds check_timeout{30000};
  std::chrono::milliseconds connect_timeout{30000};
  std::chrono::milliseconds stall_timeout{60000};
};

// Each call makes a plug-in with its own pending-update state.
Plugin make_updater_plugin(UpdaterOptions options);

// The script that hands one download event to the page's listener `channel`.
std::string updater_event_script(std::uint64_t channel, const nlohmann::ordered_json& event);

}  // namespace kestrix::shell
