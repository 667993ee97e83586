// Uniformly random texts from OpenSSL's generator: codes, passwords, ticket numbers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrix::server::api::accounts {

// `length` characters, each drawn uniformly from `alphabet` (at most 256 characters).
std::string random_text(std::string_view alphabet, std::size_t length);

inline constexpr std::string_view kDigits = "0123456789";

}  // namespace kestrix::server::api::accounts
