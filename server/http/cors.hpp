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

  // A request that may change state (anything but GET, HEAD and OPTIONS) sent by a page of
  // another origin: a cross-site form or text/plain POST needs no preflight, so it is refused
  // here. Requests without an Origin (the desktop host's own, tools) are not pages.
  bool refuses(const Request& request) const;

  // Answer to an OPTIONS preflight.
  Response preflight(const Request& request) const;
  // Adds the allow headers to an answer for an allowed origin.
  void decorate(const Request& request, Response& response) const;

 private:
  std::set<std::string> allowed_;
};

}  // namespace kestrix::server::http
