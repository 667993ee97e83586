/*
 * Routes a request by looking first for an exact method and path, then for the longest registered
 * prefix that lists the method, and keeps per-path body limits and WebSocket openers beside the
 * routes. find() is shared by route() and dispatch_for(), so the server can learn where a request
 * will run before running it, and both answers agree. methods_by_path_ records each method added
 * for an exact path. That record turns an unmatched method into a 405 and keeps prefix routes away
 * from such paths.
 */
#include "http/router.hpp"

#include <algorithm>

namespace kestrix::server::http {

Response json_response(int status, std::string body) {
  Response response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

Response text_response(int status, std::string body) {
  Response response;
  response.status = status;
  response.content_type = "text/plain; charset=utf-8";
  response.body = std::move(body);
  return response;
}

void Router::add(const std::string& method, const std::string& path, Handler handler,
                 Dispatch dispatch) {
  // Adding the same method and path again replaces the handler, while the method is pushed once
  // more; methods_by_path_ is only tested for presence, so repeats change no answer.
  exact_[{method, path}] = {std::move(handler), dispatch};
  methods_by_path_[path].push_back(method);
}

void Router::add_prefix(std::vector<std::string> methods, const std::string& prefix,
                        Handler handler, Dispatch dispatch) {
  prefixes_.push_back({std::move(methods), prefix, {std::move(handler), dispatch}});
  // Re-sorted on each add so that find() meets longer prefixes first: "/media/audio/" is tried
  // before "/media/".
  std::sort(prefixes_.begin(), prefixes_.end(),
            [](const auto& a, const auto& b) { return a.prefix.size() > b.prefix.size(); });
}

const Router::Route* Router::find(const Request& request) const {
  if (auto it = exact_.find({request.method, request.path}); it != exact_.end()) return &it->second;
  // A path with any exact route never falls through to prefixes, so a POST to a GET-only exact
  // path stops here and route() answers 405.
  if (methods_by_path_.contains(request.path)) return nullptr;
  for (const auto& prefix : prefixes_) {
    if (request.path.starts_with(prefix.prefix) &&
        std::find(prefix.methods.begin(), prefix.methods.end(), request.method) !=
            prefix.methods.end()) {
      return &prefix.route;
    }
  }
  return nullptr;
}

Response Router::route(const Request& request) const {
  if (const Route* route = find(request)) return route->handler(request);
  if (methods_by_path_.contains(request.path)) return text_response(405, "method not allowed");
  return text_response(404, "not found");
}

void Router::add_websocket(const std::string& prefix, WebSocketOpener opener) {
  websockets_.emplace_back(prefix, std::move(opener));
}

const WebSocketOpener* Router::websocket_for(const std::string& path) const {
  for (const auto& [prefix, opener] : websockets_) {
    // The first registered prefix wins here; these are not sorted by length.
    if (path.starts_with(prefix)) return &opener;
  }
  return nullptr;
}

void Router::set_body_limit(const std::string& path, BodyLimit limit) {
  body_limits_[path] = std::move(limit);
}

const BodyLimit* Router::body_limit_for(const std::string& path) const {
  auto it = body_limits_.find(path);
  return it == body_limits_.end() ? nullptr : &it->second;
}

Dispatch Router::dispatch_for(const Request& request) const {
  const Route* route = find(request);
  // A request with no route is refused with a 404 or 405, which touches no storage and so is
  // answered on the I/O thread.
  return route != nullptr ? route->dispatch : Dispatch::io_thread;
}

}  // namespace kestrix::server::http
