// The listening socket and its connections; hands each request to the router.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "http/cors.hpp"
#include "http/router.hpp"
#include "http/server_limits.hpp"

namespace kestrix::server::http {

class HttpServer {
 public:
  HttpServer(const Router& router, const CorsPolicy& cors, ServerLimits limits = {});
  ~HttpServer();

  // Binds 127.0.0.1:port (0 picks a free port) and answers the bound port.
  std::uint16_t listen(const std::string& address, std::uint16_t port);
  // Serves on `threads` threads until stop(); returns when all have finished.
  void run(unsigned threads);
  // Stops accepting and ends the run loop: idle connections close at once, requests read in full
  // are answered, and a request still arriving gets the limits' grace period.
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrix::server::http
