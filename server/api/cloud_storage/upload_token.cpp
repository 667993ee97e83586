/*
 * Signs and checks upload tokens made of an access key, a signature and an encoded put policy,
 * separated by colons. check_upload_token splits the token, looks up the access key's secret and
 * recomputes the signature with put_policy_signature over the encoded policy as sent. Only then
 * does it decode that policy into bounded JSON, check its deadline against `now` and split its
 * scope into a bucket and an optional key. A failure returns a TokenCheck with no grant and a
 * short reason; success returns the grant with an empty reason.
 */
#include "api/cloud_storage/upload_token.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <stdexcept>

#include "api/bounded_json.hpp"
#include "api/cloud_storage/url_safe_base64.hpp"

namespace kestrix::server::api::cloud_storage {
namespace {

// A real token is about 150 bytes; anything far longer is not worth signing.
constexpr std::size_t kMaxTokenBytes = 4096;
// Nesting limit passed to parse_bounded_json for the decoded policy, which needs only a flat
// object.
constexpr int kMaxPolicyDepth = 4;

// A refusal carries no grant, so callers tell an accepted token by the grant, not by the reason
// text.
TokenCheck refuse(std::string reason) { return {std::nullopt, std::move(reason)}; }

}  // namespace

std::string put_policy_signature(std::string_view encoded_policy, std::string_view secret_key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha1(), secret_key.data(), static_cast<int>(secret_key.size()),
           reinterpret_cast<const unsigned char*>(encoded_policy.data()), encoded_policy.size(),
           digest, &length) == nullptr) {
    // HMAC returns null on failure; this throws instead of returning any signature.
    throw std::runtime_error("HMAC-SHA1 failed");
  }
  return url_safe_base64({reinterpret_cast<const char*>(digest), length});
}

TokenCheck check_upload_token(std::string_view token,
                              const std::map<std::string, std::string>& accounts,
                              const std::set<std::string>& buckets, std::int64_t now) {
  // The size is capped before any splitting or HMAC work; for example, a 5000-byte token is
  // refused here.
  if (token.empty() || token.size() > kMaxTokenBytes) return refuse("bad token");
  const auto first = token.find(':');
  // When there is no first colon, searching from npos returns npos, so the check below refuses the
  // token without using a bad offset.
  const auto second = token.find(':', first == std::string_view::npos ? first : first + 1);
  // Exactly two colons are required, so a third, as in "valid:extra", is refused.
  if (first == std::string_view::npos || second == std::string_view::npos ||
      token.find(':', second + 1) != std::string_view::npos) {
    return refuse("bad token");
  }
  const std::string access_key(token.substr(0, first));
  const std::string_view signature = token.substr(first + 1, second - first - 1);
  const std::string_view encoded_policy = token.substr(second + 1);
  if (access_key.empty() || signature.empty() || encoded_policy.empty()) {
    return refuse("bad token");
  }

  const auto account = accounts.find(access_key);
  if (account == accounts.end()) return refuse("unknown access key");
  // Compared in constant time, so that the answer's timing tells nothing about how much matched.
  const std::string expected = put_policy_signature(encoded_policy, account->second);
  // The length is compared first because CRYPTO_memcmp reads expected.size() bytes from both
  // strings; a 27-character unpadded signature fails here.
  if (signature.size() != expected.size() ||
      CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0) {
    return refuse("bad token signature");
  }

  // The policy is decoded only after its signature matches, so a policy altered after signing is
  // reported as a bad signature rather than a bad policy.
  const auto policy_text = decode_url_safe_base64(encoded_policy);
  if (!policy_text) return refuse("bad put policy");
  const ParsedJson policy = parse_bounded_json(*policy_text, kMaxPolicyDepth);
  if (policy.problem || !policy.value.is_object()) return refuse("bad put policy");
  const auto deadline_member = policy.value.find("deadline");
  const auto scope_member = policy.value.find("scope");
  // Both members must be present, with an integer deadline and a string scope, so a quoted or
  // fractional deadline is refused.
  if (deadline_member == policy.value.end() || scope_member == policy.value.end() ||
      !deadline_member->is_number_integer() || !scope_member->is_string()) {
    return refuse("bad put policy");
  }
  const auto& deadline = *deadline_member;
  const auto& scope = *scope_member;
  // The deadline is the last second at which the token may be used.
  const bool expired = deadline.is_number_unsigned()
                           ? deadline.get<std::uint64_t>() <
                                 static_cast<std::uint64_t>(std::max<std::int64_t>(now, 0))
                           : deadline.get<std::int64_t>() < now;
  if (expired) return refuse("token expired");

  // The scope splits at its first colon: "kestrix-test:a/b.wav" gives bucket "kestrix-test" and
  // key "a/b.wav". With no colon, the whole scope is the bucket and the key stays empty.
  UploadGrant grant{access_key, scope.get<std::string>(), std::nullopt};
  if (const auto colon = grant.bucket.find(':'); colon != std::string::npos) {
    grant.key = grant.bucket.substr(colon + 1);
    grant.bucket.resize(colon);
  }
  // The bucket must match exactly, so "kestrix" and an empty scope are refused here.
  if (!buckets.contains(grant.bucket)) return refuse("no such bucket");
  return {std::move(grant), ""};
}

}  // namespace kestrix::server::api::cloud_storage
