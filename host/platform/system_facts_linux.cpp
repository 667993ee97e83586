#include <glib.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <string_view>

#include "platform/linux_sources.hpp"
#include "platform/system_facts.hpp"
#include "text/glib_memory.hpp"

namespace kestrix::platform {
namespace {

std::optional<std::string> read_host_name() {
  std::array<char, HOST_NAME_MAX + 1> name{};
  if (gethostname(name.data(), name.size()) != 0 || name[0] == '\0') return std::nullopt;
  name.back() = '\0';
  return std::string(name.data());
}

}  // namespace

SystemFacts read_system_facts() {
  const std::filesystem::path root = "/";
  SystemFacts facts;
  const auto release = linux_sources::os_release(root);
  facts.os_name = release.name.empty() ? "Linux" : release.name;
  facts.os_version = release.version_id;
  facts.has_internal_battery = linux_sources::has_system_battery(root);
  facts.default_interface = linux_sources::default_route_interface(root);
  if (facts.default_interface) {
    facts.default_interface_is_wifi = linux_sources::is_wireless(root, *facts.default_interface);
  }
  facts.host_name = read_host_name();
  return facts;
}

std::vector<std::string> camera_names() { return linux_sources::camera_names("/"); }

namespace {

// The desktops' sound panels, then stand-alone mixers; the first one installed is started.
constexpr std::array<std::array<const char*, 2>, 4> kSoundSettings = {{
    {"gnome-control-center", "sound"},
    {"systemsettings", "kcm_pulseaudio"},
    {"pavucontrol", nullptr},
    {"pavucontrol-qt", nullptr},
}};

}  // namespace

void open_sound_settings() {
  for (const auto& [program, argument] : kSoundSettings) {
    const text::GlibChars path(g_find_program_in_path(program));
    if (!path) continue;
    gchar* argv[] = {path.get(), const_cast<gchar*>(argument), nullptr};
    // Started on its own, not waited for: a settings window stays open as long as the learner
    // wants it, and the command answers at once.
    GError* raw_error = nullptr;
    if (g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                      &raw_error)) {
      return;
    }
    const text::GlibError error(raw_error);
    std::fprintf(stderr, "打开声音设置失败: %s\n", error->message);
  }
}

}  // namespace kestrix::platform
