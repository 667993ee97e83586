// The built-in configuration: everything the host must know before it opens its window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/permissions.hpp"

namespace kestrix::shell {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

struct WindowConfig {
  std::string label;
  std::string title;
  std::string start_page;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool decorations = true;
  bool fullscreen = false;
};

// Addresses of the remote services, each with its scheme ("https://api.example.com"). The cloud
// upload's is the form-upload endpoint itself, path included.
struct ServiceAddresses {
  std::string api_host_root;
  std::string media_host;
  std::string media_host_2;
  std::string speech_host;
  std::string cloud_upload_host;
  std::string network_probe_target;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string public_key;
  std::string windows_install_mode;
};

struct AppConfig {
  Identity identity;
  std::vector<WindowConfig> windows;
  ServiceAddresses services;
  std::string content_policy;
  UpdaterConfig updater;
  PermissionTable permissions;
};

// Builds the configuration from the build options. The environment variables
// KESTRIX_UPDATER_ENDPOINT and KESTRIX_UPDATER_PUBLIC_KEY, when set, replace the updater's.
AppConfig builtin_config();

// The web view's content-security policy for the given service addresses.
std::string build_content_policy(const ServiceAddresses& services);

}  // namespace kestrix::shell
