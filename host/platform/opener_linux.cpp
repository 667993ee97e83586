#include <glib.h>

#include "platform/opener.hpp"

namespace kestrix::platform {

std::optional<std::string> open_with_default_handler(const std::string& target) {
  // Without DO_NOT_REAP_CHILD GLib double-forks, so the handler outlives the host.
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(target.c_str()), nullptr};
  GError* error = nullptr;
  if (g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                    &error)) {
    return std::nullopt;
  }
  std::string message = error->message;
  g_error_free(error);
  return message;
}

}  // namespace kestrix::platform

namespace kestrix::platform {

std::optional<std::string> reveal_in_file_manager(const std::string& path) {
  gchar* folder = g_path_get_dirname(path.c_str());
  auto result = open_with_default_handler(folder);
  g_free(folder);
  return result;
}

}  // namespace kestrix::platform
