// Checks update packages against the minisign key compiled into the host. Nothing here touches
// the network or the disk: callers hand in the bytes.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::services {

// Why a key, a signature or a package was refused; the text is shown to the learner's log.
class SignatureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the Ed25519 signature covers the BLAKE2b-512 of the file
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without its "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature{};
};

// Standard Base64 (padding required, surrounding whitespace ignored); throws SignatureError.
std::vector<std::uint8_t> base64_decode(std::string_view text);

// The configured key: Base64 of a minisign public-key file ("untrusted comment: …" line, then
// the key line). Also accepts the file's text itself, so a key can be pasted either way.
MinisignPublicKey parse_configured_public_key(std::string_view configured);

// The text of a .minisig file.
MinisignSignature parse_minisig(std::string_view text);

// Throws SignatureError unless `signature` was made over `data` by `key`, trusted comment included.
void verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                     std::string_view data);

// Whole check as the updater uses it: an empty configured key refuses every package.
void verify_update_package(std::string_view configured_key, std::string_view minisig_text,
                           std::string_view data);

}  // namespace kestrix::services
