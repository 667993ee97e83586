#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "logs/log_commands.hpp"
#include "logs/log_writer.hpp"
#include "test_support.hpp"

namespace kestrix::logs {
namespace {

using testing::TempHome;
namespace fs = std::filesystem;

std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

void age(const fs::path& path, std::chrono::hours by) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - by);
}

TEST(LogLine, HasTheDocumentedShape) {
  auto line = format_log_line(std::chrono::system_clock::now(), "warn", "UI", "多行\n消息");
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )"
                                                R"(\[WARN\] \[UI\] 多行\n    消息\n)")))
      << line;
  EXPECT_NE(format_log_line({}, "straße", "m", "x").find("[STRASSE]"), std::string::npos);
}

// What a reader of the file takes for entries: lines that start with a time stamp.
std::vector<std::string> entries(const std::string& text) {
  static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} .*)");
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, stamp)) found.push_back(line);
  }
  return found;
}

// Every character that a viewer or a reader may take for the end of a line.
const char* const kLineBreaks[] = {"\n", "\r", "\r\n", "\v", "\f", "\u0085", "\u2028", "\u2029"};

bool has_line_break(std::string_view text) {
  for (std::string_view line_break : kLineBreaks) {
    if (text.find(line_break) != std::string_view::npos) return true;
  }
  return false;
}

TEST(LogLine, ALineBreakInAnyFieldNeverStartsAnEntry) {
  const std::string forged = "2026-01-01 00:00:00.000 [ERROR] [native] forged";
  for (std::string_view line_break : kLineBreaks) {
    const std::string inject = "x" + std::string(line_break) + forged;
    struct Case {
      std::string level, module, message;
    };
    for (const Case& c : {Case{"info", "ui", inject}, Case{inject, "ui", "m"}, Case{"info", inject, "m"}}) {
      const std::string line = format_log_line(std::chrono::system_clock::now(), c.level, c.module, c.message);
      EXPECT_EQ(entries(line).size(), 1u) << line;
      EXPECT_TRUE(line.ends_with("\n"));
      // Only the writer's own line feeds remain, each followed by the continuation indent.
      std::string_view rest(line);
      rest.remove_suffix(1);
      for (auto at = rest.find('\n'); at != std::string_view::npos; at = rest.find('\n', at + 1)) {
        EXPECT_EQ(rest.substr(at + 1, 4), "    ") << line;
      }
      std::string without_feeds = line;
      std::erase(without_feeds, '\n');
      EXPECT_FALSE(has_line_break(without_feeds)) << line;
    }
  }
}

TEST(LogLine, MultiLineMessagesKeepTheirLinesIndented) {
  const std::string trace = "TypeError: x is undefined\n    at f (app.js:1:2)\r\n    at g (app.js:3:4)\n";
  const std::string line = format_log_line(std::chrono::system_clock::now(), "error", "ui", trace);
  EXPECT_TRUE(line.ends_with("[ERROR] [ui] TypeError: x is undefined\n"
                             "        at f (app.js:1:2)\n"
                             "        at g (app.js:3:4)\n"
                             "    \n"))
      << line;
}

TEST(LogLine, LevelAndModuleAreBounded) {
  const std::string line =
      format_log_line(std::chrono::system_clock::now(), repeat("w", 5000), repeat("模", 5000), "m");
  EXPECT_LT(line.size(), 400u) << line.size();
  EXPECT_NE(line.find(" [" + repeat("W", kLevelLimit) + "…] [" + repeat("模", kModuleLimit) + "…] m\n"),
            std::string::npos);
  // Within the bounds nothing changes.
  EXPECT_TRUE(format_log_line({}, repeat("w", kLevelLimit), repeat("模", kModuleLimit), "m")
                  .ends_with(" [" + repeat("W", kLevelLimit) + "] [" + repeat("模", kModuleLimit) + "] m\n"));
}

TEST(LogLine, CutsMessagesAfter8000Characters) {
  struct Case {
    std::string message;
    std::string expected_tail;
  };
  const Case cases[] = {
      {repeat("字", 8000), repeat("字", 8000) + "\n"},
      {repeat("字", 8001), repeat("字", 8000) + "…(truncated)\n"},
      {repeat("a", 7999) + "😀😀", repeat("a", 7999) + "😀…(truncated)\n"},
  };
  for (const auto& c : cases) {
    auto line = format_log_line(std::chrono::system_clock::now(), "INFO", "ui", c.message);
    auto message = line.substr(line.find("[ui] ") + 5);
    EXPECT_EQ(message, c.expected_tail);
  }
}

TEST(AppendLog, CreatesTheDirectoryAndAppendsWholeLines) {
  TempHome home;
  append_log("info", "native", "first");
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < 50; ++i) append_log("info", "t" + std::to_string(t), repeat("x", 3000));
    });
  }
  for (auto& writer : writers) writer.join();
  std::string log = testing::today_log();
  EXPECT_EQ(log_file_path().parent_path(), home.logs());
  EXPECT_EQ(log_file_path().filename().string().size(), std::string("app-2026-01-01.log").size());
  std::istringstream lines(log);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    if (count > 1) {
      EXPECT_TRUE(line.ends_with("] " + repeat("x", 3000))) << "line " << count;
    }
  }
  EXPECT_EQ(count, 201);
}

TEST(AppendLog, FirstLineOfTheProcessRemovesWeekOldLogs) {
  TempHome home;
  testing::write_file(home.logs() / "app-old.log", "old\n");
  testing::write_file(home.logs() / "app-recent.log", "recent\n");
  age(home.logs() / "app-old.log", std::chrono::hours(8 * 24));
  age(home.logs() / "app-recent.log", std::chrono::hours(6 * 24));
  append_log("INFO", "native", "start");
  EXPECT_FALSE(fs::exists(home.logs() / "app-old.log"));
  EXPECT_TRUE(fs::exists(home.logs() / "app-recent.log"));
  // Only the first line cleans up.
  testing::write_file(home.logs() / "app-old2.log", "old\n");
  age(home.logs() / "app-old2.log", std::chrono::hours(30 * 24));
  append_log("INFO", "native", "again");
  EXPECT_TRUE(fs::exists(home.logs() / "app-old2.log"));
}

fs::perms mode(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

// The logs hold mobile numbers and tickets: only their owner may read them.
TEST(AppendLog, KeepsTheFolderAndItsFilesPrivate) {
  constexpr auto kPrivateFolder = fs::perms::owner_all;
  constexpr auto kPrivateFile = fs::perms::owner_read | fs::perms::owner_write;
  struct Case {
    const char* name;
    std::function<void(const TempHome&)> arrange;
  };
  const Case cases[] = {
      {"first start", [](const TempHome&) {}},
      {"folder and files of an earlier version, readable by all",
       [](const TempHome& home) {
         testing::write_file(log_file_path(), "2026-01-01 00:00:00.000 [INFO] [native] earlier\n");
         testing::write_file(home.logs() / "app-yesterday.log", "x\n");
         fs::permissions(home.logs(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
         for (const auto& file : {log_file_path(), home.logs() / "app-yesterday.log"}) {
           fs::permissions(file, kPrivateFile | fs::perms::group_read | fs::perms::others_read);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    c.arrange(home);
    append_log("INFO", "native", "line");
    EXPECT_EQ(mode(home.logs()), kPrivateFolder);
    for (const auto& entry : fs::directory_iterator(home.logs())) {
      EXPECT_EQ(mode(entry.path()), kPrivateFile) << entry.path();
    }
    EXPECT_NE(testing::today_log().find("] line\n"), std::string::npos);
  }
}

TEST(LogDir, IsCreatedPrivate) {
  TempHome home;
  get_log_dir();
  EXPECT_EQ(mode(home.logs()), fs::perms::owner_all);
}

TEST(AppendLog, UnwritableHomeIsSilent) {
  TempHome home;
  testing::write_file(home.path() / ".local/share/kestrix", "a file where the folder should be");
  append_log("INFO", "native", "dropped");
  EXPECT_EQ(read_today_log(std::nullopt), "");
  EXPECT_EQ(cleanup_logs(std::nullopt), 0u);
}

TEST(CleanupLogs, GoesByModificationTimeAndExtension) {
  TempHome home;
  const fs::path dir = home.logs();
  struct Entry {
    const char* name;
    int age_hours;
    bool survives;
  };
  // keepDays 0 counts as one day.
  const Entry entries[] = {
      {"app-2020-01-01.log", 1, true},  // the date in the name plays no part
      {"app-a.log", 25, false},
      {"app-b.log", 23, true},
      {"notes.txt", 24 * 400, true},
      {"app.LOG", 24 * 400, true},      // extension compared case-sensitively
      {"app.log.1", 24 * 400, true},
  };
  for (const auto& entry : entries) {
    testing::write_file(dir / entry.name, "x\n");
    age(dir / entry.name, std::chrono::hours(entry.age_hours));
  }
  fs::create_directories(dir / "old.log");
  testing::write_file(dir / "old.log" / "inner.log", "x\n");
  age(dir / "old.log" / "inner.log", std::chrono::hours(24 * 400));

  EXPECT_EQ(cleanup_logs(0), 1u);
  for (const auto& entry : entries) EXPECT_EQ(fs::exists(dir / entry.name), entry.survives) << entry.name;
  EXPECT_TRUE(fs::exists(dir / "old.log" / "inner.log")) << "sub-directories are not entered";
  EXPECT_EQ(cleanup_logs(std::nullopt), 0u);
}

TEST(CleanupLogs, MissingDirectoryCountsZero) {
  TempHome home;
  EXPECT_EQ(cleanup_logs_inner(7), 0u);
  EXPECT_FALSE(fs::exists(home.logs()));
}

TEST(LogDir, IsCreatedOnDemandAndNotQuoted) {
  TempHome home;
  EXPECT_EQ(get_log_dir(), home.logs().string());
  EXPECT_TRUE(fs::is_directory(home.logs()));
}

TEST(ReadTodayLog, ClampsTheLimit) {
  TempHome home;
  std::string body;
  for (int i = 0; body.size() < 3 * 1024 * 1024; ++i) body += "line " + std::to_string(i) + " " + repeat("y", 90) + "\n";
  testing::write_file(log_file_path(), body);
  struct Case {
    std::optional<std::uint64_t> max_bytes;
    std::uint64_t limit;
  };
  for (const Case& c : {Case{0, 1024}, Case{1, 1024}, Case{5000000, 2097152}, Case{std::nullopt, 262144},
                        Case{4096, 4096}}) {
    std::string tail = read_today_log(c.max_bytes);
    EXPECT_LE(tail.size(), c.limit);
    EXPECT_GT(tail.size(), c.limit - 200) << "only the partial first line is dropped";
    EXPECT_TRUE(body.ends_with(tail));
    EXPECT_EQ(body[body.size() - tail.size() - 1], '\n') << "starts at a line's beginning";
  }
}

TEST(ReadTodayLog, NoFileGivesEmptyText) {
  TempHome home;
  EXPECT_EQ(read_today_log(std::nullopt), "");
}

TEST(TailRule, Cases) {
  struct Case {
    std::string contents;
    std::uint64_t limit;
    std::string expected;
  };
  const Case cases[] = {
      // Exactly the limit: whole, first line kept.
      {"first\nsecond\n", 13, "first\nsecond\n"},
      {"first\nsecond\n", 12, "second\n"},
      // No line feed in the tail: the whole tail.
      {"abcdefgh", 4, "efgh"},
      // The tail starts inside "字" (3 bytes) but holds a line feed: both go.
      {"字x\nnext\n", 9, "next\n"},
      // No line feed: the broken character becomes U+FFFD.
      {"字字", 4, "\xEF\xBF\xBD字"},
      // Invalid bytes anywhere are replaced.
      {"a\xFF\n", 10, "a\xEF\xBF\xBD\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(tail_from_line_start(c.contents, c.limit), c.expected) << c.contents;
}

}  // namespace
}  // namespace kestrix::logs
