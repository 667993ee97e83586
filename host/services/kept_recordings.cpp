/*
 * Manages recordings stored as root/day/minute/name.wav, where an empty marker file for each
 * unsent recording sits in a flat folder under root. kept_recordings walks the day and minute
 * folders and checks each file's marker. unsent_recordings walks the marker folder instead and
 * deletes markers whose recording no longer exists. prune_recordings and clear_recordings build on
 * kept_recordings, removing each file with its marker and then any folders left empty. A
 * process-wide, mutex-guarded count per normalized path lets SendingClaim keep a recording from
 * being claimed twice for sending.
 */
#include "services/kept_recordings.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/files.hpp"

namespace kestrix::services {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMarkerEnding = ".unsent";
constexpr std::string_view kRecordingEnding = ".wav";

// True for an empty string; the callers' length checks keep empty parts out.
bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "20250314": how save_recording names a day's folder.
bool is_day_name(std::string_view name) { return name.size() == 8 && all_digits(name); }

// "09-05": how save_recording names a minute's folder.
bool is_minute_name(std::string_view name) {
  return name.size() == 5 && name[2] == '-' && all_digits(name.substr(0, 2)) &&
         all_digits(name.substr(3));
}

// A bare ".wav" is rejected by the length test.
bool is_recording_name(std::string_view name) {
  return name.size() > kRecordingEnding.size() && name.ends_with(kRecordingEnding) &&
         name.find('/') == std::string_view::npos;
}

// Strips a trailing separator, which lexically_normal keeps: "/r/" becomes "/r", so
// lexically_relative yields "20250314/09-05/a.wav" instead of a path with an empty first part.
fs::path normal_root(const fs::path& root) {
  fs::path normal = root.lexically_normal();
  if (normal.filename().empty() && normal.has_parent_path()) normal = normal.parent_path();
  return normal;
}

// Uses symlink_status, so a link to a folder does not count; a status error also gives false.
bool is_real_folder(const fs::directory_entry& entry) {
  std::error_code error;
  return fs::is_directory(entry.symlink_status(error)) && !error;
}

// The entries of `folder`; none when it cannot be listed. A listing error ends the listing.
std::vector<fs::directory_entry> entries_of(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  // A failed open leaves the list empty; a failed step keeps what was read so far.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) entries.push_back(*it);
  return entries;
}

// Calls `visit(minute_folder)` for every day/minute folder below `root`, links not followed.
template <typename Visit>
void for_each_minute_folder(const fs::path& root, Visit visit) {
  // Folders are visited in directory-iteration order, which is not sorted.
  for (const auto& day : entries_of(root)) {
    if (!is_day_name(day.path().filename().native()) || !is_real_folder(day)) continue;
    for (const auto& minute : entries_of(day.path())) {
      if (!is_minute_name(minute.path().filename().native()) || !is_real_folder(minute)) continue;
      visit(minute.path());
    }
  }
}

std::optional<KeptRecording> recording_at(const fs::path& file) {
  std::error_code error;
  // Links are never recordings, even when they point to a regular file.
  if (!fs::is_regular_file(fs::symlink_status(file, error)) || error) return std::nullopt;
  KeptRecording recording;
  recording.file = file;
  recording.bytes = fs::file_size(file, error);
  // An unreadable size counts as 0 bytes.
  if (error) recording.bytes = 0;
  recording.modified = fs::last_write_time(file, error);
  // An unreadable time sorts the file as oldest, so it falls under any age cutoff first.
  if (error) recording.modified = fs::file_time_type::min();
  return recording;
}

bool exists_here(const fs::path& path) {
  std::error_code error;
  // Also true for a dangling link, since the link itself is checked.
  return fs::exists(fs::symlink_status(path, error));
}

void sort_oldest_first(std::vector<KeptRecording>& recordings) {
  std::sort(recordings.begin(), recordings.end(), [](const auto& a, const auto& b) {
    // Ties on time fall back to the path, so equal-time files always come in the same order.
    return a.modified != b.modified ? a.modified < b.modified : a.file < b.file;
  });
}

// Removes the recording and its marker; false when the recording stayed.
bool remove_recording(const fs::path& root, const KeptRecording& recording) {
  std::error_code error;
  // fs::remove answers false when nothing was there, which is reported as "stayed" too.
  if (!fs::remove(recording.file, error) || error) return false;
  // A failure to remove the marker is ignored and still counts as success.
  if (auto marker = unsent_marker(root, recording.file)) fs::remove(*marker, error);
  return true;
}

// Day and minute folders that hold nothing any more. rmdir removes only empty folders, so
// nothing else can go with them.
void remove_empty_folders(const fs::path& root) {
  // Removing a folder that still holds files fails quietly, so only empty ones go.
  std::vector<fs::path> days;
  for_each_minute_folder(root, [&days](const fs::path& minute) {
    std::error_code error;
    fs::remove(minute, error);
    // Minute folders of one day are visited consecutively, so comparing with the last entry is
    // enough to avoid duplicates.
    if (days.empty() || days.back() != minute.parent_path()) days.push_back(minute.parent_path());
  });
  for (const auto& day : days) {
    std::error_code error;
    fs::remove(day, error);
  }
  std::error_code error;
  // The marker folder goes too, when it is empty.
  fs::remove(root / kUnsentFolderName, error);
}

std::mutex claims_mutex;
// Holders per normalized path; an entry exists only while its count is above zero.
std::map<std::string, int> claims;

}  // namespace

std::vector<KeptRecording> kept_recordings(const fs::path& root) {
  std::vector<KeptRecording> recordings;
  for_each_minute_folder(root, [&](const fs::path& minute) {
    for (const auto& entry : entries_of(minute)) {
      if (!is_recording_name(entry.path().filename().native())) continue;
      if (auto recording = recording_at(entry.path())) {
        const auto marker = unsent_marker(root, recording->file);
        // Markers are looked up by the recording's path, not by listing the marker folder.
        recording->unsent = marker && exists_here(*marker);
        recordings.push_back(std::move(*recording));
      }
    }
  });
  sort_oldest_first(recordings);
  return recordings;
}

std::optional<fs::path> unsent_marker(const fs::path& root, const fs::path& file) {
  // A file outside root gives ".." parts, so it fails the three-part check below.
  const fs::path below = file.lexically_normal().lexically_relative(normal_root(root));
  std::vector<std::string> parts;
  for (const auto& part : below) parts.push_back(part.native());
  if (parts.size() != 3 || !is_day_name(parts[0]) || !is_minute_name(parts[1]) ||
      !is_recording_name(parts[2])) {
    return std::nullopt;
  }
  // For example, "/r/20250314/09-05/a.wav" maps to root / kUnsentFolderName /
  // "20250314_09-05_a.wav.unsent".
  return root / kUnsentFolderName /
         (parts[0] + "_" + parts[1] + "_" + parts[2] + std::string(kMarkerEnding));
}

std::optional<fs::path> marked_recording(const fs::path& root, const fs::path& marker) {
  const std::string name = marker.filename().native();
  // Inverts unsent_marker by fixed positions: the day occupies characters 0–7, '_' is at 8, the
  // minute is at 9–13, '_' is at 14, and the file name runs from 15 up to the ending.
  if (!name.ends_with(kMarkerEnding) || name.size() < 15 || name[8] != '_' || name[14] != '_') {
    return std::nullopt;
  }
  const std::string day = name.substr(0, 8);
  const std::string minute = name.substr(9, 5);
  const std::string file = name.substr(15, name.size() - 15 - kMarkerEnding.size());
  if (!is_day_name(day) || !is_minute_name(minute) || !is_recording_name(file)) return std::nullopt;
  return root / day / minute / file;
}

bool mark_unsent(const fs::path& root, const fs::path& file) {
  const auto marker = unsent_marker(root, file);
  if (!marker) return false;
  std::error_code error;
  fs::create_directories(marker->parent_path(), error);
  if (error) return false;
  // Replaces any existing marker, leaving an empty file.
  platform::File out =
      platform::open_for_writing(*marker, platform::WriteMode::replace, fs::perms{0666}, error);
  // True only when opening succeeded and close reports no failure.
  return !error && !out.close();
}

void mark_sent(const fs::path& root, const fs::path& file) {
  if (const auto marker = unsent_marker(root, file)) {
    std::error_code error;
    // Removal errors are ignored, and a file outside the layout has no marker to remove.
    fs::remove(*marker, error);
  }
}

std::vector<KeptRecording> unsent_recordings(const fs::path& root) {
  std::vector<KeptRecording> recordings;
  for (const auto& entry : entries_of(root / kUnsentFolderName)) {
    // Marker names that do not decode are skipped and left in place.
    const auto file = marked_recording(root, entry.path());
    if (!file) continue;
    if (auto recording = recording_at(*file)) {
      recording->unsent = true;
      recordings.push_back(std::move(*recording));
    } else if (!exists_here(*file)) {
      std::error_code error;
      fs::remove(entry.path(), error);
    }
  }
  sort_oldest_first(recordings);
  return recordings;
}

nlohmann::ordered_json to_json(const RecordingsSummary& summary) {
  return {
      {"count", summary.count}, {"bytes", summary.bytes}, {"unsentCount", summary.unsent_count}};
}

RecordingsSummary summarize_recordings(const fs::path& root) {
  RecordingsSummary summary;
  // Sent and unsent recordings both count toward count and bytes.
  for (const auto& recording : kept_recordings(root)) {
    ++summary.count;
    summary.bytes += recording.bytes;
    if (recording.unsent) ++summary.unsent_count;
  }
  return summary;
}

nlohmann::ordered_json to_json(const RemovedRecordings& removed) {
  return {{"removedCount", removed.count}, {"removedBytes", removed.bytes}};
}

RemovedRecordings prune_recordings(const fs::path& root, fs::file_time_type now,
                                   RecordingBounds bounds) {
  std::vector<KeptRecording> recordings = kept_recordings(root);
  std::uint64_t total = 0;
  for (const auto& recording : recordings) total += recording.bytes;

  RemovedRecordings removed;
  std::vector<bool> gone(recordings.size(), false);
  // A failed removal leaves the total unchanged, and the loops go on to the next recording.
  auto remove_at = [&](std::size_t i) {
    if (!remove_recording(root, recordings[i])) return;
    gone[i] = true;
    ++removed.count;
    removed.bytes += recordings[i].bytes;
    total -= recordings[i].bytes;
  };

  const auto cutoff = now - bounds.max_age;
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    // The age pass removes only sent recordings, however old the unsent ones are.
    if (!recordings[i].unsent && recordings[i].modified < cutoff) remove_at(i);
  }
  // Unsent recordings are still wanted: they go only when the sent ones did not free enough.
  for (const bool unsent : {false, true}) {
    // Oldest first, sent ones before unsent. For example, with 100 MB total and a 60 MB bound,
    // sent recordings of 30 and 20 MB are removed (100→70→50) and unsent ones stay.
    for (std::size_t i = 0; i < recordings.size() && total > bounds.max_bytes; ++i) {
      if (!gone[i] && recordings[i].unsent == unsent) remove_at(i);
    }
  }
  // Folder cleanup runs only when something was removed.
  if (removed.count > 0) remove_empty_folders(root);
  return removed;
}

RemovedRecordings clear_recordings(const fs::path& root) {
  RemovedRecordings removed;
  // Unsent recordings are removed too.
  for (const auto& recording : kept_recordings(root)) {
    if (!remove_recording(root, recording)) continue;
    ++removed.count;
    removed.bytes += recording.bytes;
  }
  unsent_recordings(root);  // drops markers whose recording is gone
  remove_empty_folders(root);
  return removed;
}

// Always adds a holder, even when the path is already claimed; only try_claim refuses.
SendingClaim::SendingClaim(const fs::path& file) : key_(file.lexically_normal().native()) {
  std::lock_guard lock(claims_mutex);
  ++claims[key_];
}

std::optional<SendingClaim> SendingClaim::try_claim(const fs::path& file) {
  // Starts with an empty key, which the destructor ignores, so a refused claim releases nothing.
  SendingClaim claim;
  const std::string key = file.lexically_normal().native();
  std::lock_guard lock(claims_mutex);
  if (claims.contains(key)) return std::nullopt;
  claims[key] = 1;
  claim.key_ = key;
  return claim;
}

SendingClaim::SendingClaim(SendingClaim&& other) noexcept : key_(std::move(other.key_)) {
  // Clearing the source means that only the moved-to claim releases the count.
  other.key_.clear();
}

SendingClaim::~SendingClaim() {
  if (key_.empty()) return;
  std::lock_guard lock(claims_mutex);
  // Erasing at zero lets try_claim succeed for that path again.
  if (auto it = claims.find(key_); it != claims.end() && --it->second == 0) claims.erase(it);
}

}  // namespace kestrix::services
