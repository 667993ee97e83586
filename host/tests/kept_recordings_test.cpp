#include "services/kept_recordings.hpp"

#include <gtest/gtest.h>

#include <set>

#include "services/recordings.hpp"
#include "test_support.hpp"

namespace kestrix::services {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;
using std::chrono::days;

const fs::file_time_type kNow = fs::file_time_type::clock::now();

// A recording of `bytes` bytes last written `age` ago, marked unsent when `unsent`.
void put_recording(const fs::path& root, const std::string& below, std::size_t bytes,
                   std::chrono::hours age, bool unsent) {
  const fs::path file = root / below;
  testing::write_file(file, std::string(bytes, 'r'));
  fs::last_write_time(file, kNow - age);
  if (unsent) {
    ASSERT_TRUE(mark_unsent(root, file)) << below;
  }
}

// Every file below `root`, relative to it, links listed but not followed.
Names files_below(const fs::path& root) {
  Names names;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (!it->is_directory() || it->is_symlink()) names.insert(it->path().lexically_relative(root));
  }
  return names;
}

Names folders_below(const fs::path& root) {
  Names names;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_directory() && !it->is_symlink()) names.insert(it->path().lexically_relative(root));
  }
  return names;
}

// Five recordings of 100 bytes, oldest first: two well past the age (one sent, one not), three of
// the last days. Beside them what is not a recording and must stay: a note in a minute folder,
// the logs, a recording-like file outside the day folders and a linked day folder.
class RecordingTree : public ::testing::Test {
 protected:
  void SetUp() override { make_tree(); }

  void make_tree() {
    put_recording(root_, "20250101/08-00/read_essay_old_sent.wav", 100, days(40), false);
    put_recording(root_, "20250201/09-00/t_old_unsent.wav", 100, days(39), true);
    put_recording(root_, "20250301/10-00/t_new_sent.wav", 100, days(3), false);
    put_recording(root_, "20250301/10-01/t_new_unsent.wav", 100, days(2), true);
    put_recording(root_, "20250302/11-00/t_newest_sent.wav", 100, days(1), false);
    testing::write_file(root_ / "20250101/08-00/notes.txt", "kept by the learner");
    testing::write_file(root_ / "logs/app-2025-01-01.log", "log line\n");
    testing::write_file(root_ / "stray.wav", "not in a day folder");
    testing::write_file(root_ / "2025/08-00/t_x.wav", "not a day folder's name");
    testing::write_file(outside_ / "20250105/08-00/t_linked.wav", "outside the root");
    fs::last_write_time(outside_ / "20250105/08-00/t_linked.wav", kNow - days(90));
    fs::create_directory_symlink(outside_ / "20250105", root_ / "20250105");
  }

  Names recordings_left() const {
    Names names;
    for (const auto& recording : kept_recordings(root_)) {
      names.insert(recording.file.filename().string() + (recording.unsent ? " unsent" : ""));
    }
    return names;
  }

  // What no bound or clearing may touch.
  void expect_others_untouched() const {
    EXPECT_EQ(testing::read_file(root_ / "20250101/08-00/notes.txt"), "kept by the learner");
    EXPECT_EQ(testing::read_file(root_ / "logs/app-2025-01-01.log"), "log line\n");
    EXPECT_TRUE(fs::exists(root_ / "stray.wav"));
    EXPECT_TRUE(fs::exists(root_ / "2025/08-00/t_x.wav"));
    EXPECT_TRUE(fs::exists(outside_ / "20250105/08-00/t_linked.wav"));
    EXPECT_TRUE(fs::is_symlink(root_ / "20250105"));
  }

  testing::TempHome home_;
  const fs::path root_ = home_.path() / "root";
  const fs::path outside_ = home_.path() / "outside";
};

TEST_F(RecordingTree, ListsOnlyRecordingsInDayAndMinuteFoldersOldestFirst) {
  std::vector<std::string> order;
  for (const auto& recording : kept_recordings(root_)) {
    order.push_back(recording.file.lexically_relative(root_).string());
    EXPECT_EQ(recording.bytes, 100u);
  }
  EXPECT_EQ(order, (std::vector<std::string>{
                       "20250101/08-00/read_essay_old_sent.wav", "20250201/09-00/t_old_unsent.wav",
                       "20250301/10-00/t_new_sent.wav", "20250301/10-01/t_new_unsent.wav",
                       "20250302/11-00/t_newest_sent.wav"}));
  EXPECT_EQ(to_json(summarize_recordings(root_)).dump(),
            R"({"count":5,"bytes":500,"unsentCount":2})");
}

TEST_F(RecordingTree, PruningRemovesOldSentOnesThenTheOldestSentThenUnsentOnesToTheCap) {
  struct Case {
    std::string name;
    RecordingBounds bounds;
    Names left;
    Names folders;  // what remains of the day and minute folders
  };
  const Names all_minutes_but_first_two = {"20250301", "20250301/10-00", "20250301/10-01",
                                           "20250302", "20250302/11-00"};
  const Case cases[] = {
      {"the defaults take only the old sent one",
       {},
       {"t_old_unsent.wav unsent", "t_new_sent.wav", "t_new_unsent.wav unsent",
        "t_newest_sent.wav"},
       {"20250201", "20250201/09-00", "20250301", "20250301/10-00", "20250301/10-01", "20250302",
        "20250302/11-00"}},
      {"a cap the sent ones can meet",
       {.max_bytes = 300},
       {"t_old_unsent.wav unsent", "t_new_unsent.wav unsent", "t_newest_sent.wav"},
       {"20250201", "20250201/09-00", "20250301", "20250301/10-01", "20250302", "20250302/11-00"}},
      {"a cap only unsent ones can meet",
       {.max_bytes = 150},
       {"t_new_unsent.wav unsent"},
       {"20250301", "20250301/10-01"}},
      {"no room at all", {.max_bytes = 0}, {}, {}},
      {"a short age takes every sent one",
       {.max_age = std::chrono::hours(1)},
       {"t_old_unsent.wav unsent", "t_new_unsent.wav unsent"},
       {"20250201", "20250201/09-00", "20250301", "20250301/10-01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    fs::remove_all(outside_);
    make_tree();
    const auto removed = prune_recordings(root_, kNow, c.bounds);
    EXPECT_EQ(recordings_left(), c.left);
    EXPECT_EQ(removed.count, 5 - c.left.size());
    EXPECT_EQ(removed.bytes, 100 * removed.count);
    Names folders = folders_below(root_);
    // The folders that are no recording folders stay whatever happens.
    for (const char* other : {"20250101", "20250101/08-00", "logs", "2025", "2025/08-00"}) {
      EXPECT_EQ(folders.erase(other), 1u) << other;
    }
    folders.erase(std::string(kUnsentFolderName));
    EXPECT_EQ(folders, c.folders);
    Names markers;
    for (const auto& recording : unsent_recordings(root_)) {
      markers.insert(recording.file.filename().string() + " unsent");
    }
    Names unsent_left;
    for (const auto& name : c.left) {
      if (name.ends_with(" unsent")) unsent_left.insert(name);
    }
    EXPECT_EQ(markers, unsent_left) << "a removed recording takes its marker along";
    expect_others_untouched();
  }
}

TEST_F(RecordingTree, ClearingRemovesEveryRecordingAndMarkerAndTheirEmptyFolders) {
  const auto removed = clear_recordings(root_);
  EXPECT_EQ(to_json(removed).dump(), R"({"removedCount":5,"removedBytes":500})");
  EXPECT_EQ(files_below(root_), (Names{"20250101/08-00/notes.txt", "logs/app-2025-01-01.log",
                                       "stray.wav", "2025/08-00/t_x.wav", "20250105"}));
  EXPECT_EQ(to_json(summarize_recordings(root_)).dump(),
            R"({"count":0,"bytes":0,"unsentCount":0})");
  expect_others_untouched();
  EXPECT_EQ(to_json(clear_recordings(root_)).dump(), R"({"removedCount":0,"removedBytes":0})");
}

TEST_F(RecordingTree, MarkersOfRecordingsThatAreGoneAreDropped) {
  fs::remove(root_ / "20250201/09-00/t_old_unsent.wav");
  std::vector<std::string> unsent;
  for (const auto& recording : unsent_recordings(root_)) {
    unsent.push_back(recording.file.lexically_relative(root_).string());
  }
  EXPECT_EQ(unsent, std::vector<std::string>{"20250301/10-01/t_new_unsent.wav"});
  EXPECT_EQ(files_below(root_ / kUnsentFolderName),
            Names{"20250301_10-01_t_new_unsent.wav.unsent"});
}

TEST(UnsentMarkers, OnlyRecordingsInDayAndMinuteFoldersHaveOne) {
  const fs::path root = "/data/kestrix";
  const fs::path markers = root / kUnsentFolderName;
  struct Case {
    fs::path root;
    fs::path file;
    std::optional<fs::path> marker;
  };
  const Case cases[] = {
      {root, root / "20250314/09-05/t_a.wav", markers / "20250314_09-05_t_a.wav.unsent"},
      {"/data/kestrix/", root / "20250314/09-05/t_a.wav",
       markers / "20250314_09-05_t_a.wav.unsent"},
      {root, root / "20250314/./09-05/t_a.wav", markers / "20250314_09-05_t_a.wav.unsent"},
      {root, root / "20250314/09-05/notes.txt", std::nullopt},
      {root, root / "20250314/09-05/.wav", std::nullopt},
      {root, root / "20250314/t_a.wav", std::nullopt},
      {root, root / "20250314/09-05/sub/t_a.wav", std::nullopt},
      {root, root / "2025031/09-05/t_a.wav", std::nullopt},
      {root, root / "20250314/0905/t_a.wav", std::nullopt},
      {root, root / "../other/20250314/09-05/t_a.wav", std::nullopt},
      {root, "/elsewhere/20250314/09-05/t_a.wav", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unsent_marker(c.root, c.file), c.marker) << c.file;
    if (c.marker) {
      EXPECT_EQ(marked_recording(root, *c.marker), c.file.lexically_normal());
    }
  }
  for (const char* name : {"t_a.wav", "20250314_09-05_t_a.wav", "2025031_09-05_t_a.wav.unsent",
                           "20250314_0905__t_a.wav.unsent", "20250314_09-05_notes.txt.unsent"}) {
    EXPECT_EQ(marked_recording(root, markers / name), std::nullopt) << name;
  }
}

TEST(UnsentMarkers, ASavedRecordingIsUnsentUntilMarkedSent) {
  testing::TempHome home;
  const auto saved = save_recording_at(home.path(), std::chrono::system_clock::now(), "a",
                                       std::vector<std::uint8_t>{1, 2, 3}, "read_essay");
  EXPECT_EQ(to_json(summarize_recordings(home.path())).dump(),
            R"({"count":1,"bytes":3,"unsentCount":1})");
  mark_sent(home.path(), saved.file_path);
  EXPECT_EQ(to_json(summarize_recordings(home.path())).dump(),
            R"({"count":1,"bytes":3,"unsentCount":0})");
}

}  // namespace
}  // namespace kestrix::services
