/*
 * Applies the allowed-origin set. `preflight` answers OPTIONS, `refuses` blocks state-changing
 * requests from other origins, and `decorate` adds the allow headers. `preflight` calls `decorate`
 * last, so its 204 also names the origin.
 */
#include "http/cors.hpp"

namespace kestrix::server::http {
namespace {

// This list must name every header the pages send, because browsers fail a request whose preflight
// asked for a header missing here.
constexpr const char* kAllowedHeaders =
    "Content-Type, Authorization, token, dealer-unique, platform, source, request-time, "
    "X-Platform, X-User-Id, Range";

}  // namespace

Response CorsPolicy::preflight(const Request& request) const {
  const std::string* origin = request.header("origin");
  if (origin == nullptr || !allows(*origin)) return text_response(403, "origin not allowed");
  Response response = text_response(204, "");
  response.headers["Access-Control-Allow-Methods"] = "GET, POST, PUT, PATCH, DELETE, OPTIONS";
  response.headers["Access-Control-Allow-Headers"] = kAllowedHeaders;
  response.headers["Access-Control-Max-Age"] = "600";
  decorate(request, response);
  return response;
}

bool CorsPolicy::refuses(const Request& request) const {
  if (request.method == "GET" || request.method == "HEAD" || request.method == "OPTIONS")
    return false;
  const std::string* origin = request.header("origin");
  return origin != nullptr && !allows(*origin);
}

void CorsPolicy::decorate(const Request& request, Response& response) const {
  const std::string* origin = request.header("origin");
  if (origin == nullptr || !allows(*origin)) return;
  response.headers["Access-Control-Allow-Origin"] = *origin;
  response.headers["Access-Control-Expose-Headers"] = "Content-Range, Accept-Ranges, Content-Length";
  // Vary: Origin stops a cache from serving one origin's allow header to another origin.
  response.headers["Vary"] = "Origin";
}

}  // namespace kestrix::server::http
