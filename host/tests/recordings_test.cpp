/*
 * Tests how recordings are saved: each file goes below a root into a day folder and an hour-minute
 * folder of local time, named type_name.wav, and the name and type are checked before anything is
 * created. Failures arrive as RecordingError with a fixed message prefix. The tests also cover the
 * JSON form of a result and how the root follows XDG_DATA_HOME and HOME.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "services/recordings.hpp"
#include "test_support.hpp"

namespace kestrix::services {
namespace {

using testing::TempHome;
namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Builds a time point from local calendar fields; tm_isdst = -1 lets mktime decide daylight saving
// itself, so the wall-clock time given is the one the folders are named after.
Clock::time_point local_time(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return Clock::from_time_t(std::mktime(&tm));
}

// Twelve bytes with RIFF and WAVE markers and zero sizes; the file must hold exactly these bytes,
// so the result reports 12.
const std::vector<std::uint8_t> kWav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};

TEST(SaveRecording, FilesByDayAndMinuteWithTheTypeFirst) {
  TempHome home;
  const fs::path root = home.path() / "root";
  // 09:05:59 on 14 March 2025 lands in 20250314/09-05. Seconds make no folder, and the type comes
  // before the name in the file name.
  auto result = save_recording_at(root, local_time(2025, 3, 14, 9, 5, 59), "20250314090559_ab12cd",
                                  kWav, "single_syllable");
  const fs::path minute = root / "20250314" / "09-05";
  EXPECT_EQ(result.directory_path, minute.string());
  EXPECT_EQ(result.file_path, (minute / "single_syllable_20250314090559_ab12cd.wav").string());
  EXPECT_EQ(result.bytes, kWav.size());
  EXPECT_EQ(testing::read_file(result.file_path), std::string(kWav.begin(), kWav.end()));
  // The dump is compared as one string, so the keys must come in the order filePath,
  // directoryPath, bytes.
  EXPECT_EQ(to_json(result).dump(),
            R"({"filePath":")" + result.file_path + R"(","directoryPath":")" + result.directory_path +
                R"(","bytes":12})");
}

TEST(SaveRecording, MinuteAndMidnightBoundaries) {
  TempHome home;
  const fs::path root = home.path();
  // The last second of 2025 and the first of 2026 fall into different day and minute folders,
  // while 00:00:40 reuses 00-00.
  auto before = save_recording_at(root, local_time(2025, 12, 31, 23, 59, 59), "a", kWav, "t");
  auto after = save_recording_at(root, local_time(2026, 1, 1, 0, 0, 0), "b", kWav, "t");
  EXPECT_EQ(before.directory_path, (root / "20251231" / "23-59").string());
  EXPECT_EQ(after.directory_path, (root / "20260101" / "00-00").string());
  auto same_minute = save_recording_at(root, local_time(2026, 1, 1, 0, 0, 40), "c", kWav, "t");
  EXPECT_EQ(same_minute.directory_path, after.directory_path);
}

// The same name and type twice in one minute overwrite each other: the second data remains and the
// minute folder holds one entry.
TEST(SaveRecording, SameNameInTheSameMinuteKeepsTheLaterRecording) {
  TempHome home;
  auto when = local_time(2025, 6, 1, 12, 0, 0);
  save_recording_at(home.path(), when, "dup", kWav, "read_essay");
  auto second = save_recording_at(home.path(), when, "dup", std::vector<std::uint8_t>{1, 2}, "read_essay");
  EXPECT_EQ(testing::read_file(second.file_path), std::string("\x01\x02"));
  EXPECT_EQ(std::distance(fs::directory_iterator(second.directory_path), fs::directory_iterator()), 1);
}

TEST(SaveRecording, EmptyDataMakesAnEmptyFile) {
  TempHome home;
  // An empty vector still makes a file, of size zero.
  auto result = save_recording_at(home.path(), Clock::now(), "empty", {}, "test_voice");
  EXPECT_EQ(result.bytes, 0u);
  EXPECT_EQ(fs::file_size(result.file_path), 0u);
}

TEST(SaveRecording, RejectsNamesThatAreNotPlainTokens) {
  TempHome home;
  const fs::path root = home.path() / "root";
  struct Case {
    std::string file_name;
    std::string type;
    std::string error;
  };
  // As these cases show, names and types accept only ASCII letters, digits, underscores and
  // hyphens, and must not be empty. Dots, slashes, spaces and non-ASCII characters are refused,
  // and the message repeats the rejected value after the prefix.
  const Case cases[] = {
      {"../escape", "t", "非法的录音文件名: ../escape"},
      {"a/b", "t", "非法的录音文件名: a/b"},
      {"", "t", "非法的录音文件名: "},
      {"name.wav", "t", "非法的录音文件名: name.wav"},
      {"名字", "t", "非法的录音文件名: 名字"},
      {"ok", "..", "非法的录音类型: .."},
      {"ok", "/tmp/x", "非法的录音类型: /tmp/x"},
      {"ok", "", "非法的录音类型: "},
      {"ok", "a b", "非法的录音类型: a b"},
  };
  for (const auto& c : cases) {
    try {
      save_recording_at(root, Clock::now(), c.file_name, kWav, c.type);
      ADD_FAILURE() << "accepted " << c.file_name << " / " << c.type;
    } catch (const RecordingError& failure) {
      EXPECT_EQ(failure.what(), c.error);
    }
  }
  // The root never appears, so both checks run before any folder is created.
  EXPECT_FALSE(fs::exists(root)) << "nothing is created before the names are checked";
  EXPECT_NO_THROW(save_recording_at(root, Clock::now(), "Az09_-x", kWav, "multi_syllable"));
}

TEST(SaveRecording, ReportsFileSystemFailuresWithTheirPrefix) {
  TempHome home;
  // A plain file at the root path makes folder creation fail; the message carries the folder
  // prefix and the operating system's error number in parentheses.
  testing::write_file(home.path() / "blocked", "a file where the folders should go");
  try {
    save_recording_at(home.path() / "blocked", Clock::now(), "a", kWav, "t");
    ADD_FAILURE() << "saved below a file";
  } catch (const RecordingError& failure) {
    EXPECT_TRUE(std::string(failure.what()).starts_with("创建录音目录失败: ")) << failure.what();
    EXPECT_NE(std::string(failure.what()).find("(os error 20)"), std::string::npos) << failure.what();
  }
  // A folder standing where the file should go cannot be opened for writing, even by root.
  auto when = Clock::now();
  auto made = save_recording_at(home.path(), when, "a", kWav, "t");
  // The same time gives the same minute folder, so a folder named t_b.wav occupies the path of the
  // next save's file and the file-creation prefix is reported.
  fs::create_directories(fs::path(made.directory_path) / "t_b.wav");
  try {
    save_recording_at(home.path(), when, "b", kWav, "t");
    ADD_FAILURE() << "wrote over a folder";
  } catch (const RecordingError& failure) {
    EXPECT_TRUE(std::string(failure.what()).starts_with("创建录音文件失败: ")) << failure.what();
  }
}

// recordings_root_dir uses XDG_DATA_HOME/kestrix when that is absolute, ignores a relative value
// in favour of HOME/.local/share/kestrix, and with neither set uses a path relative to the current
// folder.
TEST(RecordingsRoot, FollowsTheDataHome) {
  TempHome home;
  EXPECT_EQ(recordings_root_dir(), home.path() / ".local/share/kestrix");
  setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(recordings_root_dir(), fs::path("/srv/data/kestrix"));
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(recordings_root_dir(), home.path() / ".local/share/kestrix");
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  EXPECT_EQ(recordings_root_dir(), fs::path("./.local/share/kestrix"));
}

TEST(SaveRecording, WithoutHomeWritesRelativeToTheCurrentFolder) {
  TempHome home;
  const fs::path previous = fs::current_path();
  // Moving into the temporary home makes the relative fallback land inside it; the previous folder
  // is restored right after the save.
  fs::current_path(home.path());
  unsetenv("HOME");
  auto result = save_recording(std::string("relative"), kWav, "test_voice");
  fs::current_path(previous);
  EXPECT_TRUE(result.file_path.starts_with("./.local/share/kestrix/")) << result.file_path;
  // file_path stays relative, so joining it to the home finds the file.
  EXPECT_TRUE(fs::exists(home.path() / result.file_path));
}

}  // namespace
}  // namespace kestrix::services
