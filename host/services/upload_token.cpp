/*
 * Builds an upload token for a cloud storage service. put_policy writes the JSON policy and
 * url_safe_base64 encodes it. HMAC-SHA1, keyed with the secret key, signs that encoded text rather
 * than the raw JSON. The signature is encoded the same way, and the access key, signature and
 * policy are joined with colons. The caller supplies the time, so a token can be reproduced for a
 * fixed instant.
 */
#include "services/upload_token.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace kestrix::services {

std::string url_safe_base64(std::string_view bytes) {
  // Four characters for every three bytes started, and the terminating NUL EVP_EncodeBlock writes.
  std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  // EVP_EncodeBlock returns the length without the NUL, so this drops it: 5 bytes get a
  // 9-character buffer and length 8, ending in one '='.
  encoded.resize(static_cast<std::size_t>(length));
  std::replace(encoded.begin(), encoded.end(), '+', '-');
  std::replace(encoded.begin(), encoded.end(), '/', '_');
  return encoded;
}

std::string put_policy(std::string_view bucket, std::int64_t now_secs) {
  // ordered_json keeps insertion order, so the compact dump reads {"deadline":…,"scope":…}; at
  // now_secs 1000 the deadline is 4600.
  nlohmann::ordered_json policy;
  policy["deadline"] = now_secs + kUploadTokenLifetimeSecs;
  policy["scope"] = bucket;
  return policy.dump();
}

std::string build_qiniu_upload_token_at(std::string_view access_key, std::string_view secret_key,
                                        std::string_view bucket, std::int64_t now_secs) {
  const std::string encoded_policy = url_safe_base64(put_policy(bucket, now_secs));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  if (HMAC(EVP_sha1(), secret_key.data(), static_cast<int>(secret_key.size()),
           reinterpret_cast<const unsigned char*>(encoded_policy.data()), encoded_policy.size(),
           digest, &digest_length) == nullptr) {
    // Only a broken OpenSSL installation (no SHA-1 at all) gets here.
    throw std::runtime_error("HMAC-SHA1 is not available");
  }
  // A SHA-1 digest is 20 bytes, which encode to 28 characters ending in one '='.
  const std::string signature(reinterpret_cast<const char*>(digest), digest_length);
  return std::string(access_key) + ":" + url_safe_base64(signature) + ":" + encoded_policy;
}

std::string build_qiniu_upload_token(std::string_view access_key, std::string_view secret_key,
                                     std::string_view bucket) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return build_qiniu_upload_token_at(access_key, secret_key, bucket,
                                     std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

}  // namespace kestrix::services
