// The listening socket and its connections; hands each request to the router.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "http/cors.hpp"
#include "http/router.hpp"

namespace kestrix::server::http {

struct ServerLimits {
  std::size_t json_body_bytes = 1 << 20;       // 1 MiB
  std::size_t upload_body_bytes = 10 << 20;    // 10 MiB, multipart uploads
};

class HttpServer {
 public:
  HttpServer(const Router& router, const CorsPolicy& cors, ServerLimits limits = {});
  ~HttpServer();

  // Binds 127.0.0.1:port (0 picks a free port) and answers the bound port.
  std::uint16_t listen(const std::string& address, std::uint16_t port);
  // Serves on `threads` threads until stop(); returns when all have finished.
  void run(unsigned threads);
  // Stops accepting and ends the run loop; requests in progress finish first.
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrix::server::http
