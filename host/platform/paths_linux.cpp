/*
 * Places the application's data and web-view folders below the XDG data and cache bases, and finds
 * the executable through /proc/self/exe.
 */
#include <unistd.h>

#include <cstdlib>

#include "platform/paths.hpp"

namespace kestrix::platform {
namespace {

// XDG base directory with its fallback below HOME; HOME unset gives a folder relative to ".".
std::filesystem::path xdg_dir(const char* variable, const char* fallback_below_home) {
  // Only an absolute value is used; an unset, empty or relative variable falls back, so
  // XDG_DATA_HOME=data gives $HOME/.local/share.
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return value;
  }
  const char* home = std::getenv("HOME");
  std::filesystem::path base = home != nullptr ? std::filesystem::path(home) : ".";
  return base / fallback_below_home;
}

}  // namespace

std::filesystem::path app_support_root() {
  return xdg_dir("XDG_DATA_HOME", ".local/share") / "kestrix";
}

std::filesystem::path webview_data_dir(std::string_view identifier) {
  return xdg_dir("XDG_DATA_HOME", ".local/share") / identifier;
}

std::filesystem::path webview_cache_dir(std::string_view identifier) {
  return xdg_dir("XDG_CACHE_HOME", ".cache") / identifier;
}

std::filesystem::path current_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  // An unreadable link gives an empty path rather than an error.
  return error ? std::filesystem::path() : path;
}

}  // namespace kestrix::platform
