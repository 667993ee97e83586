/*
 * Runs the update routes against a test server with its own data folder: each test lays out
 * version folders of packages and `.minisig` files under `updates`, asks GET /api/version/latest
 * and checks the manifest or the 204. It also fetches packages through the manifest's own URLs and
 * tests Version parsing and ordering directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "api/updates/update_catalogue.hpp"
#include "api/updates/updates_routes.hpp"
#include "tests/test_server.hpp"

namespace kestrix::server::updates {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using server::testing::TestServer;

// Creates the parent folders first, so a release can be laid out in a folder that does not exist
// yet. Writes in binary so the bytes come back unchanged in the manifest.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The text differs for each version, so a check can tell which release's signature the manifest
// carries. The manifest holds the whole `.minisig` text.
std::string signature_text(const std::string& version) {
  return "untrusted comment: signature\nRUQ" + version + "\ntrusted comment: t\nAAAA\n";
}

// A complete release: the package and its signature.
void release(const fs::path& updates, const std::string& version, const std::string& platform = "linux-x86_64") {
  write(updates / version / (platform + ".tar.gz"), "package " + version + " " + platform);
  write(updates / version / (platform + ".tar.gz.minisig"), signature_text(version));
}

// The expected package URLs assume the server's public origin is this loopback address and the
// server's port.
class UpdatesTest : public ::testing::Test {
 protected:
  TestServer server{{.dev_sms = false, .endpoints = api::register_updates_routes, .ui_dir = {}}};
  fs::path updates = server.data_dir() / "updates";
  std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
};

// The first request comes before any `updates` folder exists. Then `2.9.0` has a package without a
// signature, `latest` is not a version, and `2.9.0-rc.1` has a signature without a package, so no
// folder has a signed package.
TEST_F(UpdatesTest, NothingReleasedAnswersNoContent) {
  EXPECT_EQ(server.request("GET", "/api/version/latest").status, 204);
  // Folders that are not a complete, versioned release change nothing.
  write(updates / "2.9.0/linux-x86_64.tar.gz", "unsigned");
  write(updates / "latest/linux-x86_64.tar.gz", "x");
  write(updates / "latest/linux-x86_64.tar.gz.minisig", "x");
  write(updates / "2.9.0-rc.1/linux-x86_64.tar.gz.minisig", "signature without package");
  EXPECT_EQ(server.request("GET", "/api/version/latest").status, 204);
}

// `2.11.0` is the highest version but is skipped because it is unsigned. `2.10.0-rc.1` beats
// `2.9.0` because 10 > 9 compares as a number, not as text. Once `2.10.0` arrives it outranks its
// own pre-release. Its notes are empty because it has no `notes.txt`.
TEST_F(UpdatesTest, AnswersTheNewestSignedRelease) {
  release(updates, "2.8.0");
  release(updates, "2.10.0-rc.1");
  release(updates, "2.9.0");
  release(updates, "2.9.0", "darwin-aarch64");
  write(updates / "2.9.0/notes.txt", "修复录音问题");
  write(updates / "2.11.0/linux-x86_64.tar.gz", "not signed yet");

  const auto result = server.request("GET", "/api/version/latest");
  ASSERT_EQ(result.status, 200) << result.body;
  const json manifest = json::parse(result.body);
  EXPECT_EQ(manifest["version"], "2.10.0-rc.1");

  release(updates, "2.10.0");
  const json newer = json::parse(server.request("GET", "/api/version/latest").body);
  EXPECT_EQ(newer["version"], "2.10.0");
  EXPECT_EQ(newer["notes"], "");

  fs::remove_all(updates / "2.10.0");
  fs::remove_all(updates / "2.10.0-rc.1");
  const json nine = json::parse(server.request("GET", "/api/version/latest").body);
  EXPECT_EQ(nine["version"], "2.9.0");
  EXPECT_EQ(nine["notes"], "修复录音问题");
  EXPECT_TRUE(std::regex_match(nine["pub_date"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  // The platforms come in name order, darwin before linux. Both share one signature text because
  // `release` writes the same one per version.
  EXPECT_EQ(nine["platforms"], (json{{"darwin-aarch64",
                                      {{"url", origin + "/api/version/packages/2.9.0/darwin-aarch64.tar.gz"},
                                       {"signature", signature_text("2.9.0")}}},
                                     {"linux-x86_64",
                                      {{"url", origin + "/api/version/packages/2.9.0/linux-x86_64.tar.gz"},
                                       {"signature", signature_text("2.9.0")}}}}));
}

// `secret.txt` sits in the data folder, one level above `updates`. Both `..` paths try to climb
// out to it, and like a missing package they must get 404.
TEST_F(UpdatesTest, ServesThePackagesAndNothingElse) {
  release(updates, "2.9.0");
  write(server.data_dir() / "secret.txt", "outside");
  const json manifest = json::parse(server.request("GET", "/api/version/latest").body);
  const std::string url = manifest["platforms"]["linux-x86_64"]["url"];
  // The URL's origin is cut off because the test server is asked by path only.
  const auto package = server.request("GET", url.substr(origin.size()));
  EXPECT_EQ(package.status, 200);
  EXPECT_EQ(package.body, "package 2.9.0 linux-x86_64");
  for (const char* path : {"/api/version/packages/../secret.txt", "/api/version/packages/2.9.0/../../secret.txt",
                           "/api/version/packages/2.9.0/missing.tar.gz"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(server.request("GET", path).status, 404);
  }
}

// Each pair is checked both ways, so two versions that compare equal would fail. The bad inputs
// are: not a number, two parts, a leading zero, an empty pre-release, a prefix, and empty.
TEST(UpdateVersionOrder, FollowsPrecedence) {
  const std::pair<const char*, const char*> ordered[] = {
      {"2.9.0", "2.10.0"}, {"2.10.0-rc.1", "2.10.0"}, {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"}, {"1.0.0-beta.2", "1.0.0-beta.11"}, {"1.0.0-beta", "1.0.0-rc.1"},
  };
  for (const auto& [lower, higher] : ordered) {
    SCOPED_TRACE(std::string(lower) + " < " + higher);
    EXPECT_TRUE(*Version::parse(lower) < *Version::parse(higher));
    EXPECT_FALSE(*Version::parse(higher) < *Version::parse(lower));
  }
  for (const char* bad : {"latest", "2.9", "02.9.0", "2.9.0-", "v2.9.0", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Version::parse(bad).has_value());
  }
}

}  // namespace
}  // namespace kestrix::server::updates
