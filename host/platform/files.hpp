// Files as the services need them from the operating system: descriptors that close themselves,
// private temporary files, read-only mappings, and two folders exchanged in one step.
// files_posix.cpp serves Linux and macOS alike; files_linux.cpp and files_macos.cpp hold what
// differs between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

namespace kestrix::platform {

// An open file, closed with the object.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  bool is_open() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }

  // Writes every byte, going on after interruptions and short writes; the failing write's error.
  std::error_code write_all(std::string_view bytes);

  // Reads up to `buffer.size()` bytes starting at `offset`, going on after interruptions; fewer
  // only at the end of the file. Leaves the file position alone, so readers need not share it.
  std::size_t read_at(std::uint64_t offset, std::span<char> buffer, std::error_code& error) const;

  // The open file's size now.
  std::uint64_t size(std::error_code& error) const;

  // Closes now, with what closing reports (a write the system could not complete); the object is
  // closed afterwards either way.
  std::error_code close();

 private:
  int fd_ = -1;
};

enum class WriteMode { replace, append };

// Opens `path` for writing, creating it with `permissions` (less the umask) when it is new.
// Closed, with `error` set, when it cannot be opened.
File open_for_writing(const std::filesystem::path& path, WriteMode mode,
                      std::filesystem::perms permissions, std::error_code& error);

// Opens `path` for reading. Closed, with `error` set, when it cannot be opened.
File open_for_reading(const std::filesystem::path& path, std::error_code& error);

struct TempFile {
  File file;
  std::filesystem::path path;
};

// A new file in the system's temporary folder, named `prefix` plus a unique ending and readable
// by this user only. Closed, with `error` set, when none can be made.
TempFile create_private_temp_file(std::string_view prefix, std::error_code& error);

// A file's bytes, mapped read-only for as long as the object lives.
class MappedFile {
 public:
  // Empty, with `error` set, when the file cannot be read.
  MappedFile(const std::filesystem::path& file, std::error_code& error);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// Swaps two existing folders in one step: each path then names what the other held, and no
// moment exists at which either is missing or half of each.
std::error_code exchange_folders(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kestrix::platform
