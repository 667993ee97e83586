// Files below a folder, with byte ranges so audio and video can seek.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "http/http_types.hpp"

namespace kestrix::server::http {

// Serves `relative` below `root`. Paths that climb out of `root` are refused with 404; with
// `history_fallback` an unknown path is answered with root/index.html (client-side routes).
Response serve_static(const std::filesystem::path& root, const std::string& relative,
                      const Request& request, bool history_fallback = false);

std::string content_type_for(const std::filesystem::path& file);

// The regular file `relative` names below `root`; nullopt when the path climbs out of `root`,
// passes a link, or names no regular file.
std::optional<std::filesystem::path> file_below(const std::filesystem::path& root,
                                                const std::string& relative);

}  // namespace kestrix::server::http
