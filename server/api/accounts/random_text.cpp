#include "api/accounts/random_text.hpp"

#include <openssl/rand.h>

#include <stdexcept>

namespace kestrix::server::api::accounts {

std::string random_text(std::string_view alphabet, std::size_t length) {
  // Bytes at or above the largest multiple of the alphabet's size are drawn again, so that every
  // character is equally likely.
  const unsigned bound = 256 - 256 % alphabet.size();
  std::string text;
  while (text.size() < length) {
    unsigned char byte = 0;
    if (RAND_bytes(&byte, 1) != 1) throw std::runtime_error("no randomness available");
    if (byte < bound) text += alphabet[byte % alphabet.size()];
  }
  return text;
}

}  // namespace kestrix::server::api::accounts
