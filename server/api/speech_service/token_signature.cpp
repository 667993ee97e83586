/*
 * Computes the HMAC values of token requests with OpenSSL. The Base64 SHA-1 signature shows the
 * client holds its secret. The hex SHA-256 token depends only on the signed request, so sending
 * the same request again yields the same token.
 */
#include "api/speech_service/token_signature.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

#include "api/session_tokens.hpp"

namespace kestrix::server::api::speech {

namespace {

struct Digest {
  unsigned char bytes[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
};

Digest hmac(const EVP_MD* hash, std::string_view secret, const std::string& message) {
  Digest digest;
  if (HMAC(hash, secret.data(), static_cast<int>(secret.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.bytes,
           &digest.length) == nullptr) {
    // HMAC returns null on failure, and throwing keeps an unfilled digest from becoming a
    // signature or token.
    throw std::runtime_error("HMAC failed");
  }
  return digest;
}

}  // namespace

std::string token_request_signature(std::string_view app_id, std::string_view timestamp,
                                    std::string_view secret) {
  const Digest digest = hmac(
      EVP_sha1(), secret, "appID=" + std::string(app_id) + "&timestamp=" + std::string(timestamp));
  // Base64 needs four characters for each started group of three bytes: SHA-1's 20 bytes give 4 *
  // 7 = 28, ending in one padding character.
  std::string encoded(4 * ((digest.length + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest.bytes,
                  static_cast<int>(digest.length));
  return encoded;
}

std::string granted_token(std::string_view app_id, std::string_view timestamp,
                          std::string_view signature, std::string_view secret) {
  // Newlines separate the fields inside the signed text, and SHA-256's 32 bytes come out as 64 hex
  // characters.
  const Digest digest = hmac(EVP_sha256(), secret,
                             "speech token\n" + std::string(app_id) + "\n" +
                                 std::string(timestamp) + "\n" + std::string(signature));
  return to_hex(digest.bytes, digest.length);
}

bool signatures_match(std::string_view expected, std::string_view given) {
  // Unequal lengths return at once, so timing can reveal the length but not how much of the
  // contents matched.
  return expected.size() == given.size() &&
         CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

}  // namespace kestrix::server::api::speech
