/*
 * Exercises the site endpoints end to end against a running test server: the notice list, the
 * release history, and the version data that start-up returns. Each test reads replies as JSON and
 * checks their order, fields and error messages. The last test also writes update folders under
 * the server's data directory between requests, so one test can show several update outcomes.
 */
#include <filesystem>
#include <fstream>

#include "content_test_support.hpp"

namespace kestrix::server::content_testing {
namespace {

using SiteEndpointsTest = ContentServerTest;

// Platform 1 must return three notices ordered by create_time, largest first, and each must have a
// title. Every attachment given must be served. A platform given as a name is refused with the
// parameter error for platform.
TEST_F(SiteEndpointsTest, NoticesAreOpenAndNewestFirst) {
  json reply = server_.get("/configuration/noticeList", {{"platform", "1"}});
  ASSERT_EQ(reply["code"], 1) << reply;
  const json& lists = reply["data"]["lists"];
  ASSERT_EQ(lists.size(), 3u);
  for (std::size_t i = 1; i < lists.size(); ++i) {
    EXPECT_GE(lists[i - 1]["create_time"].get<std::int64_t>(),
              lists[i]["create_time"].get<std::int64_t>());
  }
  bool attachment_served = false;
  for (const auto& notice : lists) {
    EXPECT_FALSE(notice["title"].get<std::string>().empty());
    const std::string attachment = notice["attachment"];
    if (attachment.empty()) continue;
    // The attachment is a full URL. Cutting it at "/media/" keeps just the path, which is then
    // requested from the same test server.
    auto file = server_.request("GET", attachment.substr(attachment.find("/media/")));
    EXPECT_EQ(file.status, 200);
    attachment_served = true;
  }
  EXPECT_TRUE(attachment_served);
  EXPECT_EQ(server_.get("/configuration/noticeList", {{"platform", "mac"}})["msg"],
            "参数错误: platform");
}

// With platform 2 and limit 20, the list holds five releases and the first is 2.7.0. Each release
// must carry all five keys checked below.
TEST_F(SiteEndpointsTest, ReleaseHistoryIsNewestFirstAndLimited) {
  json list =
      server_.get("/common/versionHistory", {{"platform", "2"}, {"limit", "20"}})["data"]["list"];
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0]["version"], "2.7.0");
  for (const auto& release : list) {
    for (const char* key : {"id", "version", "enforce", "create_date", "content"})
      EXPECT_TRUE(release.contains(key));
  }
  // Without a platform, a limit of 2 cuts the list to two entries, and a limit of 0 is refused.
  EXPECT_EQ(server_.get("/common/versionHistory", {{"limit", "2"}})["data"]["list"].size(), 2u);
  EXPECT_EQ(server_.get("/common/versionHistory", {{"limit", "0"}})["msg"], "参数错误: limit");
}

// Every version offers 2.7.0, but enforce is 1 only below 2.5.0. A leading "v", as in "v2.4.0", is
// still read as a version, and an empty version is not enforced.
TEST_F(SiteEndpointsTest, StartUpOffersTheNewestVersionAndEnforcesOnlyForOldClients) {
  struct Case {
    std::string version;
    int enforce;
  };
  // 2.5.0 is a mandatory release: clients before it must update.
  const Case cases[] = {{"2.7.0", 0}, {"2.6.1", 0},  {"2.5.0", 0},
                        {"2.4.9", 1}, {"v2.4.0", 1}, {"", 0}};
  for (const auto& c : cases) {
    json reply = server_.get("/common/init", {{"version", c.version}, {"platform", "2"}});
    ASSERT_EQ(reply["code"], 1) << reply;
    const json& data = reply["data"]["versionData"];
    EXPECT_EQ(data["new_version"], "2.7.0");
    EXPECT_EQ(data["enforce"], c.enforce) << c.version;
    EXPECT_FALSE(data["upgrade_text"].get<std::string>().empty());
    // Package links must point at this server's own port under /media/, whichever client version
    // asked.
    const std::string prefix = "http://127.0.0.1:" + std::to_string(server_.port()) + "/media/";
    EXPECT_TRUE(data["packages"]["full_dmg"].get<std::string>().starts_with(prefix)) << data;
    EXPECT_TRUE(data["packages"]["full_exe"].get<std::string>().starts_with(prefix)) << data;
  }
  // A non-numeric part or an empty part makes the version malformed.
  EXPECT_EQ(server_.get("/common/init", {{"version", "2.x"}})["msg"], "版本号格式不正确");
  EXPECT_EQ(server_.get("/common/init", {{"version", "2..7"}})["msg"], "版本号格式不正确");
}

TEST_F(SiteEndpointsTest, StartUpAnnouncesASignedPackageNewerThanEveryRelease) {
  namespace fs = std::filesystem;
  auto publish = [&](const std::string& version, bool signed_package, const std::string& notes) {
    const fs::path folder = server_.data_dir() / "updates" / version;
    fs::create_directories(folder);
    std::ofstream(folder / "linux-x86_64.tar.gz") << "package";
    if (signed_package) std::ofstream(folder / "linux-x86_64.tar.gz.minisig") << "signature";
    if (!notes.empty()) std::ofstream(folder / "notes.txt") << notes;
  };
  auto offered = [&] {
    return server_.get("/common/init",
                       {{"version", "2.7.0"}, {"platform", "1"}})["data"]["versionData"];
  };
  // The text offered before any folder exists, kept so the last step can compare against it.
  const std::string recorded_text = offered()["upgrade_text"];

  // Older than the newest release, unsigned, or a pre-release: the recorded release stands.
  publish("2.6.0", true, "旧版本");
  publish("2.9.0", false, "尚未签名");
  EXPECT_EQ(offered()["new_version"], "2.7.0");
  publish("2.8.0-rc.1", true, "预览版");
  EXPECT_EQ(offered()["new_version"], "2.7.0");

  // The pre-release folder is removed before the signed 2.8.0 is published.
  fs::remove_all(server_.data_dir() / "updates" / "2.8.0-rc.1");
  publish("2.8.0", true, "修复了录音问题");
  json data = offered();
  EXPECT_EQ(data["new_version"], "2.8.0");
  EXPECT_EQ(data["upgrade_text"], "修复了录音问题");
  // A newer package offered through a folder is not enforced for a 2.7.0 client.
  EXPECT_EQ(data["enforce"], 0);

  // Empty notes write no notes.txt, so the test can check that the recorded upgrade text is kept.
  publish("2.8.1", true, "");
  data = offered();
  EXPECT_EQ(data["new_version"], "2.8.1");
  EXPECT_EQ(data["upgrade_text"], recorded_text) << "without notes the recorded text is kept";
}

}  // namespace
}  // namespace kestrix::server::content_testing
