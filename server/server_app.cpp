#include "server_app.hpp"

#include <set>

#include "api/api_routes.hpp"
#include "http/http_server.hpp"
#include "http/static_files.hpp"
#include "storage/core_schema.hpp"

namespace kestrix::server {

struct ServerApp::Parts {
  explicit Parts(ServerConfig config) : context(std::move(config)), cors({}) {}

  ServerContext context;
  // Declared before the endpoints so that it goes after them: endpoints own work of their own (the
  // speech service's evaluations) that may still hold open connections, which must be let go
  // while their I/O context exists. The server has stopped by then; it no longer routes.
  std::unique_ptr<http::HttpServer> server;
  http::Router router;
  std::set<std::string> origins;
  http::CorsPolicy cors;
};

ServerApp::ServerApp(ServerConfig config,
                     const std::function<void(api::ApiRoutes&)>& register_endpoints,
                     std::vector<std::string> extra_origins)
    : parts_(std::make_unique<Parts>(std::move(config))) {
  std::filesystem::create_directories(parts_->context.media_dir());
  {
    auto db = parts_->context.db.lease();
    storage::migrate_core_schema(*db);
  }
  api::ApiRoutes api(parts_->router, parts_->context);
  if (register_endpoints) register_endpoints(api);

  auto& context = parts_->context;
  // Files never touch the database, so they answer on the I/O threads even while it is busy.
  parts_->router.add_prefix(
      {"GET"}, "/media/",
      [&context](const http::Request& request) {
        return http::serve_static(context.media_dir(), request.path.substr(7), request);
      },
      http::Dispatch::io_thread);
  parts_->router.add_prefix(
      {"GET"}, "/",
      [&context](const http::Request& request) {
        return http::serve_static(context.config.ui_dir, request.path.substr(1), request, true);
      },
      http::Dispatch::io_thread);

  parts_->origins = {"app://localhost"};
  parts_->origins.insert(extra_origins.begin(), extra_origins.end());
}

// Evaluations still running hold connections and the endpoints' services: they finish while both
// exist.
ServerApp::~ServerApp() { parts_->context.evaluations.join(); }

std::uint16_t ServerApp::listen(const std::string& address, std::uint16_t port) {
  auto& config = parts_->context.config;
  parts_->server = std::make_unique<http::HttpServer>(parts_->router, parts_->cors, config.limits);
  const std::uint16_t bound = parts_->server->listen(address, port);
  // A browser that opened the UI from this server calls it from the server's own origins.
  for (const std::string& host : {std::string("127.0.0.1"), std::string("localhost"), address}) {
    const std::string host_and_port = host + ":" + std::to_string(bound);
    config.own_hosts.insert(host_and_port);
    parts_->origins.insert("http://" + host_and_port);
  }
  parts_->cors = http::CorsPolicy(parts_->origins);
  if (config.public_origin.empty())
    config.public_origin = "http://127.0.0.1:" + std::to_string(bound);
  return bound;
}

void ServerApp::run(unsigned threads) { parts_->server->run(threads); }

void ServerApp::stop() { parts_->server->stop(); }

ServerContext& ServerApp::context() { return parts_->context; }

}  // namespace kestrix::server
