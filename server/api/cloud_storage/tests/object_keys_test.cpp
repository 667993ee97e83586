/*
 * Table tests for the object key and bucket name checks: each case pairs an input with whether it
 * should pass, and each loop reports the failing input with its reason. As the cases expect, keys
 * are refused for path escapes, empty or dot segments, leading, trailing or doubled slashes,
 * backslashes, control bytes, invalid or overlong UTF-8, and lengths past 1024 bytes in all or 255
 * bytes in one segment. Bucket names must be one segment of at most 63 ASCII letters, digits, '-'
 * or '_'.
 */
#include "api/cloud_storage/object_keys.hpp"

#include <gtest/gtest.h>

namespace kestrix::server::api::cloud_storage {
namespace {

// `count` segments of `size` bytes joined with "/".
std::string segments(int count, std::size_t size) {
  std::string key;
  // No slash goes before the first segment, so segments(5, 204) is 5 × 204 + 4 = 1024 bytes, the
  // longest key the cases accept.
  for (int i = 0; i < count; ++i) key += (i == 0 ? "" : "/") + std::string(size, 'k');
  return key;
}

TEST(CloudObjectKeys, KeysStayInsideTheirBucket) {
  struct Case {
    std::string key;
    bool storable;
  };
  const Case cases[] = {
      {"kestrix/20250314/09-05/read_essay_20250314090501_k3j9ab.wav", true},
      {"a", true},
      {"录音/第一题.wav", true},
      {"name with spaces.wav", true},
      {"..a/b..", true},
      {".hidden", true},
      {segments(5, 204), true},  // 1024 bytes
      {"", false},
      {"../x", false},
      {"..", false},
      {"a/../../x", false},
      {"a/..", false},
      {"/etc/x", false},
      {"/", false},
      {"a//b", false},
      {"a/", false},
      {"./a", false},
      {"a/./b", false},
      {"a\\..\\x", false},
      {"a\\b", false},
      {std::string("a\0b", 3), false},
      {std::string("a/\0", 3), false},
      {"a\nb", false},
      {"a\x7f", false},
      {"\xff\xfe", false},  // not UTF-8
      {"\xc0\xaf", false},  // an overlong "/"
      {std::string(1025, 'k'), false},
      {segments(5, 204) + "k", false},  // 1025 bytes
      {std::string(256, 's'), false},
      {std::string(255, 's'), true},
  };
  for (const auto& c : cases) {
    // key_refusal gives a reason when it refuses and nothing when the key may be stored.
    const auto refusal = key_refusal(c.key);
    // The message shows only the first 40 bytes of the key and prints "accepted" when there was no
    // refusal.
    EXPECT_EQ(!refusal.has_value(), c.storable)
        << "key of " << c.key.size() << " bytes \"" << c.key.substr(0, 40)
        << "\": " << refusal.value_or("accepted");
  }
}

TEST(CloudObjectKeys, BucketNamesAreSingleSafeFolders) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"kestrix-dev", true}, {"Bucket_1", true}, {std::string(63, 'b'), true},
      {"", false},           {".", false},       {"..", false},
      {"a/b", false},        {"a.b", false},     {std::string(64, 'b'), false},
      {"a b", false},        {"桶", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_bucket_name(c.name), c.valid) << c.name;
}

}  // namespace
}  // namespace kestrix::server::api::cloud_storage
