#include "api/updates/updates_routes.hpp"

#include "api/updates/update_catalogue.hpp"
#include "http/static_files.hpp"

namespace kestrix::server::api {

namespace {

constexpr const char* kPackagesPrefix = "/api/version/packages/";

}  // namespace

void register_updates_routes(ApiRoutes& api) {
  ServerContext& context = api.context();
  api.router().add("GET", "/api/version/latest", [&context](const http::Request&) {
    // Package links use the same public origin as media addresses.
    auto manifest = updates::latest_manifest(context.config.data_dir / "updates", context.config.public_origin);
    // No signed package at all: "no update", which the updater reads from 204.
    if (!manifest) return http::Response{204, "text/plain; charset=utf-8", {}, ""};
    auto response = http::json_response(200, manifest->dump());
    response.headers["Cache-Control"] = "no-store";
    return response;
  });
  api.router().add_prefix({"GET"}, kPackagesPrefix, [&context](const http::Request& request) {
    return http::serve_static(context.config.data_dir / "updates",
                              request.path.substr(std::string(kPackagesPrefix).size()), request);
  });
}

}  // namespace kestrix::server::api
