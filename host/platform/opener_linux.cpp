/*
 * Opens targets with xdg-open, started through GLib, and answers GLib's error message on failure.
 * Revealing an item opens its parent folder, found with g_path_get_dirname.
 */
#include <glib.h>

#include "platform/opener.hpp"
#include "text/glib_memory.hpp"

namespace kestrix::platform {

std::optional<std::string> open_with_default_handler(const std::string& target) {
  // Without DO_NOT_REAP_CHILD GLib double-forks, so the handler outlives the host.
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(target.c_str()), nullptr};
  GError* raw_error = nullptr;
  if (g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                    &raw_error)) {
    return std::nullopt;
  }
  const text::GlibError error(raw_error);
  // The message is copied into the result while the wrapper still holds the error.
  return std::string(error->message);
}

}  // namespace kestrix::platform

namespace kestrix::platform {

std::optional<std::string> reveal_in_file_manager(const std::string& path) {
  return open_with_default_handler(text::take_glib_string(g_path_get_dirname(path.c_str())));
}

}  // namespace kestrix::platform
