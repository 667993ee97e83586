// Which object keys and bucket names can become files below the media folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrix::server::api::cloud_storage {

inline constexpr std::size_t kMaxKeyBytes = 1024;

// Why the key cannot be stored, or nullopt when it can. A key is a relative path of "/"-separated
// segments, kept inside its bucket's folder: no "..", "." or empty segment, no leading "/", no
// backslash, NUL or other control character, valid UTF-8, at most 1024 bytes and 255 per segment.
std::optional<std::string> key_refusal(std::string_view key);

// 1 to 63 letters, digits, "-" or "_": a bucket is one folder of the media tree.
bool is_bucket_name(std::string_view name);

}  // namespace kestrix::server::api::cloud_storage
