/*
 * Maps plugin command names to optional argument checks and builds the table of plugin operations
 * the UI may call. A command is allowed only when it is in the map and its scope, if it has one,
 * accepts the arguments. In ui_permissions, open_url is the one entry that has a scope.
 */
#include "shell/permissions.hpp"

#include "text/text.hpp"

namespace kestrix::shell {

bool is_plugin_command(std::string_view name) { return name.starts_with(kPluginPrefix); }

void PermissionTable::allow(std::string command, Scope scope) {
  // Allowing a command again replaces its earlier scope.
  allowed_[std::move(command)] = std::move(scope);
}

bool PermissionTable::allows(const std::string& command, const Args& args) const {
  auto it = allowed_.find(command);
  if (it == allowed_.end()) return false;
  // An empty scope means the arguments are not checked.
  return !it->second || it->second(args);
}

std::string not_allowed_error(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace kestrix::shell

namespace kestrix::shell {

bool is_openable_url(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = text::ascii_lower(url.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

PermissionTable ui_permissions() {
  PermissionTable table;
  table.allow("plugin:window|is_fullscreen");
  table.allow("plugin:window|set_fullscreen");
  table.allow("plugin:opener|open_url",
              [](const Args& args) { return is_openable_url(args.text("url")); });
  table.allow("plugin:opener|reveal_item_in_dir");
  table.allow("plugin:process|exit");
  table.allow("plugin:process|restart");
  for (const char* operation : {"check", "download", "install", "download_and_install"}) {
    table.allow(std::string("plugin:updater|") + operation);
  }
  return table;
}

}  // namespace kestrix::shell
