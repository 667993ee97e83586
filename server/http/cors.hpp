// Cross-origin access for the configured page origins only (the desktop app and the browser UI).
#pragma once

#include <set>
#include <string>

#include "http/http_types.hpp"

namespace kestrix::server::http {

class CorsPolicy {
 public:
  explicit CorsPolicy(std::set<std::string> allowed_origins) : allowed_(std::move(allowed_origins)) {}

  bool allows(const std::string& origin) const { return allowed_.contains(origin); }

  // Answer to an OPTIONS preflight.
  Response preflight(const Request& request) const;
  // Adds the allow headers to an answer for an allowed origin.
  void decorate(const Request& request, Response& response) const;

 private:
  std::set<std::string> allowed_;
};

}  // namespace kestrix::server::http
