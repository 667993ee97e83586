// Objects as files: media/cloud/<bucket>/<key>, served from the media path. Each is written under
// a temporary name outside the media tree and renamed into place, so no partial object is ever
// served.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "server_context.hpp"

namespace kestrix::server::api::cloud_storage {

// The access key's stored objects and this one would exceed its allowance.
class QuotaExceeded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The key names a folder of other objects, or runs through an object or a link.
class KeyConflict : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StoredObject {
  std::string hash;
  std::uint64_t size = 0;
};

std::filesystem::path bucket_folder(const ServerContext& context, const std::string& bucket);

// Removes temporary files that a stopped server left behind.
void remove_incoming_leftovers(const ServerContext& context);

// Stores `data` as the object `key` (already checked by key_refusal) of `bucket` for the access
// key, replacing an object of the same key. Throws QuotaExceeded or KeyConflict; nothing is left
// behind when it throws.
StoredObject store_object(ServerContext& context, const std::string& access_key,
                          const std::string& bucket, const std::string& key, std::string_view data);

}  // namespace kestrix::server::api::cloud_storage
