// The storage service's upload token: "<access key>:<encoded signature>:<encoded put policy>".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kestrix::server::api::cloud_storage {

// What a valid token allows.
struct UploadGrant {
  std::string access_key;
  std::string bucket;
  std::optional<std::string> key;  // set when the scope was "bucket:key"
};

// Either a grant or the reason the token was refused.
struct TokenCheck {
  std::optional<UploadGrant> grant;
  std::string refusal;
};

// URL-safe Base64 (padded) of the HMAC-SHA1 of the encoded put policy text, keyed with the
// secret key.
std::string put_policy_signature(std::string_view encoded_policy, std::string_view secret_key);

// Checks the token against the accounts (access key → secret key) and buckets at Unix time
// `now`: a known access key, its signature, a deadline not passed and a scope naming a bucket.
TokenCheck check_upload_token(std::string_view token,
                              const std::map<std::string, std::string>& accounts,
                              const std::set<std::string>& buckets, std::int64_t now);

}  // namespace kestrix::server::api::cloud_storage
