/*
 * Writes one answer recording to root/day/minute/TYPE_NAME.wav, with the folders named from the
 * local time of saving, then leaves a marker saying it still waits to be uploaded. Each failure
 * before the marker throws RecordingError with the Chinese text the page shows. save_recording
 * does the same with the application folder and the current time.
 */
#include "services/recordings.hpp"

#include <algorithm>
#include <iostream>

#include "platform/files.hpp"
#include "platform/local_time.hpp"
#include "platform/paths.hpp"
#include "services/kept_recordings.hpp"
#include "services/os_error_text.hpp"
#include "text/text.hpp"

namespace kestrix::services {
namespace {

// Names become part of a path: only a plain token may pass, so nothing can climb out of the folder.
bool is_safe_name(std::string_view value) {
  // Only ASCII letters, digits, '_' and '-' pass; an empty name fails, and so does any '.', '/' or
  // non-ASCII byte, which keeps ".." and separators out.
  return !value.empty() && std::all_of(value.begin(), value.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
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
                                      std::string_view file_name,
                                      std::span<const std::uint8_t> data,
                                      std::string_view recording_type) {
  // Both names are checked before any folder or file is made, so a rejected call leaves the disk
  // as it was.
  if (!is_safe_name(file_name)) throw RecordingError("非法的录音文件名: " + std::string(file_name));
  if (!is_safe_name(recording_type)) {
    throw RecordingError("非法的录音类型: " + std::string(recording_type));
  }

  // A save at local 14:05 goes into the day's folder and then "14-05"; create_directories also
  // succeeds when both already exist.
  const auto directory =
      root / platform::format_local_time(now, "%Y%m%d") / platform::format_local_time(now, "%H-%M");
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) throw RecordingError("创建录音目录失败: " + os_error_text(error));

  // Type "answer" and name "q1" give "answer_q1.wav".
  const auto file =
      directory / (std::string(recording_type) + "_" + std::string(file_name) + ".wav");
  // Made as files usually are: readable and writable for everyone, less the umask.
  platform::File out = platform::open_for_writing(file, platform::WriteMode::replace,
                                                  std::filesystem::perms{0666}, error);
  if (error) throw RecordingError("创建录音文件失败: " + os_error_text(error));
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  if (error = out.write_all(bytes); error) {
    throw RecordingError("写入录音文件失败: " + os_error_text(error));
  }

  // Unsent until an upload of it succeeds, so that a sweep sends it when the page's upload failed.
  if (!mark_unsent(root, file)) {
    std::cerr << "Could not mark the recording as unsent: " << text::quoted(text::path_text(file))
              << std::endl;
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
