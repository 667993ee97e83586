// Maps a method and a path to a handler; prefix routes serve trees such as /media/.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "http/http_types.hpp"

namespace kestrix::server::http {

using Handler = std::function<Response(const Request&)>;

class Router {
 public:
  void add(const std::string& method, const std::string& path, Handler handler);
  // Any method in `methods` whose path starts with `prefix`; longer prefixes win.
  void add_prefix(std::vector<std::string> methods, const std::string& prefix, Handler handler);

  // The handler's answer; 404 for unknown paths, 405 for a known path with another method.
  Response route(const Request& request) const;

 private:
  std::map<std::pair<std::string, std::string>, Handler> exact_;
  std::map<std::string, std::vector<std::string>> methods_by_path_;
  struct PrefixRoute {
    std::vector<std::string> methods;
    std::string prefix;
    Handler handler;
  };
  std::vector<PrefixRoute> prefixes_;
};

}  // namespace kestrix::server::http
