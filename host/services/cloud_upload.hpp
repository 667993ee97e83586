// Uploads to the cloud object storage in its form-upload protocol (upload_single_file_to_qiniu,
// upload_recording_folder_to_qiniu, upload_unsent_recordings_to_qiniu): a signed upload token, a
// multipart POST per file with the file streamed from disk, and the content hash the service
// answers. Logged under "upload".
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "services/service_error.hpp"

namespace kestrix::services {

// An upload that did not complete, with the text the page receives.
class UploadError : public ServiceError {
 public:
  using ServiceError::ServiceError;
};

// What the caller passes with every upload; the host keeps none of it.
struct UploadAccount {
  std::string access_key;
  std::string secret_key;
  std::string bucket;
  std::optional<std::string> upload_host;  // the default endpoint when absent
  std::optional<std::string> key_prefix;
};

struct UploadSingleFileResult {
  std::string local_path;
  std::string remote_key;
  std::uint64_t size = 0;
  std::optional<std::string> hash;
  std::string upload_host;
};

struct UploadedFileResult {
  std::string local_path;
  std::string remote_key;
  std::uint64_t size = 0;
  std::optional<std::string> hash;
};

struct UploadFolderResult {
  std::string directory_path;
  std::string upload_host;
  std::vector<UploadedFileResult> uploaded_files;
};

// How long an upload may wait. An exam's submission waits for its upload, so a service that
// accepts the connection and then never answers must not hold it for ever.
struct UploadLimits {
  std::chrono::milliseconds connect{10'000};
  // No byte sent or received for this long ends the upload.
  std::chrono::seconds stall{20};
};

nlohmann::ordered_json to_json(const UploadSingleFileResult& result);
nlohmann::ordered_json to_json(const UploadedFileResult& result);
nlohmann::ordered_json to_json(const UploadFolderResult& result);

// `upload_host`, or `default_endpoint` when it is absent, without any trailing "/".
std::string upload_endpoint(const std::optional<std::string>& upload_host,
                            std::string_view default_endpoint);

// Uploads one file under its key below the application folder; a recording is marked sent.
// Throws UploadError.
UploadSingleFileResult upload_single_file_to_qiniu(const std::string& file_path,
                                                   const UploadAccount& account,
                                                   std::string_view default_endpoint,
                                                   std::stop_token stop, UploadLimits limits = {});

// Uploads every file below the folder, one after another, keyed by the folder's name and the
// file's place in it; folder links are not followed. The first failure ends it with UploadError
// (files sent before it stay in the bucket).
UploadFolderResult upload_recording_folder_to_qiniu(const std::string& local_directory,
                                                    const UploadAccount& account,
                                                    std::string_view default_endpoint,
                                                    std::stop_token stop, UploadLimits limits = {});

struct UnsentRecordingsResult {
  // Another sweep was under way; this one sent nothing.
  bool already_running = false;
  std::string upload_host;
  std::vector<UploadedFileResult> uploaded_files;
};

nlohmann::ordered_json to_json(const UnsentRecordingsResult& result);

// Uploads the recordings below `root` that are still marked unsent, oldest first, each under the
// key a single upload gives it, and marks each sent. Recordings saved within the last minute, and
// files another upload is sending, are left to that upload. A file that cannot be read is skipped;
// any other failure ends the sweep with UploadError, the rest staying unsent for the next one.
UnsentRecordingsResult upload_unsent_recordings_to_qiniu(const std::filesystem::path& root,
                                                         const UploadAccount& account,
                                                         std::string_view default_endpoint,
                                                         std::stop_token stop,
                                                         UploadLimits limits = {});

// The regular files below `folder` (links to files included), depth first in the order the
// system lists each folder; links to folders are not followed and unreadable entries are skipped.
std::vector<std::filesystem::path> files_to_upload(const std::filesystem::path& folder);

}  // namespace kestrix::services
