// The data folder holds learners' numbers, answers and tokens: only its owner may read it.
#pragma once

#include <filesystem>

namespace kestrix::server::storage {

// Creates the folder (and its parents) if needed and sets it to 0700.
void make_private_directory(const std::filesystem::path& folder);

// Creates the file empty if needed and sets it to 0600.
void make_private_file(const std::filesystem::path& file);

// Flushes the folder itself, so that a file renamed into it is still there after a crash.
void sync_folder(const std::filesystem::path& folder);

}  // namespace kestrix::server::storage
