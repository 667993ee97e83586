// Registers API endpoints below "/pcapi" and wraps their answers in the response envelope.
#pragma once

#include <functional>
#include <string>

#include "api/api_call.hpp"
#include "http/router.hpp"

namespace kestrix::server::api {

inline constexpr const char* kApiPrefix = "/pcapi";

using EndpointBody = std::function<ApiReply(ApiCall&)>;

class ApiRoutes {
 public:
  ApiRoutes(http::Router& router, ServerContext& context) : router_(router), context_(context) {}

  // `path` is relative to the API base ("/personal/index"); it is served at
  // "/pcapi/personal/index".
  void post(const std::string& path, EndpointBody body);
  void get(const std::string& path, EndpointBody body);
  // A hot read answered on the I/O thread that received it, without the hop to the workers: only
  // for bodies that neither write nor wait (a login check and answers kept in memory; SQLite's
  // readers never wait for its writer).
  void post_quick_read(const std::string& path, EndpointBody body);

  ServerContext& context() { return context_; }
  // For the few endpoints outside "/pcapi" that answer without the envelope (the updater's).
  http::Router& router() { return router_; }

 private:
  void add(const std::string& method, const std::string& path, EndpointBody body,
           http::Dispatch dispatch = http::Dispatch::worker_pool);

  http::Router& router_;
  ServerContext& context_;
};

// {"code":…,"msg":…,"data":…} as an HTTP 200 answer.
http::Response envelope(int code, const std::string& message, const json& data = nullptr);

}  // namespace kestrix::server::api
