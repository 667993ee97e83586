/*
 * Checks version ordering and update manifest parsing. It covers pairs that must compare strictly
 * one way, build metadata and a leading v that must not change the order, strings that must be
 * refused, and manifests from which only the requested platform's entry is taken or which must be
 * refused for a missing or empty field.
 */
#include <gtest/gtest.h>

#include "services/update_manifest.hpp"

namespace kestrix::services {
namespace {

TEST(SemVerOrder, FollowsPrecedenceRules) {
  struct Case {
    const char* lower;
    const char* higher;
  };
  const Case cases[] = {
      {"2.7.0", "2.7.1"},
      {"2.7.0", "2.8.0"},
      {"2.7.9", "2.10.0"},  // numeric, not textual
      {"2.9.9", "10.0.0"},
      {"2.8.0-beta.1", "2.8.0"},  // a release outranks its pre-releases
      {"2.8.0-alpha", "2.8.0-alpha.1"},
      {"2.8.0-alpha.1", "2.8.0-alpha.beta"},  // numeric identifiers rank below text
      {"2.8.0-beta.2", "2.8.0-beta.11"},
      {"2.8.0-beta", "2.8.0-rc.1"},
      {"2.7.0", "2.8.0-rc.1"},
  };
  for (const auto& c : cases) {
    // Labels any failure with its pair, since one test walks every case.
    SCOPED_TRACE(std::string(c.lower) + " < " + c.higher);
    const auto lower = SemVer::parse(c.lower);
    const auto higher = SemVer::parse(c.higher);
    // Checking both directions catches a comparison that reports less-than either way.
    EXPECT_TRUE(lower < higher);
    EXPECT_FALSE(higher < lower);
  }
}

TEST(SemVerOrder, IgnoresBuildMetadataAndLeadingV) {
  EXPECT_EQ(compare(SemVer::parse("2.7.0+build.5"), SemVer::parse("2.7.0")), std::strong_ordering::equal);
  EXPECT_EQ(compare(SemVer::parse("v2.7.0"), SemVer::parse("2.7.0")), std::strong_ordering::equal);
  // text() gives the normalized form, without the leading v and without build metadata.
  EXPECT_EQ(SemVer::parse("v2.8.0-rc.1+abc").text(), "2.8.0-rc.1");
}

TEST(SemVerOrder, RefusesWhatIsNotAVersion) {
  // Covers missing or extra parts, leading zeros, empty pre-release identifiers, a trailing space
  // and a major number larger than any 64-bit integer.
  for (const char* bad : {"", "2.7", "2.7.0.1", "2.07.0", "2.7.x", "2.7.0-", "2.7.0-beta..1",
                          "2.7.0-01", "2.7.0+", "-2.7.0", "2.7.0 ", "99999999999999999999.0.0"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(SemVer::parse(bad), ManifestError);
  }
}

TEST(UpdateManifest, ReadsThePlatformEntry) {
  const auto manifest = parse_update_manifest(
      R"({"version":"2.8.0","notes":"修复","pub_date":"2025-03-01T08:00:00Z",
          "platforms":{"darwin-aarch64":{"url":"http://a/mac","signature":"s1"},
                       "linux-x86_64":{"url":"http://a/linux","signature":"s2"}}})",
      "linux-x86_64");
  EXPECT_EQ(manifest.version, "2.8.0");
  EXPECT_EQ(manifest.notes, "修复");
  EXPECT_EQ(manifest.pub_date, "2025-03-01T08:00:00Z");
  EXPECT_EQ(manifest.url, "http://a/linux");
  EXPECT_EQ(manifest.signature, "s2");
}

TEST(UpdateManifest, RefusesIncompleteManifests) {
  const std::pair<const char*, const char*> cases[] = {
      {"not JSON", "<html>"},
      {"array", "[]"},
      {"no version", R"({"platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})"},
      {"bad version", R"({"version":"latest","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})"},
      {"no platforms", R"({"version":"2.8.0"})"},
      {"other platform only", R"({"version":"2.8.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})"},
      {"no url", R"({"version":"2.8.0","platforms":{"linux-x86_64":{"signature":"s"}}})"},
      {"empty signature", R"({"version":"2.8.0","platforms":{"linux-x86_64":{"url":"u","signature":""}}})"},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    // Every case must raise ManifestError itself; any other exception type fails the expectation.
    EXPECT_THROW(parse_update_manifest(body, "linux-x86_64"), ManifestError);
  }
}

}  // namespace
}  // namespace kestrix::services
