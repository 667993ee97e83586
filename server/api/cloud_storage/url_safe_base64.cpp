/*
 * Encodes and decodes Base64 in the URL-safe alphabet by translating to and from the standard
 * alphabet around OpenSSL's block codec. Decoding strips trailing '=', refuses any character other
 * than letters, digits, '-' and '_', and then re-pads the text so EVP_DecodeBlock sees whole
 * four-character groups.
 */
#include "api/cloud_storage/url_safe_base64.hpp"

#include <openssl/evp.h>

namespace kestrix::server::api::cloud_storage {

std::string url_safe_base64(std::string_view bytes) {
  // Four characters for every three bytes, rounded up: 20 bytes give 28 characters.
  std::string encoded(4 * ((bytes.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                  reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<int>(bytes.size()));
  for (char& c : encoded) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return encoded;
}

std::optional<std::string> decode_url_safe_base64(std::string_view text) {
  while (text.ends_with('=')) text.remove_suffix(1);
  // EVP_DecodeBlock would skip white space and accept the standard alphabet: only the URL-safe
  // characters pass here.
  std::string standard;
  standard.reserve(text.size() + 3);
  for (const char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (plain) {
      standard += c;
    } else if (c == '-') {
      standard += '+';
    } else if (c == '_') {
      standard += '/';
    } else {
      return std::nullopt;
    }
  }
  // A single leftover character holds only six bits and cannot form a byte.
  if (standard.size() % 4 == 1) return std::nullopt;
  const std::size_t padding = (4 - standard.size() % 4) % 4;
  standard.append(padding, '=');
  // For example, six characters get two '=' added and decode to six bytes, of which the two
  // padding bytes are dropped below, leaving four.
  std::string bytes(standard.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(standard.data()),
                                     static_cast<int>(standard.size()));
  if (length < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  bytes.resize(static_cast<std::size_t>(length) - padding);
  return bytes;
}

}  // namespace kestrix::server::api::cloud_storage
