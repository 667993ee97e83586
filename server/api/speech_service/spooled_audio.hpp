// An answer's audio as it arrives, kept in a file of the data folder rather than in memory: a
// client streaming a long answer (up to 300 s, 9.6 MB) holds the server's disk, not its memory,
// until the answer is evaluated.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace kestrix::server::api::speech {

class SpooledAudio {
 public:
  // The file is made in `folder` with the first bytes; it goes with the object.
  explicit SpooledAudio(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~SpooledAudio() { remove(); }
  SpooledAudio(const SpooledAudio&) = delete;
  SpooledAudio& operator=(const SpooledAudio&) = delete;

  void append(std::string_view bytes);
  std::size_t size() const { return size_; }
  // 16-bit samples of what arrived (an odd trailing byte is half a sample and is left out); the
  // file goes, and what arrives after starts a new one.
  std::vector<std::int16_t> take_samples();

 private:
  void remove();

  std::filesystem::path folder_;
  std::filesystem::path file_;
  int fd_ = -1;
  std::size_t size_ = 0;
};

// Files of sessions cut off by a stop or a crash; removed at start-up.
std::filesystem::path spool_folder(const std::filesystem::path& data_dir);

}  // namespace kestrix::server::api::speech
