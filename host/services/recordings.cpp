#include "services/recordings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>

#include "platform/paths.hpp"
#include "text/text.hpp"

namespace kestrix::services {
namespace {

std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// Names become part of a path: only a plain token may pass, so nothing can climb out of the folder.
bool is_safe_name(std::string_view value) {
  return !value.empty() && std::all_of(value.begin(), value.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-';
  });
}

std::string local_time_text(std::chrono::system_clock::time_point now, const char* format) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char buffer[32];
  return std::string(buffer, std::strftime(buffer, sizeof buffer, format, &tm));
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

int write_all(int fd, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data = data.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

nlohmann::ordered_json to_json(const SaveRecordingResult& result) {
  return {{"filePath", result.file_path},
          {"directoryPath", result.directory_path},
          {"bytes", result.bytes}};
}

std::filesystem::path recordings_root_dir() { return platform::app_support_root(); }

SaveRecordingResult save_recording_at(const std::filesystem::path& root,
                                      std::chrono::system_clock::time_point now,
                                      std::string_view file_name, std::span<const std::uint8_t> data,
                                      std::string_view recording_type) {
  if (!is_safe_name(file_name)) throw RecordingError("非法的录音文件名: " + std::string(file_name));
  if (!is_safe_name(recording_type)) {
    throw RecordingError("非法的录音类型: " + std::string(recording_type));
  }

  const auto directory = root / local_time_text(now, "%Y%m%d") / local_time_text(now, "%H-%M");
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) throw RecordingError("创建录音目录失败: " + os_error_text(error.value()));

  const auto file = directory / (std::string(recording_type) + "_" + std::string(file_name) + ".wav");
  FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) throw RecordingError("创建录音文件失败: " + os_error_text(errno));
  if (int code = write_all(fd.get(), data); code != 0) {
    throw RecordingError("写入录音文件失败: " + os_error_text(code));
  }

  const std::string file_text = text::path_text(file);
  std::cout << "Saved recording: " << text::quoted(file_text) << " (" << data.size() << " bytes)"
            << std::endl;
  return {file_text, text::path_text(directory), data.size()};
}

SaveRecordingResult save_recording(std::string_view file_name, std::span<const std::uint8_t> data,
                                   std::string_view recording_type) {
  return save_recording_at(recordings_root_dir(), std::chrono::system_clock::now(), file_name, data,
                           recording_type);
}

}  // namespace kestrix::services
