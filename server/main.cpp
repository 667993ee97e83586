// kestrix-server: the local stand-in for the remote API server, speech service and cloud storage.
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "api/accounts/learners.hpp"
#include "api/areas.hpp"
#include "api/cloud_storage/object_keys.hpp"
#include "api/content/seed_data.hpp"
#include "server_app.hpp"
#include "storage/core_schema.hpp"

namespace {

// Printed with every usage error and for --help.
constexpr const char* kUsage =
    "usage: kestrix-server [--port N] [--address A] [--data DIR] [--ui DIR] [--dev-sms]\n"
    "                      [--cors-origin ORIGIN]... [--token-days N] [--threads N]\n"
    "                      [--workers N] [--max-connections N] [--speech-app APP_ID:SECRET]...\n"
    "                      [--cloud-account ACCESS_KEY:SECRET_KEY]... [--cloud-bucket NAME]...\n"
    "                      [--report-evaluation-time]\n"
    "       kestrix-server --reset-demo-password [--data DIR]\n";

std::filesystem::path default_data_dir() {
  // Only an absolute XDG_DATA_HOME is used; a relative or empty one falls back to HOME, and
  // without HOME to the current folder: HOME=/home/a gives /home/a/.local/share/kestrix-server.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
    return std::filesystem::path(data) / "kestrix-server";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : ".") / ".local/share/kestrix-server";
}

[[noreturn]] void usage_error(std::string_view message) {
  std::cerr << "kestrix-server: " << message << "\n" << kUsage;
  // Exit code 2 sets usage errors apart from failures while starting or running, which return 1.
  std::exit(2);
}

// "ID:SECRET" → its two halves, both non-empty.
std::pair<std::string, std::string> id_and_secret(const std::string& pair, std::string_view flag) {
  const auto colon = pair.find(':');
  // Splits at the first colon, so the secret may hold colons: "a:b:c" gives "a" and "b:c", while
  // ":x", "x:" and "x" are refused.
  if (colon == std::string::npos || colon == 0 || colon + 1 == pair.size()) {
    usage_error(std::string(flag) + " needs ID:SECRET");
  }
  return {pair.substr(0, colon), pair.substr(colon + 1)};
}

// Without --speech-app the development application of the seed is accepted, the one the UI's
// development build signs with.
void add_development_speech_app(kestrix::server::ServerConfig& config) {
  const auto file = kestrix::server::api::content::seed_directory() / "speech_app.json";
  std::ifstream in(file);
  // Parsing with exceptions off gives a discarded value for a missing or malformed file instead of
  // throwing; the is_object checks turn every such case into the one runtime_error below.
  const auto pair = nlohmann::json::parse(in, nullptr, false);
  const auto app_id = pair.is_object() ? pair.find("appId") : pair.end();
  const auto secret = pair.is_object() ? pair.find("appSecret") : pair.end();
  if (app_id == pair.end() || secret == pair.end() || !app_id->is_string() || !secret->is_string()) {
    throw std::runtime_error("cannot read the development speech application from " + file.string());
  }
  config.speech_apps[app_id->get<std::string>()] = secret->get<std::string>();
  // Prints the application id and the file it came from, not the secret.
  std::cout << "评测服务开发应用 appId " << app_id->get<std::string>() << "（" << file.string() << "）"
            << std::endl;
}

void add_cloud_bucket(kestrix::server::ServerConfig& config, const std::string& name) {
  if (!kestrix::server::api::cloud_storage::is_bucket_name(name)) {
    usage_error("--cloud-bucket needs 1 to 63 letters, digits, '-' or '_'");
  }
  // The buckets form a set, so a name given twice is kept once.
  config.cloud_buckets.insert(name);
}

// Without --cloud-account or --cloud-bucket the development account and bucket of the seed are
// accepted, the ones the development configuration of the host and the UI upload with.
void add_development_cloud_storage(kestrix::server::ServerConfig& config) {
  const auto file = kestrix::server::api::content::seed_directory() / "cloud_account.json";
  std::ifstream in(file);
  const auto account = nlohmann::json::parse(in, nullptr, false);
  const auto text = [&account](const char* name) {
    const auto member = account.is_object() ? account.find(name) : account.end();
    // A missing or non-string member reads as empty, which the check below refuses.
    return member != account.end() && member->is_string() ? member->get<std::string>() : "";
  };
  const std::string access_key = text("accessKey");
  const std::string secret_key = text("secretKey");
  const std::string bucket = text("bucket");
  if (access_key.empty() || secret_key.empty() ||
      !kestrix::server::api::cloud_storage::is_bucket_name(bucket)) {
    throw std::runtime_error("cannot read the development cloud account from " + file.string());
  }
  // The secret key is never printed.
  if (config.cloud_accounts.empty()) {
    config.cloud_accounts[access_key] = secret_key;
    std::cout << "云存储开发账号 AccessKey " << access_key << "（" << file.string() << "）"
              << std::endl;
  }
  if (config.cloud_buckets.empty()) {
    config.cloud_buckets.insert(bucket);
    std::cout << "云存储开发空间 " << bucket << "（" << file.string() << "）" << std::endl;
  }
}

}  // namespace

int main(int argc, char** argv) {
  kestrix::server::ServerConfig config;
  config.data_dir = default_data_dir();
  std::string address = "127.0.0.1";
  unsigned long port = 18080;
  // hardware_concurrency may answer 0 when unknown; at least two threads are used.
  unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  std::vector<std::string> origins;
  bool reset_demo_password = false;

  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    // value() moves i past the argument it takes, so the loop does not read it again as a flag; a
    // flag at the end of the line is a usage error.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage_error(std::string(argument) + " needs a value");
      return argv[++i];
    };
    try {
      // "--port 70000" parses here and is refused by the range check after the loop.
      if (argument == "--port") port = std::stoul(value());
      else if (argument == "--address") address = value();
      else if (argument == "--data") config.data_dir = value();
      else if (argument == "--ui") config.ui_dir = value();
      else if (argument == "--dev-sms") config.dev_sms = true;
      else if (argument == "--reset-demo-password")
        reset_demo_password = true;
      else if (argument == "--cors-origin") origins.push_back(value());
      else if (argument == "--token-days") config.token_lifetime = std::chrono::hours(24 * std::stoul(value()));
      else if (argument == "--threads") threads = static_cast<unsigned>(std::stoul(value()));
      else if (argument == "--workers")
        config.limits.worker_threads = static_cast<unsigned>(std::stoul(value()));
      else if (argument == "--max-connections")
        config.limits.max_connections = std::stoul(value());
      else if (argument == "--speech-app") config.speech_apps.insert(id_and_secret(value(), argument));
      else if (argument == "--cloud-account")
        config.cloud_accounts.insert(id_and_secret(value(), argument));
      else if (argument == "--cloud-bucket")
        add_cloud_bucket(config, value());
      else if (argument == "--report-evaluation-time")
        config.report_evaluation_time = true;
      else if (argument == "--help") {
        std::cout << kUsage;
        return 0;
      } else {
        usage_error("unknown option " + std::string(argument));
      }
    } catch (const std::logic_error&) {
      usage_error("bad value for " + std::string(argument));
    }
  }
  // Checked after the whole line is read, so the order of the flags does not matter; zero counts
  // are refused like a port beyond 65535.
  if (port > 65535 || threads == 0 || config.limits.worker_threads == 0 ||
      config.limits.max_connections == 0) {
    usage_error("port, thread or connection count out of range");
  }

  // Runs after parsing, so --data and other flags still apply; no server is started, and the core
  // schema is migrated first so its tables exist even in a new data folder.
  if (reset_demo_password) {
    try {
      kestrix::server::ServerContext context(config);
      auto db = context.db.lease();
      kestrix::server::storage::migrate_core_schema(*db);
      const std::string password = kestrix::server::api::accounts::reset_demo_password(*db);
      std::cout << "演示账号 " << kestrix::server::api::accounts::kDemoMobile << " 新密码 "
                << password << "（数据目录 " << config.data_dir.string() << "）" << std::endl;
      return 0;
    } catch (const std::exception& error) {
      std::cerr << "kestrix-server: " << error.what() << std::endl;
      return 1;
    }
  }

  // Signals are taken by one thread so that a stop is an orderly one.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Blocked before any other thread starts, so each thread created later inherits the mask and
  // SIGINT or SIGTERM stays pending until the waiter's sigwait takes it.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    // Development credentials are added only after parsing, so any account, application or bucket
    // given by flags comes first.
    if (config.speech_apps.empty()) add_development_speech_app(config);
    if (config.cloud_accounts.empty() || config.cloud_buckets.empty()) {
      add_development_cloud_storage(config);
    }
    kestrix::server::ServerApp app(config, kestrix::server::api::register_areas, origins);
    // With port 0 a free port is chosen, and bound is the one actually bound, so the printed
    // address is the one to use.
    const auto bound = app.listen(address, static_cast<std::uint16_t>(port));
    std::cout << "kestrix-server listening on http://" << address << ":" << bound << " (data "
              << config.data_dir.string() << ")" << std::endl;
    // The signal set is copied into the waiter and app is taken by reference; app.stop() makes
    // run() return on the main thread.
    std::thread waiter([&app, signals] {
      int received = 0;
      sigwait(&signals, &received);
      app.stop();
    });
    waiter.detach();
    app.run(threads);
    // Reached only once every serving thread has finished.
    std::cout << "kestrix-server stopped" << std::endl;
  } catch (const std::exception& error) {
    std::cerr << "kestrix-server: " << error.what() << std::endl;
    return 1;
  }
  return 0;
}
