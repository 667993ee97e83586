// Shared fixtures: isolated folders (temp_dirs.hpp) and a shell without a window.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "shell/dispatcher.hpp"
#include "temp_dirs.hpp"

namespace kestrix::testing {

class FakeShell : public shell::ShellControl {
 public:
  FakeShell();
  const shell::AppConfig& config() const override { return config_; }
  // For tests that point a service address somewhere else.
  shell::AppConfig& mutable_config() { return config_; }
  bool is_fullscreen() override { return fullscreen_; }
  void set_fullscreen(bool value) override { fullscreen_ = value; }
  void exit(int status) override { exit_status = status; }
  void restart() override { ++restarts; }
  std::stop_token stop_token() const override { return stop; }
  void run_page_script(std::string script) override { page_scripts.push_back(std::move(script)); }

  int exit_status = -1;
  int restarts = 0;
  std::vector<std::string> page_scripts;
  std::stop_token stop;  // never requested unless a test hands in one

 private:
  shell::AppConfig config_;
  bool fullscreen_ = false;
};

// The host's own commands as the page reaches them: through the dispatcher, the asynchronous ones
// onto a worker pool, with HOME in a throw-away folder.
class HostCommandHarness {
 public:
  HostCommandHarness();

  // Dispatches without waiting; the future holds the one answer.
  std::future<shell::Outcome> start(const std::string& command, const nlohmann::json& args);
  shell::Outcome call(const std::string& command, const nlohmann::json& args) {
    return start(command, args).get();
  }

  TempHome home;
  FakeShell shell;
  shell::CommandTable table;
  shell::PermissionTable permissions = shell::ui_permissions();
  shell::WorkerPool pool;
  shell::Dispatcher dispatcher;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& contents);

// Today's log file contents, or "" when it does not exist.
std::string today_log();

// Today's lines of one module ("http"), without their time stamps and with durations written as
// "Nms", so that they compare exactly: "[INFO] [http] ← GET … status=200 Nms 4B".
std::vector<std::string> module_log(std::string_view module);

}  // namespace kestrix::testing
