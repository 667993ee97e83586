// The one table of commands the page may invoke: host commands and the plug-ins' operations.
#pragma once

#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/app_config.hpp"
#include "shell/command_args.hpp"

namespace kestrix::shell {

// The application as commands see it: its configuration, its window, its page and its process.
class ShellControl {
 public:
  virtual ~ShellControl() = default;
  virtual const AppConfig& config() const = 0;
  virtual bool is_fullscreen() = 0;
  virtual void set_fullscreen(bool fullscreen) = 0;
  virtual void exit(int status) = 0;
  virtual void restart() = 0;
  // Requested when the application closes: long work (network transfers) gives up.
  virtual std::stop_token stop_token() const = 0;
  // Runs `script` in the page; callable from any thread (the script runs on the main loop).
  virtual void run_page_script(std::string script) = 0;
};

enum class Mode { sync, async };

using CommandBody = std::function<nlohmann::ordered_json(Args&, ShellControl&)>;

struct Command {
  std::string name;
  Mode mode = Mode::sync;
  CommandBody body;
};

class CommandTable {
 public:
  void add(Command command);
  const Command* find(std::string_view name) const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace kestrix::shell
