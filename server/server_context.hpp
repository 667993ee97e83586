// What every part of the server shares: its settings and its database.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "storage/database.hpp"

namespace kestrix::server {

struct ServerConfig {
  std::filesystem::path data_dir;
  std::filesystem::path ui_dir;        // the built UI served at "/" (may be empty)
  std::string public_origin;           // "http://127.0.0.1:18080", for absolute media addresses
  bool dev_sms = false;                // expose sent SMS codes on a loopback-only endpoint
  std::chrono::hours token_lifetime = std::chrono::hours(24 * 30);
};

struct ServerContext {
  explicit ServerContext(ServerConfig settings)
      : config(std::move(settings)), db(config.data_dir / "kestrix.db") {}

  ServerConfig config;
  storage::Database db;

  std::filesystem::path media_dir() const { return config.data_dir / "media"; }
};

}  // namespace kestrix::server
