// Upload tokens made the way a client makes them, with OpenSSL calls of their own (EVP_Q_mac and
// BIO Base64), so that the tests do not lean on the server's signing code.
#pragma once

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace kestrix::server::api::cloud_storage::testing {

// Only '+' and '/' are swapped and the '=' padding stays, matching the server's encoder.
inline std::string url_safe(std::string standard) {
  std::replace(standard.begin(), standard.end(), '+', '-');
  std::replace(standard.begin(), standard.end(), '/', '_');
  return standard;
}

// A Base64 filter BIO is pushed onto a memory BIO, and the whole chain is freed once the text is
// copied out.
inline std::string bio_base64(const std::string& bytes) {
  BIO* chain = BIO_push(BIO_new(BIO_f_base64()), BIO_new(BIO_s_mem()));
  // Without this flag the filter breaks its output into lines, and no token contains line breaks.
  BIO_set_flags(chain, BIO_FLAGS_BASE64_NO_NL);
  BIO_write(chain, bytes.data(), static_cast<int>(bytes.size()));
  (void)BIO_flush(chain);
  BUF_MEM* memory = nullptr;
  BIO_get_mem_ptr(chain, &memory);
  std::string text(memory->data, memory->length);
  BIO_free_all(chain);
  return text;
}

// Returns the raw digest, which is 20 bytes for SHA-1, with the length reported by EVP_Q_mac.
inline std::string hmac_sha1(const std::string& key, const std::string& message) {
  unsigned char out[EVP_MAX_MD_SIZE];
  std::size_t length = 0;
  EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA1", nullptr, key.data(), key.size(),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, sizeof out,
            &length);
  return std::string(reinterpret_cast<const char*>(out), length);
}

inline std::string encoded_policy(const std::string& policy_json) {
  return url_safe(bio_base64(policy_json));
}

// Signs whatever text stands as the encoded policy, Base64 or not.
inline std::string token_for_encoded_policy(const std::string& access_key,
                                            const std::string& secret_key,
                                            const std::string& policy) {
  // The signature covers the encoded policy text exactly as it stands in the token, not the JSON
  // it decodes to.
  return access_key + ":" + url_safe(bio_base64(hmac_sha1(secret_key, policy))) + ":" + policy;
}

inline std::string token_for_policy(const std::string& access_key, const std::string& secret_key,
                                    const std::string& policy_json) {
  return token_for_encoded_policy(access_key, secret_key, encoded_policy(policy_json));
}

inline std::string make_token(const std::string& access_key, const std::string& secret_key,
                              const std::string& scope, std::int64_t deadline) {
  // The deadline comes first and the scope goes between the quotes verbatim, so make_token(...,
  // "kestrix-test", 4102444800) builds the policy that kKnownToken was made from.
  return token_for_policy(
      access_key, secret_key,
      "{\"deadline\":" + std::to_string(deadline) + ",\"scope\":\"" + scope + "\"}");
}

}  // namespace kestrix::server::api::cloud_storage::testing
