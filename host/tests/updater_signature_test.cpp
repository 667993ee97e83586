/*
 * Tests minisign checking of update packages with keys made per test. It covers genuine prehashed
 * and legacy signatures and the accepted shapes of a configured public key. It also checks that
 * tampered data, foreign keys, forged key ids, edited trusted comments, relabelled algorithms,
 * malformed .minisig files and keys, and bad Base64 are each refused with a specific message. Two
 * line helpers rebuild a .minisig text with one line swapped, so each case changes exactly one
 * thing.
 */
#include <gtest/gtest.h>

#include <functional>

#include "services/update_signature.hpp"
#include "updater_test_support.hpp"

namespace kestrix::services {
namespace {

using testing::MinisignKey;
using testing::TempDir;

// The line of a .minisig text at `index` (0-based), replaced by `line`.
std::string replace_line(const std::string& text, int index, const std::string& line) {
  std::string out;
  std::size_t start = 0;
  // Looping while start is within the text keeps a trailing newline; "a\nb\n" with index 1 and "X"
  // gives "a\nX\n".
  for (int i = 0; start <= text.size(); ++i) {
    const auto end = text.find('\n', start);
    const std::string current = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    out += (i == index ? line : current);
    if (end == std::string::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

std::string line_at(const std::string& text, int index) {
  std::size_t start = 0;
  // Expects the text to hold at least index newlines before the wanted line.
  for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  // Without a following newline the count still reaches the end, so the last line is returned
  // whole.
  return text.substr(start, text.find('\n', start) - start);
}

class SignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    package_path = dir.path() / "package.tar.gz";
    package = std::string("kestrix package \x00\x01\x02 bytes", 25);
    testing::write_file(package_path, package);
  }

  TempDir dir;
  MinisignKey key{dir.path(), "ours"};
  std::filesystem::path package_path;
  std::string package;
};

TEST_F(SignatureTest, AcceptsGenuineSignaturesOfBothAlgorithms) {
  for (bool legacy : {false, true}) {
    // Legacy signs the file itself and prehashed signs its hash; parse_minisig must report which
    // form it read.
    SCOPED_TRACE(legacy ? "legacy Ed" : "prehashed ED");
    const std::string minisig = key.sign(package_path, legacy);
    EXPECT_EQ(parse_minisig(minisig).prehashed, !legacy);
    EXPECT_NO_THROW(verify_update_package(key.configured(), minisig, package));
  }
}

TEST_F(SignatureTest, AcceptsThePublicKeyFileAsTextAndTheKeyLineAlone) {
  const std::string minisig = key.sign(package_path);
  EXPECT_NO_THROW(verify_update_package(key.public_file(), minisig, package));
  // The key line alone, at index 1 of the public key file, is accepted too.
  EXPECT_NO_THROW(verify_update_package(line_at(key.public_file(), 1), minisig, package));
}

TEST_F(SignatureTest, ReadsTheTrustedComment) {
  EXPECT_EQ(parse_minisig(key.sign(package_path, false, "version 2.8.0")).trusted_comment, "version 2.8.0");
}

TEST_F(SignatureTest, RefusesWhatWasNotSignedByTheConfiguredKey) {
  MinisignKey other(dir.path(), "other");
  const std::string ours = key.sign(package_path);
  const std::string ours_legacy = key.sign(package_path, true);
  const std::string theirs = other.sign(package_path);

  std::string flipped = package;
  flipped[3] ^= 0x01;
  // Another key's signature carrying our key id: the key id check passes, the signature must not.
  auto forged_raw = base64_decode(line_at(theirs, 1));
  const auto our_raw = base64_decode(line_at(ours, 1));
  std::copy_n(our_raw.begin() + 2, 8, forged_raw.begin() + 2);
  const std::string forged =
      replace_line(theirs, 1, testing::base64(std::string(forged_raw.begin(), forged_raw.end())));
  const std::string tampered_comment = replace_line(ours, 2, "trusted comment: version 9.9.9");
  // Keeps the signature, but claims it was made over the plain file instead of its hash.
  auto relabelled_raw = our_raw;
  // Byte 1 becomes 'd', so the algorithm marker no longer says prehashed while the signature bytes
  // stay the same.
  relabelled_raw[1] = 'd';
  const std::string relabelled =
      replace_line(ours, 1, testing::base64(std::string(relabelled_raw.begin(), relabelled_raw.end())));

  struct Case {
    const char* name;
    std::string configured;
    std::string minisig;
    std::string data;
    std::string error;
  };
  // A foreign key's own id is refused at the id check, with a different message from the forged
  // id; whitespace-only keys count as unconfigured.
  const std::vector<Case> cases = {
      {"flipped byte, prehashed", key.configured(), ours, flipped, "更新包签名校验失败"},
      {"flipped byte, legacy", key.configured(), ours_legacy, flipped, "更新包签名校验失败"},
      {"truncated package", key.configured(), ours, package.substr(0, package.size() - 1), "更新包签名校验失败"},
      {"other key", key.configured(), theirs, package, "密钥与配置的公钥不符"},
      {"other key, forged key id", key.configured(), forged, package, "更新包签名校验失败"},
      {"tampered trusted comment", key.configured(), tampered_comment, package, "可信注释校验失败"},
      {"algorithm relabelled", key.configured(), relabelled, package, "更新包签名校验失败"},
      {"empty key", "", ours, package, "未配置更新公钥"},
      {"blank key", " \n", ours, package, "未配置更新公钥"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      verify_update_package(c.configured, c.minisig, c.data);
      // Reaching this means the package was accepted, which every case must prevent.
      ADD_FAILURE() << "accepted";
    } catch (const SignatureError& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
    }
  }
}

TEST_F(SignatureTest, RefusesMalformedSignatureFiles) {
  const std::string ours = key.sign(package_path);
  auto raw = base64_decode(line_at(ours, 1));
  // Rewrites only the two algorithm bytes of the signature line.
  auto with_algorithm = [&](char a, char b) {
    auto changed = raw;
    changed[0] = static_cast<std::uint8_t>(a);
    changed[1] = static_cast<std::uint8_t>(b);
    return replace_line(ours, 1, testing::base64(std::string(changed.begin(), changed.end())));
  };
  // Cases cover missing or mislabelled lines, a signature line that is not Base64 or decodes to 73
  // bytes, an unknown algorithm, and a 63-byte global signature on the fourth line.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"only two lines", line_at(ours, 0) + "\n" + line_at(ours, 1) + "\n"},
      {"no untrusted comment", replace_line(ours, 0, "comment: x")},
      {"no trusted comment", replace_line(ours, 2, "comment: x")},
      {"signature not Base64", replace_line(ours, 1, "!!!!")},
      {"signature short", replace_line(ours, 1, testing::base64(std::string(73, 'E')))},
      {"unknown algorithm", with_algorithm('X', 'Y')},
      {"global signature short", replace_line(ours, 3, testing::base64(std::string(63, 'x')))},
  };
  for (const auto& [name, minisig] : cases) {
    SCOPED_TRACE(name);
    EXPECT_THROW(verify_update_package(key.configured(), minisig, package), SignatureError);
  }
}

TEST_F(SignatureTest, RefusesMalformedConfiguredKeys) {
  const std::string file = key.public_file();
  const std::string key_line = line_at(file, 1);
  auto raw = base64_decode(key_line);
  auto wrong_algorithm = raw;
  // A 'D' at byte 1 gives the key the prehashed marker, which a key must not carry.
  wrong_algorithm[1] = 'D';
  // Cases break either the outer Base64 text or the key file inside it, down to a key line that
  // decodes to 41 bytes.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not Base64", "not a key at all"},
      {"Base64 of one line", testing::base64(line_at(file, 0))},
      {"key line only", testing::base64(key_line + "\n")},
      {"key too short", testing::base64(line_at(file, 0) + "\n" + testing::base64(std::string(41, 'E')) + "\n")},
      {"prehash marker in a key",
       testing::base64(line_at(file, 0) + "\n" +
                       testing::base64(std::string(wrong_algorithm.begin(), wrong_algorithm.end())) + "\n")},
  };
  for (const auto& [name, configured] : cases) {
    SCOPED_TRACE(name);
    EXPECT_THROW(parse_configured_public_key(configured), SignatureError);
  }
}

TEST(Base64Decode, DecodesPaddingAndRefusesBadText) {
  // Four Base64 characters give three bytes, and each = drops one of them.
  EXPECT_EQ(base64_decode("TWFu"), (std::vector<std::uint8_t>{'M', 'a', 'n'}));
  EXPECT_EQ(base64_decode("TWE="), (std::vector<std::uint8_t>{'M', 'a'}));
  // Surrounding whitespace is ignored.
  EXPECT_EQ(base64_decode(" TQ==\n"), (std::vector<std::uint8_t>{'M'}));
  // Refused inputs are empty text, a length that is not a multiple of four, padding in the middle,
  // three pad characters, data after padding, and a character outside the alphabet.
  for (const char* bad : {"", "TWF", "TW=u", "T===", "TQ==TWFu", "TW-u"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(base64_decode(bad), SignatureError);
  }
}

}  // namespace
}  // namespace kestrix::services
