/*
 * Keeps an answer's audio in a file that the first append creates, writing each piece at its end
 * with pwrite. take_samples reads it back as samples and then deletes it. A descriptor below zero
 * means no file exists, and remove, append and take_samples all branch on that.
 */
#include "api/speech_service/spooled_audio.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "api/session_tokens.hpp"

namespace kestrix::server::api::speech {
namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& file) {
  // errno is read here, so this must be called straight after the system call that failed.
  throw std::runtime_error(std::string(what) + " " + file.string() + ": " + std::strerror(errno));
}

}  // namespace

std::filesystem::path spool_folder(const std::filesystem::path& data_dir) {
  return data_dir / "soe-incoming";
}

void SpooledAudio::remove() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  size_ = 0;
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
}

void SpooledAudio::append(std::string_view bytes) {
  if (fd_ < 0) {
    std::filesystem::create_directories(folder_);
    file_ = folder_ / (random_hex(16) + ".pcm");
    // O_EXCL makes creation fail rather than open a file that already has this name.
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) fail("cannot create", file_);
  }
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) fail("cannot write", file_);
    bytes.remove_prefix(static_cast<std::size_t>(written));
    size_ += static_cast<std::size_t>(written);
  }
}

std::vector<std::int16_t> SpooledAudio::take_samples() {
  // Integer division drops an odd trailing byte: 9601 bytes give 4800 samples.
  std::vector<std::int16_t> samples(size_ / 2);
  auto* into = reinterpret_cast<char*>(samples.data());
  std::size_t done = 0;
  while (done < samples.size() * 2) {
    const ssize_t got =
        ::pread(fd_, into + done, samples.size() * 2 - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    // A zero-byte read means the file is shorter than the bytes counted, and it is treated as a
    // failure.
    if (got <= 0) fail("cannot read", file_);
    done += static_cast<std::size_t>(got);
  }
  remove();
  return samples;
}

}  // namespace kestrix::server::api::speech
