/*
 * Builds the opener, process and window plugins. Each is a list of sync commands named
 * "plugin:NAME|operation" plus a script that defines the page-side object, which calls them
 * through window.__KESTRIX_INTERNALS__.invoke. The argument names each script sends, such as url,
 * path, code and value, are the names the C++ lambdas read.
 */
#include "shell/command_failure.hpp"
#include "shell/plugins/plugin.hpp"
#include "platform/opener.hpp"

namespace kestrix::shell {

// For example, ("window", "set_fullscreen") gives "plugin:window|set_fullscreen", the form the
// permission table lists.
std::string plugin_command(std::string_view plugin, std::string_view operation) {
  return std::string(kPluginPrefix) + std::string(plugin) + "|" + std::string(operation);
}

Plugin opener_plugin() {
  // Turns a platform helper's optional failure text into a CommandFailure, or into a null result
  // when there is none.
  auto fail_on_error = [](std::optional<std::string> failure) {
    if (failure) throw CommandFailure(*failure);
    return nlohmann::ordered_json(nullptr);
  };
  return {"opener",
          {{plugin_command("opener", "open_url"), Mode::sync,
            [fail_on_error](Args& args, ShellControl&) {
              return fail_on_error(platform::open_with_default_handler(args.text("url")));
            }},
           {plugin_command("opener", "reveal_item_in_dir"), Mode::sync,
            [fail_on_error](Args& args, ShellControl&) {
              return fail_on_error(platform::reveal_in_file_manager(args.text("path")));
            }}},
          R"js(window.__KESTRIX__.opener = {
  openUrl: (url) => window.__KESTRIX_INTERNALS__.invoke('plugin:opener|open_url', { url }),
  revealItemInDir: (path) =>
    window.__KESTRIX_INTERNALS__.invoke('plugin:opener|reveal_item_in_dir', { path }),
};)js"};
}

Plugin process_plugin() {
  return {"process",
          {{plugin_command("process", "exit"), Mode::sync,
            [](Args& args, ShellControl& shell) {
              // A missing code exits with 0, the same default the page script uses.
              shell.exit(args.optional_i32("code").value_or(0));
              return nlohmann::ordered_json(nullptr);
            }},
           {plugin_command("process", "restart"), Mode::sync,
            [](Args&, ShellControl& shell) {
              // On the page this operation is named relaunch, while the command is named restart.
              shell.restart();
              return nlohmann::ordered_json(nullptr);
            }}},
          R"js(window.__KESTRIX__.process = {
  exit: (code = 0) => window.__KESTRIX_INTERNALS__.invoke('plugin:process|exit', { code }),
  relaunch: () => window.__KESTRIX_INTERNALS__.invoke('plugin:process|restart', {}),
};)js"};
}

// updater_plugin() lives in updater_plugin.cpp.

Plugin window_plugin() {
  return {"window",
          {{plugin_command("window", "is_fullscreen"), Mode::sync,
            [](Args&, ShellControl& shell) { return nlohmann::ordered_json(shell.is_fullscreen()); }},
           {plugin_command("window", "set_fullscreen"), Mode::sync,
            [](Args& args, ShellControl& shell) {
              // The flag is read as the boolean value argument that setFullscreen sends.
              shell.set_fullscreen(args.boolean("value"));
              return nlohmann::ordered_json(nullptr);
            }}},
          R"js(window.__KESTRIX__.window = {
  isFullscreen: () => window.__KESTRIX_INTERNALS__.invoke('plugin:window|is_fullscreen', {}),
  setFullscreen: (value) =>
    window.__KESTRIX_INTERNALS__.invoke('plugin:window|set_fullscreen', { value }),
};)js"};
}

}  // namespace kestrix::shell
