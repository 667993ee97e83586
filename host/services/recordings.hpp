// Answer recordings on disk: one folder per local day, one sub-folder per minute.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "services/service_error.hpp"

namespace kestrix::services {

// A recording that could not be saved, with the text the page receives.
class RecordingError : public ServiceError {
 public:
  using ServiceError::ServiceError;
};

struct SaveRecordingResult {
  std::string file_path;
  std::string directory_path;
  std::uint64_t bytes = 0;
};

nlohmann::ordered_json to_json(const SaveRecordingResult& result);

std::filesystem::path recordings_root_dir();

// Saves below `root` using the local time `now`; throws RecordingError.
SaveRecordingResult save_recording_at(const std::filesystem::path& root,
                                      std::chrono::system_clock::time_point now,
                                      std::string_view file_name, std::span<const std::uint8_t> data,
                                      std::string_view recording_type);

SaveRecordingResult save_recording(std::string_view file_name, std::span<const std::uint8_t> data,
                                   std::string_view recording_type);

}  // namespace kestrix::services
