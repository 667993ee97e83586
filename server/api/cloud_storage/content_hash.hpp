// The storage service's content hash (its "etag") of an object's bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrix::server::api::cloud_storage {

inline constexpr std::size_t kHashBlockBytes = 4 << 20;  // 4 MiB

// Up to one block: URL-safe Base64 of 0x16 followed by the SHA-1 of the data. Larger: of 0x96
// followed by the SHA-1 of the blocks' SHA-1 digests, one after another.
std::string content_hash(std::string_view data);

}  // namespace kestrix::server::api::cloud_storage
