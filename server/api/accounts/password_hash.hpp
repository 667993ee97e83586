// Passwords are kept only as salted scrypt hashes in a text that names its own parameters.
#pragma once

#include <cstdint>
#include <string>

namespace kestrix::server::api::accounts {

struct ScryptParams {
  std::uint64_t n = 1 << 15;  // 32 MiB of work memory with r = 8
  std::uint64_t r = 8;
  std::uint64_t p = 1;
};

// "scrypt$N$r$p$salt_hex$hash_hex" with a fresh random 16-byte salt.
std::string hash_password(const std::string& password, ScryptParams params = {});

// True when `password` gives `stored`; a malformed or unknown stored text never matches.
bool verify_password(const std::string& password, const std::string& stored);

}  // namespace kestrix::server::api::accounts
