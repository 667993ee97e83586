// Files below a folder, with byte ranges so audio and video can seek.
#pragma once

#include <filesystem>
#include <string>

#include "http/http_types.hpp"

namespace kestrix::server::http {

// Serves `relative` below `root`. Paths that climb out of `root` are refused with 404; with
// `history_fallback` an unknown path is answered with root/index.html (client-side routes).
Response serve_static(const std::filesystem::path& root, const std::string& relative,
                      const Request& request, bool history_fallback = false);

std::string content_type_for(const std::filesystem::path& file);

}  // namespace kestrix::server::http
