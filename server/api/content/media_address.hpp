// Media addresses: stored relative to the media folder, answered as full addresses.
#pragma once

#include <string>

#include "server_context.hpp"

namespace kestrix::server::api::content {

// "" stays "", a full http(s) address stays as it is, anything else becomes
// public_origin + "/media/" + relative.
std::string media_address(const ServerContext& context, const std::string& relative);

}  // namespace kestrix::server::api::content
