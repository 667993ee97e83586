// What every part of the server shares: its settings and its database.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "evaluation_threads.hpp"
#include "http/server_limits.hpp"
#include "storage/database.hpp"
#include "storage/group_commit.hpp"
#include "storage/private_files.hpp"

namespace kestrix::server {

struct ServerConfig {
  std::filesystem::path data_dir;
  std::filesystem::path ui_dir;     // the built UI served at "/" (may be empty)
  std::string public_origin;        // "http://127.0.0.1:18080", for absolute media addresses
  std::set<std::string> own_hosts;  // "127.0.0.1:18080", …: Host values naming this server
  bool dev_sms = false;             // expose sent SMS codes on a loopback-only endpoint
  std::chrono::hours token_lifetime = std::chrono::hours(24 * 30);
  std::chrono::milliseconds database_busy_wait = storage::kDefaultBusyWait;
  http::ServerLimits limits;
  // The speech-evaluation service's applications: app id → secret that signs token requests.
  std::map<std::string, std::string> speech_apps;
  // Adds the evaluator's own milliseconds to each speech result ("evaluationMs"), so a benchmark
  // can weigh what the socket and the stored recording add against it in the same process.
  bool report_evaluation_time = false;
  // The cloud storage's accounts (access key → secret key that signs upload tokens) and the buckets
  // that upload tokens may name.
  std::map<std::string, std::string> cloud_accounts;
  std::set<std::string> cloud_buckets;
};

struct ServerContext {
  explicit ServerContext(ServerConfig settings)
      : config(std::move(settings)),
        db(private_data_dir(config) / "kestrix.db", config.database_busy_wait) {}

  ServerConfig config;
  storage::Database db;
  // Answer submissions commit in groups (declared after `db`, which it writes to).
  storage::GroupCommit writes{db};
  // Speech evaluation, on threads of its own. At most half the API workers may wait for it, so
  // that the others keep answering everyone else.
  EvaluationThreads evaluations{EvaluationThreads::default_threads(),
                                std::max<std::size_t>(1, config.limits.worker_threads / 2)};

  std::filesystem::path media_dir() const { return config.data_dir / "media"; }

 private:
  static const std::filesystem::path& private_data_dir(const ServerConfig& config) {
    storage::make_private_directory(config.data_dir);
    return config.data_dir;
  }
};

}  // namespace kestrix::server
