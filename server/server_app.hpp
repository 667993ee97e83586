// The whole server: database, API areas, media, the browser UI, CORS and the listener.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/api_routes.hpp"
#include "server_context.hpp"

namespace kestrix::server {

class ServerApp {
 public:
  // `extra_origins` are further page origins allowed to call the server (development servers);
  // `extra_endpoints` registers more endpoints beside the areas (tests use it).
  ServerApp(ServerConfig config, std::vector<std::string> extra_origins = {},
            std::function<void(api::ApiRoutes&)> extra_endpoints = {});
  ~ServerApp();

  // Binds and answers the port; the server's own origins join the allowed ones.
  std::uint16_t listen(const std::string& address, std::uint16_t port);
  void run(unsigned threads);
  void stop();

  ServerContext& context();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace kestrix::server
