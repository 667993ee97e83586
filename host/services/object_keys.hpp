// Object keys of uploaded files: the key prefix, then where the file sits, joined with "/".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix::services {

// File names that are not valid UTF-8 are sent as these.
inline constexpr std::string_view kFallbackFileName = "recording.wav";
inline constexpr std::string_view kFallbackFolderName = "recordings";

// The file's last path component when it is valid UTF-8, else kFallbackFileName.
std::string upload_file_name(const std::filesystem::path& file);

// prefix / the file's folder relative to `root` (left out when the folder is not below `root` or
// is `root` itself) / the file's name. Empty parts are left out.
std::string build_remote_key_for_file_below(const std::filesystem::path& root,
                                            const std::filesystem::path& file,
                                            const std::optional<std::string>& prefix);

// The same below the application folder, where recordings are saved.
std::string build_remote_key_for_file(const std::filesystem::path& file,
                                      const std::optional<std::string>& prefix);

// prefix / the uploaded folder's own name (kFallbackFolderName when it has none in UTF-8) / the
// file's path relative to that folder (its whole path when it is not below it).
std::string build_remote_key(const std::filesystem::path& folder, const std::filesystem::path& file,
                             const std::optional<std::string>& prefix);

}  // namespace kestrix::services
