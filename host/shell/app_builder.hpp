// Assembly of the application: plug-ins, hooks and the built-in context, handed to the shell.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "shell/app_config.hpp"
#include "shell/command_table.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/plugins/plugin.hpp"

namespace kestrix::shell {

// Built once at start-up and moved into the application.
struct BuiltinContext {
  AppConfig config;
  std::span<const EmbeddedAsset> assets;
};

enum class WindowEvent { close_requested, destroyed };

class AppWindow {
 public:
  virtual ~AppWindow() = default;
  virtual void on_event(std::function<void(WindowEvent)> handler) = 0;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual const AppConfig& config() const = 0;
  virtual AppWindow* window(std::string_view label) = 0;
};

struct RunOptions {
  bool automation = false;            // let WebKitWebDriver drive the main window
  bool mock_capture_devices = false;  // synthetic microphone and camera for tests
  std::vector<std::string> argv;      // for restarts
};

using SetupHook = std::function<void(AppHandle&)>;

class AppBuilder {
 public:
  AppBuilder& plugin(Plugin plugin);
  AppBuilder& setup(SetupHook hook);
  AppBuilder& invoke_handler(CommandTable commands);

  // Builds the window and web view and runs the event loop; answers the process's exit status.
  int run(BuiltinContext context, const RunOptions& options);

 private:
  std::vector<Plugin> plugins_;
  SetupHook setup_;
  CommandTable commands_;
};

// Builds the context on a thread with an 8 MiB stack and joins it at once.
BuiltinContext build_context_on_thread(std::function<BuiltinContext()> build);

}  // namespace kestrix::shell
