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

void Router::add(const std::string& method, const std::string& path, Handler handler) {
  exact_[{method, path}] = std::move(handler);
  methods_by_path_[path].push_back(method);
}

void Router::add_prefix(std::vector<std::string> methods, const std::string& prefix, Handler handler) {
  prefixes_.push_back({std::move(methods), prefix, std::move(handler)});
  std::sort(prefixes_.begin(), prefixes_.end(),
            [](const auto& a, const auto& b) { return a.prefix.size() > b.prefix.size(); });
}

Response Router::route(const Request& request) const {
  if (auto it = exact_.find({request.method, request.path}); it != exact_.end()) {
    return it->second(request);
  }
  if (methods_by_path_.contains(request.path)) return text_response(405, "method not allowed");
  for (const auto& route : prefixes_) {
    if (request.path.starts_with(route.prefix) &&
        std::find(route.methods.begin(), route.methods.end(), request.method) != route.methods.end()) {
      return route.handler(request);
    }
  }
  return text_response(404, "not found");
}

}  // namespace kestrix::server::http
