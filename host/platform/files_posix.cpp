/*
 * Wraps POSIX descriptors in File, which closes its descriptor when destroyed, and builds the
 * openers, a temporary-file maker and a read-only mapping on top of it. Moving a File hands the
 * descriptor over and leaves -1 behind, so the descriptor is closed only once. Errors are errno
 * values in the system category, either returned or set through an out parameter that is cleared
 * on success.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/files.hpp"

namespace kestrix::platform {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

// Closes the current descriptor before taking the other's; the self-check stops a self-move from
// closing the only descriptor.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

File::~File() { close(); }

std::error_code File::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return last_error();
    // A short write advances the view, so writing 10 bytes of which only 6 go through loops once
    // more for the last 4; a write interrupted by a signal is retried above.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::size_t File::read_at(std::uint64_t offset, std::span<char> buffer,
                          std::error_code& error) const {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t got = ::pread(fd_, buffer.data() + filled, buffer.size() - filled,
                                static_cast<off_t>(offset + filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = last_error();
      return filled;
    }
    // End of file returns the count so far with no error, so reading 16 bytes at offset 90 of a
    // 100-byte file answers 10.
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  error.clear();
  return filled;
}

std::uint64_t File::size(std::error_code& error) const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    error = last_error();
    return 0;
  }
  error.clear();
  return static_cast<std::uint64_t>(info.st_size);
}

std::error_code File::close() {
  if (fd_ < 0) return {};
  // The field is set to -1 before close runs, so a second close or the destructor does nothing
  // even when this close fails.
  const int result = ::close(std::exchange(fd_, -1));
  return result == 0 ? std::error_code() : last_error();
}

File open_for_writing(const std::filesystem::path& path, WriteMode mode,
                      std::filesystem::perms permissions, std::error_code& error) {
  // Append writes after the existing content, otherwise the file is emptied; the permissions
  // matter only when the file is created.
  const int flags =
      O_WRONLY | O_CREAT | O_CLOEXEC | (mode == WriteMode::append ? O_APPEND : O_TRUNC);
  File file(::open(path.c_str(), flags, static_cast<mode_t>(permissions)));
  error = file.is_open() ? std::error_code() : last_error();
  return file;
}

File open_for_reading(const std::filesystem::path& path, std::error_code& error) {
  File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  error = file.is_open() ? std::error_code() : last_error();
  return file;
}

TempFile create_private_temp_file(std::string_view prefix, std::error_code& error) {
  // mkstemp rewrites the trailing XXXXXX in place, so name holds the created file's path
  // afterwards.
  std::string name = (std::filesystem::temp_directory_path(error) / prefix).string() + "XXXXXX";
  if (error) return {};
  // mkstemp creates the file with mode 0600.
  File file(::mkstemp(name.data()));
  if (!file.is_open()) {
    error = last_error();
    return {};
  }
  error.clear();
  return {std::move(file), name};
}

MappedFile::MappedFile(const std::filesystem::path& file, std::error_code& error) {
  // The mapping stays valid once the descriptor is closed.
  const File opened = open_for_reading(file, error);
  if (error) return;
  size_ = static_cast<std::size_t>(opened.size(error));
  // An empty file is left unmapped with no error, because mmap cannot map zero bytes.
  if (error || size_ == 0) return;
  data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, opened.descriptor(), 0);
  if (data_ == MAP_FAILED) {
    error = last_error();
    data_ = nullptr;
    size_ = 0;
  }
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

}  // namespace kestrix::platform
