/*
 * Hashes passwords with scrypt into a self-describing "scrypt$N$r$p$salt$hash" text and checks
 * candidates against such texts. hash_password draws a 16-byte salt from OpenSSL's generator,
 * derives a 32-byte key through derive, and joins the parameters and both hex fields with '$'.
 * verify_password splits a stored text, parses and bounds every field, derives again with the
 * stored salt and parameters, and compares the result in constant time. Both paths pass through
 * one process-wide semaphore inside derive, so at most two derivations run at once and later
 * callers block until a permit is free.
 */
#include "api/accounts/password_hash.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <optional>
#include <semaphore>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace kestrix::server::api::accounts {
namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

// Parameters read back from storage are bounded so that a damaged row cannot ask for gigabytes.
constexpr std::uint64_t kMaxN = 1 << 20;
constexpr std::uint64_t kMaxR = 32;
constexpr std::uint64_t kMaxP = 16;

// Each byte becomes two lowercase digits, high nibble first, so 0xa5 gives "a5" and the output is
// always twice the input's length.
std::string to_hex(const std::vector<unsigned char>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

// Empty or odd-length text is refused. Each two-character pair is parsed in base 16, and the end
// check refuses a pair that parses only partly, such as "a-".
std::optional<std::vector<unsigned char>> from_hex(std::string_view text) {
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  std::vector<unsigned char> bytes(text.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, value, 16);
    if (error != std::errc() || end != text.data() + 2 * i + 2) return std::nullopt;
    bytes[i] = static_cast<unsigned char>(value);
  }
  return bytes;
}

// Decimal only. Empty text, a value beyond 64 bits or any trailing character gives nullopt.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Each derivation takes tens of milliseconds of a core and 32 MiB: a burst of logins must leave
// cores and memory for everything else, so only this many run at once and the rest queue.
constexpr std::ptrdiff_t kConcurrentDerivations = 2;

// Holds one derivation permit for its lifetime. The constructor blocks until a permit is free and
// the destructor gives it back. Copying is deleted so that a permit is never released twice.
class DerivationSlot {
 public:
  DerivationSlot() { slots().acquire(); }
  ~DerivationSlot() { slots().release(); }
  DerivationSlot(const DerivationSlot&) = delete;
  DerivationSlot& operator=(const DerivationSlot&) = delete;

 private:
  // The function-local static is built once, on first use, and is shared by every slot.
  static std::counting_semaphore<kConcurrentDerivations>& slots() {
    static std::counting_semaphore<kConcurrentDerivations> slots(kConcurrentDerivations);
    return slots;
  }
};

// Fills `key` in place, at whatever size the caller gave it. Returns false when OpenSSL rejects
// the parameters or the memory limit. It first waits for a slot, so a queued login blocks its
// thread.
bool derive(const std::string& password, const std::vector<unsigned char>& salt,
            const ScryptParams& params, std::vector<unsigned char>& key) {
  DerivationSlot slot;
  // scrypt needs 128·r·(N + p + 2) bytes; OpenSSL refuses above `maxmem`, so allow that plus room.
  const std::uint64_t needed = 128 * params.r * (params.n + params.p + 2);
  // With the defaults n = 32768, r = 8 and p = 1, needed is 128 · 8 · 32771 = 33,557,504 bytes
  // (about 32 MiB), and 1 MiB more is passed as the limit.
  return EVP_PBE_scrypt(password.data(), password.size(), salt.data(), salt.size(), params.n,
                        params.r, params.p, needed + (1 << 20), key.data(), key.size()) == 1;
}

}  // namespace

// Parameters go to OpenSSL as given; only verify_password bounds them. Throws runtime_error when
// no salt can be drawn or the derivation fails.
std::string hash_password(const std::string& password, ScryptParams params) {
  std::vector<unsigned char> salt(kSaltBytes);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
    throw std::runtime_error("no randomness available for a password salt");
  }
  std::vector<unsigned char> key(kHashBytes);
  if (!derive(password, salt, params, key)) throw std::runtime_error("scrypt failed");
  // With the defaults the text reads "scrypt$32768$8$1$", then 32 hex digits of salt, '$', and 64
  // hex digits of hash.
  return "scrypt$" + std::to_string(params.n) + "$" + std::to_string(params.r) + "$" +
         std::to_string(params.p) + "$" + to_hex(salt) + "$" + to_hex(key);
}

bool verify_password(const std::string& password, const std::string& stored) {
  std::vector<std::string_view> fields;
  std::string_view rest = stored;
  // Each '$' ends a field, and what follows the last one becomes the final field. So "a$$b" gives
  // three fields with an empty middle, and text with no '$' gives one field, which fails the count
  // check.
  for (std::size_t at; (at = rest.find('$')) != std::string_view::npos;
       rest.remove_prefix(at + 1)) {
    fields.push_back(rest.substr(0, at));
  }
  fields.push_back(rest);
  if (fields.size() != 6 || fields[0] != "scrypt") return false;

  const auto n = parse_number(fields[1]);
  const auto r = parse_number(fields[2]);
  const auto p = parse_number(fields[3]);
  const auto salt = from_hex(fields[4]);
  const auto expected = from_hex(fields[5]);
  if (!n || !r || !p || !salt || !expected) return false;
  // N must be a power of two from 2 to 2^20. n & (n − 1) clears the lowest set bit, so it is zero
  // only for powers of two: 32768 passes and 32769 fails. r must lie in 1..32, p in 1..16, and
  // salt and hash must be exactly 16 and 32 bytes.
  if (*n < 2 || *n > kMaxN || (*n & (*n - 1)) != 0 || *r == 0 || *r > kMaxR || *p == 0 ||
      *p > kMaxP || salt->size() != kSaltBytes || expected->size() != kHashBytes) {
    return false;
  }
  std::vector<unsigned char> key(expected->size());
  if (!derive(password, *salt, ScryptParams{*n, *r, *p}, key)) return false;
  // CRYPTO_memcmp takes the same time wherever the bytes differ.
  return CRYPTO_memcmp(key.data(), expected->data(), key.size()) == 0;
}

}  // namespace kestrix::server::api::accounts
