#include "api/cloud_storage/content_hash.hpp"

#include <gtest/gtest.h>

#include "api/cloud_storage/url_safe_base64.hpp"

namespace kestrix::server::api::cloud_storage {
namespace {

// Deterministic bytes that differ from block to block.
std::string pattern(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + (i >> 13)) & 0xff);
  return data;
}

// The expected hashes were computed outside this program: the same bytes written to files,
// `split -b 4194304`, `openssl dgst -sha1 -binary` of each block and of the joined digests, the
// prefix byte, then `base64 | tr '+/' '-_'`.
TEST(CloudContentHash, MatchesKnownAnswers) {
  struct Case {
    const char* name;
    std::string data;
    const char* hash;
  };
  const Case cases[] = {
      {"empty", "", "Fto5o-5ea0sNMlW_75VgGJCv2AcJ"},
      {"small", "The quick brown fox jumps over the lazy dog", "Fi_U4cZ6LSj87YSe4bt25zkbk-sS"},
      {"exactly one block", pattern(4 << 20), "Ft4wyxwHB88cdUUU1dmTUb_dlf9J"},
      {"one byte over a block", pattern((4 << 20) + 1), "lntvyn8-bFYhYsmCaZudfwqZEapz"},
      {"9 MiB, three blocks", pattern(9 << 20), "lol6f_CaqDTcfpxTbodNoknX6uG2"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_hash(c.data), c.hash) << c.name;
}

TEST(CloudUrlSafeBase64, EncodesAndDecodesWithTheUrlAlphabet) {
  struct Case {
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"\xfb\xff\xbf", "-_-_"},  // "+/+/" in the standard alphabet
      {std::string("\0\x01", 2), "AAE="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_safe_base64(c.bytes), c.text);
    EXPECT_EQ(decode_url_safe_base64(c.text), c.bytes) << c.text;
  }
  EXPECT_EQ(decode_url_safe_base64("Zm8"), "fo");  // padding left off
  for (const char* bad : {"+/+/", "Zm 9v", "Zm9v\n", "Z===", "Zg=a", "Z", "Zm9vZ"}) {
    EXPECT_FALSE(decode_url_safe_base64(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace kestrix::server::api::cloud_storage
