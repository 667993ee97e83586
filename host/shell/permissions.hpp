// Which of the shell's plug-in operations the page may use. Host commands are not listed: the
// page may call every one of them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shell/command_args.hpp"

namespace kestrix::shell {

inline constexpr std::string_view kPluginPrefix = "plugin:";

bool is_plugin_command(std::string_view name);

class PermissionTable {
 public:
  // A scope narrows an allowed operation to some of its arguments (the opener's URL schemes).
  using Scope = std::function<bool(const Args&)>;

  void allow(std::string command, Scope scope = {});
  bool allows(const std::string& command, const Args& args) const;

 private:
  std::map<std::string, Scope, std::less<>> allowed_;
};

std::string not_allowed_error(std::string_view command);

}  // namespace kestrix::shell

namespace kestrix::shell {

// The operations the UI uses: full screen, the opener for web, mail and phone addresses and for
// revealing a file, process exit and restart, and the self-updater.
PermissionTable ui_permissions();

// Whether the opener may hand `url` to the system: http, https, mailto and tel only.
bool is_openable_url(std::string_view url);

}  // namespace kestrix::shell
