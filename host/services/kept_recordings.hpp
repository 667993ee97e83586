// The answer recordings kept on disk (root/YYYYMMDD/HH-MM/*.wav): which of them still wait to be
// uploaded, how much room they take, and the bounds that keep them from filling the disk.
//
// A recording still to be uploaded has a marker in root/unsent-recordings/, named after its day,
// minute and file. Markers live apart from the recordings so that a folder upload never sends
// them; a recording without one counts as sent (those saved before markers existed included).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kestrix::services {

inline constexpr std::string_view kUnsentFolderName = "unsent-recordings";

struct KeptRecording {
  std::filesystem::path file;
  std::uint64_t bytes = 0;
  std::filesystem::file_time_type modified;
  bool unsent = false;
};

// Every recording below `root`, oldest first. Only regular files named *.wav in real (not linked)
// day and minute folders count.
std::vector<KeptRecording> kept_recordings(const std::filesystem::path& root);

// The marker of `file` when it is a recording below `root` (root/YYYYMMDD/HH-MM/NAME.wav).
std::optional<std::filesystem::path> unsent_marker(const std::filesystem::path& root,
                                                   const std::filesystem::path& file);

// The recording a marker stands for; nullopt for a file in the marker folder that is not one.
std::optional<std::filesystem::path> marked_recording(const std::filesystem::path& root,
                                                      const std::filesystem::path& marker);

// False when `file` is no recording below `root` or the marker could not be written.
bool mark_unsent(const std::filesystem::path& root, const std::filesystem::path& file);
// Nothing happens for a file that has no marker.
void mark_sent(const std::filesystem::path& root, const std::filesystem::path& file);

// The recordings whose markers say they are unsent, oldest first; markers whose recording is gone
// are removed on the way.
std::vector<KeptRecording> unsent_recordings(const std::filesystem::path& root);

struct RecordingsSummary {
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
  std::uint64_t unsent_count = 0;
};

nlohmann::ordered_json to_json(const RecordingsSummary& summary);
RecordingsSummary summarize_recordings(const std::filesystem::path& root);

struct RecordingBounds {
  // A 240-second answer takes about 7.7 MB: this keeps well over a hundred of them.
  std::uint64_t max_bytes = std::uint64_t{1} << 30;
  // Sent recordings older than this go even below the size cap.
  std::chrono::hours max_age{24 * 30};
};

struct RemovedRecordings {
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
};

nlohmann::ordered_json to_json(const RemovedRecordings& removed);

// Removes sent recordings older than the age, then the oldest sent ones while the total is above
// the cap, then the oldest unsent ones while it still is; folders left empty go too.
RemovedRecordings prune_recordings(const std::filesystem::path& root,
                                   std::filesystem::file_time_type now,
                                   RecordingBounds bounds = {});

// Removes every recording and marker below `root`, and the folders left empty.
RemovedRecordings clear_recordings(const std::filesystem::path& root);

// Uploads that are sending a file now, so that a sweep of unsent recordings leaves that file to
// them. Held for the duration of one upload.
class SendingClaim {
 public:
  // Counts `file` as being sent, whoever else sends it too.
  explicit SendingClaim(const std::filesystem::path& file);
  // A claim only when no other upload holds `file`.
  static std::optional<SendingClaim> try_claim(const std::filesystem::path& file);
  SendingClaim(SendingClaim&& other) noexcept;
  SendingClaim& operator=(SendingClaim&&) = delete;
  ~SendingClaim();

 private:
  SendingClaim() = default;
  std::string key_;
};

}  // namespace kestrix::services
