/*
 * Implements the shared fixtures: a window-less shell that starts from the built-in config, a
 * harness that sends host commands through the dispatcher and turns each callback answer into a
 * future, and file and log helpers. Harness members are built in declaration order, so HOME is
 * redirected first and the pool exists before the dispatcher takes it.
 */
#include "test_support.hpp"

#include <regex>
#include <sstream>

#include "logs/log_writer.hpp"
#include "shell/host_commands.hpp"

namespace kestrix::testing {

FakeShell::FakeShell() : config_(shell::builtin_config()) {}

HostCommandHarness::HostCommandHarness()
    : pool(shell::PoolLimits{}), dispatcher(table, permissions, shell, pool) {
  // A developer's proxy settings must not send loopback requests elsewhere.
  setenv("NO_PROXY", "*", 1);
  shell::add_host_commands(table);
  // Commands that ask the fake shell for its stop token get the pool's token.
  shell.stop = pool.stop_token();
}

std::future<shell::Outcome> HostCommandHarness::start(const std::string& command,
                                                      const nlohmann::json& args) {
  // Shared ownership keeps the promise alive until the callback runs, even after start has
  // returned.
  auto answer = std::make_shared<std::promise<shell::Outcome>>();
  auto future = answer->get_future();
  dispatcher.dispatch({command, args.dump(), shell::BodyKind::json},
                      [answer](shell::Outcome outcome) { answer->set_value(std::move(outcome)); });
  return future;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const std::string& contents) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

std::string today_log() { return read_file(logs::log_file_path()); }

std::vector<std::string> module_log(std::string_view module) {
  static const std::regex duration(R"(\b\d+ms\b)");
  const std::string tag = " [" + std::string(module) + "] ";
  std::vector<std::string> lines;
  std::istringstream in(today_log());
  for (std::string line; std::getline(in, line);) {
    if (line.find(tag) == std::string::npos) continue;
    // Drops everything before the first " [" and rewrites durations, so "<time> [INFO] [http] took
    // 12ms" becomes "[INFO] [http] took Nms".
    lines.push_back(std::regex_replace(line.substr(line.find(" [") + 1), duration, "Nms"));
  }
  return lines;
}

}  // namespace kestrix::testing
