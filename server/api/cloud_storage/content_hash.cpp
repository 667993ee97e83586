/*
 * Computes the content hash its header describes, using OpenSSL's one-shot EVP_Digest with SHA-1
 * and url_safe_base64 for the text form.
 */
#include "api/cloud_storage/content_hash.hpp"

#include <openssl/evp.h>

#include <stdexcept>

#include "api/cloud_storage/url_safe_base64.hpp"

namespace kestrix::server::api::cloud_storage {
namespace {

constexpr char kSingleBlock = 0x16;
constexpr char kManyBlocks = static_cast<char>(0x96);

std::string sha1(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A failed digest throws instead of returning a hash of unset bytes.
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error("SHA-1 failed");
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace

std::string content_hash(std::string_view data) {
  // The bound is inclusive, so exactly 4 MiB still takes the single-block form and 4 MiB + 1 byte
  // takes the block form. Empty data also takes the single-block form.
  if (data.size() <= kHashBlockBytes) return url_safe_base64(kSingleBlock + sha1(data));
  std::string digests;
  // substr clamps the last block. 9 MiB gives blocks of 4, 4 and 1 MiB, so three 20-byte SHA-1
  // digests are joined, 60 bytes, before the final SHA-1.
  for (std::size_t offset = 0; offset < data.size(); offset += kHashBlockBytes) {
    digests += sha1(data.substr(offset, kHashBlockBytes));
  }
  return url_safe_base64(kManyBlocks + sha1(digests));
}

}  // namespace kestrix::server::api::cloud_storage
