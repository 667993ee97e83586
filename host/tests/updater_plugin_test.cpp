/*
 * Drives the updater plugin's commands end to end against a loopback HTTP server that serves a
 * manifest and a package, which SetUp builds and signs with a throw-away minisign key. Each test
 * calls commands by name on a window-less shell that records page scripts. It then compares the
 * install folder, its parent and the redirected temporary folder with what they should hold. The
 * check command stores the pending update that download, install and download_and_install consume,
 * so most tests check first. Requesting stop on the shell's closing source is how a test cancels a
 * running command.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <regex>

#include "loopback_http_server.hpp"
#include "services/update_client.hpp"
#include "shell/dispatcher.hpp"
#include "shell/plugins/updater_plugin.hpp"
#include "updater_test_support.hpp"

namespace kestrix::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::LoopbackHttpServer;
using testing::MinisignKey;
using testing::TempDir;

// A shell without a window that records the scripts the updater sends to the page.
class RecordingShell : public ShellControl {
 public:
  RecordingShell() : config_(builtin_config()) {}
  const AppConfig& config() const override { return config_; }
  AppConfig& mutable_config() { return config_; }
  bool is_fullscreen() override { return false; }
  void set_fullscreen(bool) override {}
  void exit(int) override {}
  void restart() override {}
  // Each call hands out a token of the same closing source, so request_stop on closing reaches a
  // command that is already running.
  std::stop_token stop_token() const override { return closing.get_token(); }
  void run_page_script(std::string script) override {
    // Guards scripts_ against a command emitting from another thread, such as one started with
    // std::async.
    std::lock_guard lock(mutex_);
    scripts_.push_back(std::move(script));
  }

  std::stop_source closing;

  // The events sent to `channel`, decoded from the scripts.
  std::vector<json> events(std::uint64_t channel) {
    // Group 1 is the channel and group 2 the JSON payload; for example, emitUpdaterEvent(7,
    // {"event":"Finished"}); yields channel 7.
    static const std::regex call(R"(^window\.__KESTRIX_INTERNALS__\.emitUpdaterEvent\((\d+), (.*)\);$)");
    std::lock_guard lock(mutex_);
    std::vector<json> out;
    for (const auto& script : scripts_) {
      std::smatch match;
      if (!std::regex_match(script, match, call)) {
        // Any other script counts as a failure instead of being skipped silently.
        ADD_FAILURE() << "unexpected script: " << script;
        continue;
      }
      if (std::stoull(match[1]) == channel) out.push_back(json::parse(match[2].str()));
    }
    return out;
  }

 private:
  AppConfig config_;
  std::mutex mutex_;
  std::vector<std::string> scripts_;
};

// Files below `root` with their contents, keyed by relative path.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      // Relative keys let trees from different roots compare equal; only regular files count, so
      // empty folders do not show.
      files[fs::relative(entry.path(), root).string()] = testing::read_file(entry.path());
    }
  }
  return files;
}

std::vector<std::string> folder_names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // Sorted because directory_iterator order is unspecified.
  std::sort(names.begin(), names.end());
  return names;
}

class UpdaterPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Downloads go to the temporary folder; this one shows what is left there.
    temp_dir = dir.path() / "tmp";
    fs::create_directories(temp_dir);
    ::setenv("TMPDIR", temp_dir.c_str(), 1);
    // The installed application and the next version's folder.
    install_dir = dir.path() / "installs" / "kestrix";
    testing::write_file(install_dir / "bin/kestrix", "old executable");
    testing::write_file(install_dir / "share/old-only.txt", "removed by the update");
    const fs::path next = dir.path() / "next";
    testing::write_file(next / "bin/kestrix", "new executable");
    testing::write_file(next / "share/ui/index.html", "<html>2.8.0</html>");
    // The new executable is made owner-only rwx so a test can check that installing keeps the
    // execute bit.
    fs::permissions(next / "bin/kestrix", fs::perms::owner_all);
    // Packs and signs the folder next with the project's own script and the test secret key,
    // producing the package and a .minisig beside it, which the next lines read.
    testing::run_or_throw(std::string(KESTRIX_SOURCE_DIR) + "/scripts/make-update-package " + testing::shell_quote(next) + " " +
                          testing::shell_quote(package_path()) + " " +
                          testing::shell_quote(key.secret_path()));
    package = testing::read_file(package_path());
    signature = testing::read_file(package_path().string() + ".minisig");

    auto& config = shell.mutable_config();
    // With 2.7.0 running, the served 2.8.0 counts as newer.
    config.identity.version = "2.7.0";
    config.updater.endpoints = {server.url("/api/version/latest")};
    config.updater.public_key = key.configured();
    // The plugin gets install_dir and linux-x86_64, the only platform the served manifest lists.
    plugin = make_updater_plugin({install_dir, "linux-x86_64", std::chrono::seconds(10),
                                  std::chrono::seconds(10), std::chrono::seconds(10)});
  }

  // TMPDIR is process-wide, so it is cleared for the tests that follow.
  void TearDown() override { ::unsetenv("TMPDIR"); }

  fs::path package_path() const { return dir.path() / "kestrix-2.8.0.tar.gz"; }

  json manifest() const {
    // Rebuilt on every request from the current manifest_version and signature, so a test can
    // change either before calling check.
    return {{"version", manifest_version},
            {"notes", "新版本说明"},
            {"pub_date", "2025-03-01T08:00:00Z"},
            {"platforms",
             {{"linux-x86_64", {{"url", server.url("/packages/kestrix-2.8.0.tar.gz")}, {"signature", signature}}}}}};
  }

  Outcome call(const std::string& operation, const std::string& args = "{}") {
    // Finds the command by its full plugin name and runs it directly, without the dispatcher or
    // worker pool, returning once the command answers.
    const std::string name = plugin_command("updater", operation);
    for (const auto& command : plugin.commands) {
      if (command.name != name) continue;
      Args parsed(name, parse_invoke_body(args));
      return run_command(command, parsed, shell);
    }
    ADD_FAILURE() << "no command " << name;
    return {};
  }

  std::size_t package_requests() const {
    std::size_t count = 0;
    // Counts only package requests, not manifest requests, so a test can show that no download
    // started.
    for (const auto& request : server.requests()) count += request.target.starts_with("/packages/");
    return count;
  }

  TempDir dir;
  fs::path temp_dir;
  // Declared after dir because it is built from dir.path().
  MinisignKey key{dir.path(), "release"};
  std::string package;
  std::string signature;
  std::string manifest_version = "2.8.0";
  int manifest_status = 200;
  bool stall_package = false;
  // The handler reads the fixture's members when each request arrives, so changes a test makes
  // take effect on the next request.
  LoopbackHttpServer server{[this](const LoopbackHttpServer::Request& request, LoopbackHttpServer::Connection& out) {
    if (request.target == "/api/version/latest") {
      out.send(LoopbackHttpServer::answer(manifest_status, {"Content-Type: application/json"},
                                          manifest_status == 204 ? "" : manifest().dump()));
    } else if (request.target == "/packages/kestrix-2.8.0.tar.gz" && stall_package) {
      // Half the package, then nothing until the server ends.
      const std::string whole = LoopbackHttpServer::answer(200, {}, package);
      // answer() puts the headers before the body, so cutting package.size() / 2 bytes off the end
      // keeps the headers and the first half of the body; a 1000-byte package loses its last 500
      // bytes.
      out.send(std::string_view(whole).substr(0, whole.size() - package.size() / 2));
      // The connection stays open for ten minutes, so only cancellation or a limit in the client
      // ends the download.
      out.pause(std::chrono::minutes(10));
    } else if (request.target == "/packages/kestrix-2.8.0.tar.gz") {
      out.send(LoopbackHttpServer::answer(200, {"Content-Type: application/gzip"}, package));
    } else {
      out.send(LoopbackHttpServer::answer(404, {}, "not found"));
    }
  }};
  fs::path install_dir;
  RecordingShell shell;
  // Made in SetUp, and made again by a test that needs another install folder.
  Plugin plugin;
};

TEST_F(UpdaterPluginTest, CheckAnswersTheNewerVersion) {
  const Outcome outcome = call("check");
  ASSERT_TRUE(outcome.ok) << outcome.body;
  // The answer maps the manifest's version, pub_date and notes to version, date and body, and adds
  // the running version as currentVersion.
  EXPECT_EQ(json::parse(outcome.body), (json{{"version", "2.8.0"},
                                             {"currentVersion", "2.7.0"},
                                             {"date", "2025-03-01T08:00:00Z"},
                                             {"body", "新版本说明"}}));
}

TEST_F(UpdaterPluginTest, CheckAnswersNullUnlessNewer) {
  struct Case {
    const char* name;
    std::string version;
    int status;
  };
  // A pre-release of the running version ranks below it, and 204 means no update, so all four
  // cases succeed with null.
  for (const auto& c : {Case{"same version", "2.7.0", 200}, Case{"older version", "2.6.9", 200},
                        Case{"pre-release of the running version", "2.7.0-rc.1", 200},
                        Case{"no content", "2.8.0", 204}}) {
    SCOPED_TRACE(c.name);
    manifest_version = c.version;
    manifest_status = c.status;
    const Outcome outcome = call("check");
    ASSERT_TRUE(outcome.ok) << outcome.body;
    EXPECT_EQ(outcome.body, "null");
  }
}

TEST_F(UpdaterPluginTest, CheckFailsOnUnusableAnswers) {
  manifest_status = 500;
  Outcome outcome = call("check");
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.body.find("HTTP 500"), std::string::npos) << outcome.body;

  // Points the endpoint at a port from closed_loopback_port(), so the request fails without any
  // HTTP status and a different message is expected.
  shell.mutable_config().updater.endpoints = {"http://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) +
                                              "/api/version/latest"};
  outcome = call("check");
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.body.find("检查更新失败"), std::string::npos) << outcome.body;
}

TEST_F(UpdaterPluginTest, DownloadsVerifiesAndSwapsTheInstallFolder) {
  ASSERT_TRUE(call("check").ok);
  // The event channel arrives in onEvent; 7 is used below to pick this call's events out of the
  // recorded scripts.
  const Outcome outcome = call("download_and_install", R"({"onEvent":7})");
  ASSERT_TRUE(outcome.ok) << outcome.body;

  EXPECT_EQ(tree(install_dir), (std::map<std::string, std::string>{
                                   {"bin/kestrix", "new executable"},
                                   {"share/ui/index.html", "<html>2.8.0</html>"}}));
  // The execute bit set in SetUp must survive unpacking.
  EXPECT_TRUE((fs::status(install_dir / "bin/kestrix").permissions() & fs::perms::owner_exec) != fs::perms::none);
  // Nothing is left beside the install folder: neither the staging nor the previous version.
  EXPECT_EQ(folder_names(install_dir.parent_path()), std::vector<std::string>{"kestrix"});

  const auto events = shell.events(7);
  // At least Started, one Progress and Finished.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), (json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
  std::uint64_t received = 0;
  // Each event between the first and the last must be Progress, and their chunk lengths must add
  // up to the package size; for example, chunks of 4096 and 1200 for a 5296-byte package.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i]["event"], "Progress");
    received += events[i]["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(received, package.size());
  EXPECT_EQ(events.back(), (json{{"event", "Finished"}}));

  // Once installed, the downloaded package is gone from TMPDIR.
  EXPECT_TRUE(folder_names(temp_dir).empty());
  // The update is used up: installing again needs a new check.
  EXPECT_FALSE(call("install").ok);
}

TEST_F(UpdaterPluginTest, DownloadThenInstallSeparately) {
  ASSERT_TRUE(call("check").ok);
  ASSERT_TRUE(call("download").ok);
  // download alone leaves the installed files untouched.
  EXPECT_EQ(testing::read_file(install_dir / "bin/kestrix"), "old executable");
  // Between the two steps the package waits on disk, readable by this user only.
  const auto waiting = folder_names(temp_dir);
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(testing::read_file(temp_dir / waiting.front()), package);
  // Masking with perms::all compares permission bits only, and these must be exactly owner read
  // and write, 0600.
  EXPECT_EQ(fs::status(temp_dir / waiting.front()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  const Outcome outcome = call("install");
  ASSERT_TRUE(outcome.ok) << outcome.body;
  EXPECT_EQ(testing::read_file(install_dir / "bin/kestrix"), "new executable");
  EXPECT_TRUE(folder_names(temp_dir).empty());
}

TEST_F(UpdaterPluginTest, ANewCheckDropsADownloadedPackage) {
  ASSERT_TRUE(call("check").ok);
  ASSERT_TRUE(call("download").ok);
  ASSERT_EQ(folder_names(temp_dir).size(), 1u);
  // A second check discards the stored package and deletes its file, so install has nothing left
  // to use.
  ASSERT_TRUE(call("check").ok);
  EXPECT_TRUE(folder_names(temp_dir).empty());
  EXPECT_FALSE(call("install").ok);
}

TEST_F(UpdaterPluginTest, RefusesBadPackagesWithoutTouchingTheInstallFolder) {
  const auto before = tree(install_dir);
  MinisignKey other(dir.path(), "other");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string error;
  };
  // Each arrange breaks one thing; flipping bit 0x20 of the middle byte changes the served package
  // but not its signature.
  const std::vector<Case> cases = {
      {"flipped byte in the package", [&] { package[package.size() / 2] ^= 0x20; }, "签名校验"},
      {"signed by another key", [&] { signature = other.sign(package_path()); }, "签名校验"},
      {"unsigned (garbage signature)", [&] { signature = "not a signature"; }, "签名校验"},
      {"no key configured", [&] { shell.mutable_config().updater.public_key = ""; }, "未配置更新公钥"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    package = testing::read_file(package_path());
    signature = testing::read_file(package_path().string() + ".minisig");
    // Package, signature and key are restored before each case because every arrange changes one
    // of them.
    shell.mutable_config().updater.public_key = key.configured();
    c.arrange();
    // check must still succeed, because the refusal is expected from the download step.
    ASSERT_TRUE(call("check").ok);
    const Outcome outcome = call("download_and_install", R"({"onEvent":1})");
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.body.find(c.error), std::string::npos) << outcome.body;
    // A refused package must leave the install folder, its parent and TMPDIR as they were.
    EXPECT_EQ(tree(install_dir), before);
    EXPECT_EQ(folder_names(install_dir.parent_path()), std::vector<std::string>{"kestrix"});
    EXPECT_TRUE(folder_names(temp_dir).empty());
    // And a refused download is not installable afterwards.
    EXPECT_FALSE(call("install").ok);
  }
}

TEST_F(UpdaterPluginTest, ClosingCancelsADownloadInFlight) {
  const auto before = tree(install_dir);
  stall_package = true;
  ASSERT_TRUE(call("check").ok);
  // Runs on its own thread because the download blocks on the stalled connection.
  auto download = std::async(std::launch::async, [this] { return call("download_and_install"); });
  // Waits until the package request has reached the server, so stop is requested during the
  // download rather than before it.
  ASSERT_TRUE(server.await_requests("/packages/kestrix-2.8.0.tar.gz", 1));
  // The running command sees this through the shell's stop_token().
  shell.closing.request_stop();
  // Long before the stall limit (10 s here) would end it.
  ASSERT_EQ(download.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const Outcome outcome = download.get();
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.body, "更新已取消");
  EXPECT_EQ(tree(install_dir), before);
  EXPECT_TRUE(folder_names(temp_dir).empty());
}

TEST_F(UpdaterPluginTest, NoKeyMeansNoDownloadAtAll) {
  shell.mutable_config().updater.public_key = "";
  ASSERT_TRUE(call("check").ok);
  EXPECT_FALSE(call("download_and_install").ok);
  // Without a key the download is refused before any request to /packages/ is made.
  EXPECT_EQ(package_requests(), 0u);
}

TEST_F(UpdaterPluginTest, AnInstallPlaceWhereNoFolderCanBeMadeMeansNoDownloadAtAll) {
  // A file where the install folder's parent should be: no folder can be made there, whoever runs.
  const fs::path blocked = dir.path() / "not-a-folder";
  // An empty file at this path means blocked / kestrix can never be created as a folder.
  testing::write_file(blocked, "");
  plugin = make_updater_plugin({blocked / "kestrix", "linux-x86_64", std::chrono::seconds(10),
                                std::chrono::seconds(10), std::chrono::seconds(10)});
  ASSERT_TRUE(call("check").ok);
  const Outcome outcome = call("download_and_install");
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.body.find("不可写"), std::string::npos) << outcome.body;
  // The install place is checked before downloading, so no package request reaches the server.
  EXPECT_EQ(package_requests(), 0u);
  EXPECT_TRUE(folder_names(temp_dir).empty());
}

TEST_F(UpdaterPluginTest, DownloadNeedsAPendingUpdate) {
  // Before any check there is no pending update.
  Outcome outcome = call("download_and_install");
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.body.find("请先检查更新"), std::string::npos) << outcome.body;
  manifest_version = "2.7.0";
  // A check that finds no newer version leaves no pending update either.
  ASSERT_EQ(call("check").body, "null");
  EXPECT_FALSE(call("download").ok);
  EXPECT_EQ(package_requests(), 0u);
}

TEST_F(UpdaterPluginTest, SignedPackagesStillCannotEscapeTheFolder) {
  // A package signed with the right key but holding "../outside.txt".
  const fs::path work = dir.path() / "evil/inner";
  testing::write_file(work / "../outside.txt", "escaped");
  const fs::path evil = dir.path() / "evil.tar.gz";
  // tar -P keeps the leading ../ in the member name, so the archive holds ../outside.txt.
  testing::run_or_throw("cd " + testing::shell_quote(work) + " && tar -P -czf " + testing::shell_quote(evil) +
                        " ../outside.txt");
  const auto before = tree(install_dir);
  try {
    // Signed with the configured key, so only the path check can refuse it.
    services::install_package(evil, key.sign(evil), key.configured(), install_dir);
    ADD_FAILURE() << "installed";
  } catch (const services::UpdateError& error) {
    EXPECT_NE(std::string(error.what()).find("越界路径"), std::string::npos) << error.what();
  }
  EXPECT_EQ(tree(install_dir), before);
  EXPECT_EQ(folder_names(install_dir.parent_path()), std::vector<std::string>{"kestrix"});
  // ../outside.txt, taken relative to the install folder, would land in its parent.
  EXPECT_FALSE(fs::exists(install_dir.parent_path() / "outside.txt"));
}

TEST_F(UpdaterPluginTest, InstallChecksTheSignatureItself) {
  // The install step must not rely on the download step's check.
  const auto before = tree(install_dir);
  std::string flipped = package;
  flipped[flipped.size() / 2] ^= 0x20;
  const fs::path flipped_path = dir.path() / "flipped.tar.gz";
  testing::write_file(flipped_path, flipped);
  // A modified package carrying the original signature must be refused by install_package on its
  // own.
  EXPECT_THROW(services::install_package(flipped_path, signature, key.configured(), install_dir),
               services::UpdateError);
  // An empty configured key refuses even the genuine package.
  EXPECT_THROW(services::install_package(package_path(), signature, "", install_dir), services::UpdateError);
  EXPECT_EQ(tree(install_dir), before);
  EXPECT_EQ(folder_names(install_dir.parent_path()), std::vector<std::string>{"kestrix"});
  // With everything genuine, the same call succeeds, so the refusals above came from the checks.
  services::install_package(package_path(), signature, key.configured(), install_dir);
  EXPECT_EQ(testing::read_file(install_dir / "bin/kestrix"), "new executable");
}

TEST(UpdaterEventScript, CallsTheBridgeWithCompactJson) {
  // The payload follows the channel number as compact JSON, with no spaces.
  EXPECT_EQ(updater_event_script(3, {{"event", "Progress"}, {"data", {{"chunkLength", 10}}}}),
            R"(window.__KESTRIX_INTERNALS__.emitUpdaterEvent(3, {"event":"Progress","data":{"chunkLength":10}});)");
}

}  // namespace
}  // namespace kestrix::shell
