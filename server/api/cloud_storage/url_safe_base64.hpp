// Base64 with the URL-safe alphabet ("-" and "_" for "+" and "/"), as the cloud storage writes
// its tokens and content hashes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrix::server::api::cloud_storage {

// With "=" padding.
std::string url_safe_base64(std::string_view bytes);

// The bytes, or nullopt for text outside the URL-safe alphabet. Padding may be left off, since
// some clients drop it; "=" elsewhere than at the end is refused.
std::optional<std::string> decode_url_safe_base64(std::string_view text);

}  // namespace kestrix::server::api::cloud_storage
