/*
 * Drives the shell's setup hook with a fake application and window. on_setup writes a start line
 * to today's log, registers a handler on the main window when there is one, and trims old kept
 * recordings. The tests fire window events through the stored handler and match the log lines that
 * result.
 */
#include "shell/setup_hook.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "services/kept_recordings.hpp"
#include "test_support.hpp"

namespace kestrix::shell {
namespace {

// Keeps whatever handler on_setup registers so the test can send events to it directly.
class RecordingWindow : public AppWindow {
 public:
  void on_event(std::function<void(WindowEvent)> handler) override { handler_ = std::move(handler); }
  std::function<void(WindowEvent)> handler_;
};

class FakeApp : public AppHandle {
 public:
  explicit FakeApp(bool has_main) : has_main_(has_main), config_(builtin_config()) {}
  const AppConfig& config() const override { return config_; }
  // Only the label main resolves, and only when the app was built with one; otherwise the hook is
  // handed nullptr.
  AppWindow* window(std::string_view label) override {
    return has_main_ && label == "main" ? &window_ : nullptr;
  }
  RecordingWindow window_;

 private:
  bool has_main_;
  AppConfig config_;
};

TEST(SetupHook, WritesTheStartLineWithTheQuotedLogDirAndWatchesTheWindow) {
  testing::TempHome home;
  // A home path with a space and double quotes checks that log_dir is written quoted, with its
  // inner quotes escaped.
  const auto spaced = home.path() / "my \"home\"";
  std::filesystem::create_directories(spaced);
  setenv("HOME", spaced.c_str(), 1);

  FakeApp app(true);
  on_setup(app);
  ASSERT_TRUE(app.window_.handler_);
  app.window_.handler_(WindowEvent::close_requested);
  app.window_.handler_(WindowEvent::destroyed);

  const std::string log = testing::today_log();
  const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})";
  const std::string log_dir = (spaced / ".local/share/kestrix/logs").string();
  // First each double quote gets a backslash, as the log writes it; then regex metacharacters,
  // that backslash included, are escaped so the path matches literally.
  const std::string quoted = std::regex_replace(log_dir, std::regex("\""), "\\\"");
  const std::string escaped = std::regex_replace(quoted, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)");
  EXPECT_TRUE(std::regex_match(
      log, std::regex(stamp + R"( \[INFO\] \[native\] 应用启动 version=2\.7\.0 log_dir=")" + escaped +
                      "\"\n" + stamp + R"( \[INFO\] \[app\] 窗口关闭请求，应用即将退出\n)" + stamp +
                      R"( \[INFO\] \[app\] 窗口已销毁，应用退出\n)")))
      << log;
}

TEST(SetupHook, WithoutAMainWindowOnlyTheStartLine) {
  testing::TempHome home;
  FakeApp app(false);
  on_setup(app);
  const std::string log = testing::today_log();
  // One line feed means the start line alone; without a window no close or destroy lines appear.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("应用启动 version=2.7.0 log_dir=\""), std::string::npos);
}

TEST(SetupHook, BoundsTheKeptRecordingsAndSaysWhatWent) {
  testing::TempHome home;
  namespace fs = std::filesystem;
  const auto now = fs::file_time_type::clock::now();
  // Two recordings, both 60 days old, one marked unsent; after setup the sent one's minute folder
  // is gone, the unsent one stays, and the log counts one file of 10 bytes.
  const fs::path old_sent = home.app_root() / "20240101/08-00/t_old.wav";
  const fs::path old_unsent = home.app_root() / "20240101/08-01/t_old_unsent.wav";
  for (const fs::path& file : {old_sent, old_unsent}) {
    testing::write_file(file, "0123456789");
    fs::last_write_time(file, now - std::chrono::days(60));
  }
  ASSERT_TRUE(services::mark_unsent(home.app_root(), old_unsent));

  FakeApp app(false);
  on_setup(app);
  EXPECT_FALSE(fs::exists(old_sent.parent_path())) << "a sent recording past its age goes";
  EXPECT_TRUE(fs::exists(old_unsent)) << "one still to be sent stays below the size cap";
  const auto lines = testing::module_log("native");
  // The cleanup line follows the start line, so it is the second native line.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "[INFO] [native] 清理本地录音 1 个文件 10B");
}

}  // namespace
}  // namespace kestrix::shell
