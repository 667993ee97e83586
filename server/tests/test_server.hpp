// A real kestrix-server on a free loopback port with a throw-away data folder, and a small client.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "server_app.hpp"

namespace kestrix::server::testing {

using nlohmann::json;

struct HttpResult {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  json envelope() const { return json::parse(body); }
};

struct TestServerOptions {
  bool dev_sms = true;
  std::function<void(api::ApiRoutes&)> endpoints;
  std::filesystem::path ui_dir;
  http::ServerLimits limits;
  std::chrono::milliseconds database_busy_wait = storage::kDefaultBusyWait;
  // Further settings before the server starts (speech applications, say).
  std::function<void(ServerConfig&)> configure;
  // Fills the fresh data folder before the server opens it (an older server's data, say).
  std::function<void(const std::filesystem::path&)> prepare_data;
};

class TestServer {
 public:
  explicit TestServer(TestServerOptions options = {});
  ~TestServer();

  std::uint16_t port() const { return port_; }
  ServerContext& context() { return app_->context(); }
  const std::filesystem::path& data_dir() const { return data_dir_; }

  HttpResult request(const std::string& method, const std::string& target, const std::string& body = "",
                     const std::map<std::string, std::string>& headers = {}) const;
  // POST to "/pcapi" + path with a JSON body; answers the envelope.
  json post(const std::string& path, const json& body = json::object(), const std::string& token = "") const;
  // GET "/pcapi" + path with the query; answers the envelope.
  json get(const std::string& path, const std::map<std::string, std::string>& query = {},
           const std::string& token = "") const;

 private:
  std::filesystem::path data_dir_;
  std::unique_ptr<ServerApp> app_;
  std::uint16_t port_ = 0;
  std::thread runner_;
};

std::string url_encode(const std::string& text);

}  // namespace kestrix::server::testing
