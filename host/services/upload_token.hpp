// The cloud storage's upload token: "<access key>:<encoded signature>:<encoded put policy>", the
// put policy allowing uploads to one bucket for an hour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrix::services {

inline constexpr std::int64_t kUploadTokenLifetimeSecs = 3600;

// Base64 with the URL-safe alphabet ("-" and "_" for "+" and "/"), with "=" padding.
std::string url_safe_base64(std::string_view bytes);

// The compact JSON put policy {"deadline":…,"scope":"<bucket>"} for Unix time `now_secs`.
std::string put_policy(std::string_view bucket, std::int64_t now_secs);

// The token at Unix time `now_secs`: the encoded put policy signed with HMAC-SHA1 keyed with the
// secret key.
std::string build_qiniu_upload_token_at(std::string_view access_key, std::string_view secret_key,
                                        std::string_view bucket, std::int64_t now_secs);

// The token at the current time.
std::string build_qiniu_upload_token(std::string_view access_key, std::string_view secret_key,
                                     std::string_view bucket);

}  // namespace kestrix::services
