/*
 * Builds client addresses from stored media paths, stripping leading slashes first so /x.mp3 and
 * x.mp3 map alike; an all-slash path yields empty text.
 */
#include "api/content/media_address.hpp"

namespace kestrix::server::api::content {

std::string media_address(const ServerContext& context, const std::string& relative) {
  if (relative.empty()) return "";
  if (relative.starts_with("http://") || relative.starts_with("https://")) return relative;
  const std::size_t start = relative.find_first_not_of('/');
  if (start == std::string::npos) return "";
  return context.config.public_origin + "/media/" + relative.substr(start);
}

}  // namespace kestrix::server::api::content
