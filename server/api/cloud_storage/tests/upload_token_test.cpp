/*
 * Tests upload token checking against tokens built by the test-side maker, using two accounts and
 * two buckets at a fixed time kNow. A known-answer token, computed outside both the server and the
 * maker, pins the signature format. A table then runs each token through check_upload_token and
 * compares either the grant's bucket, key and access key, or the exact refusal text. The refusal
 * cases cover each stage of the checker: token shape, access key, signature, policy decoding and
 * content, deadline and bucket.
 */
#include "api/cloud_storage/upload_token.hpp"

#include <gtest/gtest.h>

#include "api/cloud_storage/tests/token_maker.hpp"

namespace kestrix::server::api::cloud_storage {
namespace {

using testing::encoded_policy;
using testing::make_token;
using testing::token_for_encoded_policy;
using testing::token_for_policy;

constexpr const char* kAccessKey = "dev-access-key-0123456789abcdefghijklmnopq";
constexpr const char* kSecretKey = "secret-key-0123456789ABCDEFGHIJKLMNOPQRS";
// Fixed clock passed as `now`, so the deadlines in the cases are set relative to it.
constexpr std::int64_t kNow = 1'760'000'000;

// Access key to secret key: the map check_upload_token looks signers up in.
const std::map<std::string, std::string> kAccounts = {{kAccessKey, kSecretKey},
                                                      {"other-access-key", "other-secret"}};
// A scope must name one of these exactly.
const std::set<std::string> kBuckets = {"kestrix-test", "second"};

// Made with `openssl dgst -sha1 -hmac`, `base64` and `tr '+/' '-_'` over the policy
// {"deadline":4102444800,"scope":"kestrix-test"}.
constexpr const char* kKnownToken =
    "dev-access-key-0123456789abcdefghijklmnopq:N6BTXdAvqmeuJ9PhbYTbLprE87g=:"
    "eyJkZWFkbGluZSI6NDEwMjQ0NDgwMCwic2NvcGUiOiJrZXN0cml4LXRlc3QifQ==";

TEST(CloudUploadToken, SignatureMatchesAnIndependentlyComputedOne) {
  // This is the encoded policy part of kKnownToken; the server's own signer must reproduce the
  // externally computed signature over it.
  const std::string policy = "eyJkZWFkbGluZSI6NDEwMjQ0NDgwMCwic2NvcGUiOiJrZXN0cml4LXRlc3QifQ==";
  EXPECT_EQ(put_policy_signature(policy, kSecretKey), "N6BTXdAvqmeuJ9PhbYTbLprE87g=");
  EXPECT_EQ(make_token(kAccessKey, kSecretKey, "kestrix-test", 4102444800), kKnownToken);
}

TEST(CloudUploadToken, TokensAreCheckedForKeySignatureDeadlineAndScope) {
  const std::string valid = make_token(kAccessKey, kSecretKey, "kestrix-test", kNow + 3600);
  // The policy is the text after the last colon and the signature is the 28 characters after the
  // first colon, since a 20-byte SHA-1 digest is 28 Base64 characters ending in one '='.
  const std::string policy = valid.substr(valid.rfind(':') + 1);
  const std::string signature = valid.substr(valid.find(':') + 1, 28);
  std::string flipped = signature;
  // Changes one character but keeps the length, so the refusal comes from the byte comparison, not
  // from the size check.
  flipped[3] = flipped[3] == 'A' ? 'B' : 'A';

  struct Case {
    const char* name;
    std::string token;
    std::string refusal;  // empty: accepted
    std::string bucket = "";
    std::optional<std::string> key = std::nullopt;
  };
  // A deadline equal to kNow is still accepted. Dropping the signature's '=' leaves 27 characters
  // and fails the length check. The 5000-byte policy exceeds the 4096-byte cap, so it is refused
  // as "bad token" before any lookup. The malformed-policy cases are signed over their exact text,
  // so they pass the signature check and fail only when decoded or parsed. "Bucket prefix only"
  // shows that "kestrix" does not match "kestrix-test".
  const Case cases[] = {
      {"valid", valid, "", "kestrix-test"},
      {"known answer", kKnownToken, "", "kestrix-test"},
      {"second bucket", make_token(kAccessKey, kSecretKey, "second", kNow + 1), "", "second"},
      {"deadline is this second", make_token(kAccessKey, kSecretKey, "second", kNow), "", "second"},
      {"bucket and key scope", make_token(kAccessKey, kSecretKey, "kestrix-test:a/b.wav", kNow + 9),
       "", "kestrix-test", "a/b.wav"},
      {"other account", make_token("other-access-key", "other-secret", "second", kNow + 9), "",
       "second"},
      {"expired", make_token(kAccessKey, kSecretKey, "kestrix-test", kNow - 1), "token expired"},
      {"expired long ago", make_token(kAccessKey, kSecretKey, "kestrix-test", 1000000000),
       "token expired"},
      {"negative deadline", make_token(kAccessKey, kSecretKey, "kestrix-test", -5),
       "token expired"},
      {"wrong bucket", make_token(kAccessKey, kSecretKey, "elsewhere", kNow + 60),
       "no such bucket"},
      {"bucket prefix only", make_token(kAccessKey, kSecretKey, "kestrix", kNow + 60),
       "no such bucket"},
      {"empty scope", make_token(kAccessKey, kSecretKey, "", kNow + 60), "no such bucket"},
      {"unknown access key", make_token("stranger", kSecretKey, "kestrix-test", kNow + 60),
       "unknown access key"},
      {"signed with another secret",
       make_token(kAccessKey, "other-secret", "kestrix-test", kNow + 60), "bad token signature"},
      {"another account's key with this secret",
       make_token("other-access-key", kSecretKey, "kestrix-test", kNow + 60),
       "bad token signature"},
      {"signature altered", std::string(kAccessKey) + ":" + flipped + ":" + policy,
       "bad token signature"},
      {"signature without padding",
       std::string(kAccessKey) + ":" + signature.substr(0, 27) + ":" + policy,
       "bad token signature"},
      {"policy altered after signing",
       std::string(kAccessKey) + ":" + signature + ":" +
           encoded_policy("{\"deadline\":" + std::to_string(kNow + 3600) +
                          ",\"scope\":\"second\"}"),
       "bad token signature"},
      {"empty", "", "bad token"},
      {"no colon", "justsometext", "bad token"},
      {"one colon", std::string(kAccessKey) + ":" + signature, "bad token"},
      {"four fields", valid + ":extra", "bad token"},
      {"empty access key", ":" + signature + ":" + policy, "bad token"},
      {"empty signature", std::string(kAccessKey) + "::" + policy, "bad token"},
      {"empty policy", std::string(kAccessKey) + ":" + signature + ":", "bad token"},
      {"huge", std::string(kAccessKey) + ":" + signature + ":" + std::string(5000, 'A'),
       "bad token"},
      {"policy not Base64", token_for_encoded_policy(kAccessKey, kSecretKey, "eyJk!*"),
       "bad put policy"},
      {"policy in the standard alphabet",
       token_for_encoded_policy(kAccessKey, kSecretKey, "eyJkZWFk+/=="), "bad put policy"},
      {"policy with a lone padding inside",
       token_for_encoded_policy(kAccessKey, kSecretKey, "eyJk=ZWFk"), "bad put policy"},
      {"policy not JSON", token_for_policy(kAccessKey, kSecretKey, "not json"), "bad put policy"},
      {"policy an array", token_for_policy(kAccessKey, kSecretKey, "[1,2]"), "bad put policy"},
      {"deadline missing", token_for_policy(kAccessKey, kSecretKey, R"({"scope":"kestrix-test"})"),
       "bad put policy"},
      {"deadline a string",
       token_for_policy(kAccessKey, kSecretKey,
                        R"({"deadline":"4102444800","scope":"kestrix-test"})"),
       "bad put policy"},
      {"deadline a fraction",
       token_for_policy(kAccessKey, kSecretKey,
                        R"({"deadline":4102444800.5,"scope":"kestrix-test"})"),
       "bad put policy"},
      {"scope missing", token_for_policy(kAccessKey, kSecretKey, R"({"deadline":4102444800})"),
       "bad put policy"},
      {"scope a number",
       token_for_policy(kAccessKey, kSecretKey, R"({"deadline":4102444800,"scope":7})"),
       "bad put policy"},
  };
  for (const auto& c : cases) {
    const TokenCheck check = check_upload_token(c.token, kAccounts, kBuckets, kNow);
    if (c.refusal.empty()) {
      // ASSERT stops this case on a missing grant, because the following lines dereference it.
      ASSERT_TRUE(check.grant.has_value()) << c.name << ": " << check.refusal;
      EXPECT_EQ(check.grant->bucket, c.bucket) << c.name;
      EXPECT_EQ(check.grant->key, c.key) << c.name;
      // The grant's access key must be the token's text before its first colon.
      EXPECT_EQ(check.grant->access_key, c.token.substr(0, c.token.find(':'))) << c.name;
    } else {
      EXPECT_FALSE(check.grant.has_value()) << c.name;
      EXPECT_EQ(check.refusal, c.refusal) << c.name;
    }
  }
}

// A policy signed as it was sent but with its padding left off is still read.
TEST(CloudUploadToken, PolicyWithoutPaddingIsRead) {
  std::string policy = encoded_policy(R"({"deadline":4102444800,"scope":"second"})");
  while (policy.ends_with('=')) policy.pop_back();
  // The signature is made over the unpadded text, because the server signs the encoded policy
  // exactly as sent; only the decoder restores the padding.
  const std::string token =
      std::string(kAccessKey) + ":" + put_policy_signature(policy, kSecretKey) + ":" + policy;
  const TokenCheck check = check_upload_token(token, kAccounts, kBuckets, kNow);
  ASSERT_TRUE(check.grant.has_value()) << check.refusal;
  EXPECT_EQ(check.grant->bucket, "second");
}

}  // namespace
}  // namespace kestrix::server::api::cloud_storage
