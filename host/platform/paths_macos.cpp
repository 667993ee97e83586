/*
 * Places application files in the usual folders below ~/Library and asks dyld for the path of the
 * running executable.
 */
#include <mach-o/dyld.h>

#include <cstdlib>
#include <vector>

#include "platform/paths.hpp"

namespace kestrix::platform {
namespace {

std::filesystem::path home_or_current() {
  const char* home = std::getenv("HOME");
  return home != nullptr ? std::filesystem::path(home) : std::filesystem::path(".");
}

}  // namespace

// An unset HOME gives paths relative to the working folder.
std::filesystem::path app_support_root() {
  return home_or_current() / "Library" / "Application Support" / "kestrix";
}

std::filesystem::path webview_data_dir(std::string_view identifier) {
  return home_or_current() / "Library" / "WebKit" / identifier;
}

std::filesystem::path webview_cache_dir(std::string_view identifier) {
  return home_or_current() / "Library" / "Caches" / identifier;
}

std::filesystem::path current_executable() {
  uint32_t size = 0;
  // The first call, with a null buffer, only writes the needed size into size; the second call
  // fills a buffer of that size.
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> buffer(size);
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
  return std::filesystem::path(buffer.data());
}

}  // namespace kestrix::platform
