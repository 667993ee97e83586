// Maps a method and a path to a handler; prefix routes serve trees such as /media/.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/http_types.hpp"
#include "http/websocket.hpp"

namespace kestrix::server::http {

using Handler = std::function<Response(const Request&)>;

// Where a handler runs. Handlers that may wait (on SQLite, on password hashing) run on the worker
// pool so that the I/O threads stay free; quick ones that touch no storage (files, refusals)
// answer on the I/O thread.
enum class Dispatch { worker_pool, io_thread };

// A look at a request's Content-Type and the first bytes of its body (kPrecheckBytes, or all of a
// shorter body) before the rest is read: a refusal is answered at once, and the rest of the body
// is never held in memory.
using BodyPrecheck =
    std::function<std::optional<Response>(std::string_view content_type, std::string_view first)>;
inline constexpr std::size_t kPrecheckBytes = 16 * 1024;

// A body size allowed on one path in place of the server-wide ones, the answer beyond it, and
// optionally a look at its start before it is read in full.
struct BodyLimit {
  std::size_t bytes = 0;
  std::string too_large_body;  // JSON sent with the 413
  BodyPrecheck precheck;
};

class Router {
 public:
  void add(const std::string& method, const std::string& path, Handler handler,
           Dispatch dispatch = Dispatch::worker_pool);
  // Any method in `methods` whose path starts with `prefix`; longer prefixes win.
  void add_prefix(std::vector<std::string> methods, const std::string& prefix, Handler handler,
                  Dispatch dispatch = Dispatch::worker_pool);

  // The handler's answer; 404 for unknown paths, 405 for a known path with another method.
  Response route(const Request& request) const;
  // Where route() would run for this request.
  Dispatch dispatch_for(const Request& request) const;

  // Requests to exactly `path` may carry bodies up to `limit.bytes`, whatever their type.
  void set_body_limit(const std::string& path, BodyLimit limit);
  // The limit set for this path; nullptr when the server-wide ones apply.
  const BodyLimit* body_limit_for(const std::string& path) const;

  // WebSocket upgrades for paths that start with `prefix`.
  void add_websocket(const std::string& prefix, WebSocketOpener opener);
  // The opener for an upgrade request's path; nullptr when none is registered.
  const WebSocketOpener* websocket_for(const std::string& path) const;

 private:
  struct Route {
    Handler handler;
    Dispatch dispatch;
  };
  struct PrefixRoute {
    std::vector<std::string> methods;
    std::string prefix;
    Route route;
  };
  // The matching route; nullptr when the answer is a 404 or 405.
  const Route* find(const Request& request) const;

  std::map<std::pair<std::string, std::string>, Route> exact_;
  std::map<std::string, std::vector<std::string>> methods_by_path_;
  std::vector<PrefixRoute> prefixes_;
  std::vector<std::pair<std::string, WebSocketOpener>> websockets_;
  std::map<std::string, BodyLimit> body_limits_;
};

}  // namespace kestrix::server::http
