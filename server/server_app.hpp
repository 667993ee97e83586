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
  // `register_endpoints` adds the API's endpoints (the program passes every area, tests pass
  // what they exercise); `extra_origins` are further page origins allowed to call the server.
  ServerApp(ServerConfig config, const std::function<void(api::ApiRoutes&)>& register_endpoints,
            std::vector<std::string> extra_origins = {});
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
