#include <stdio.h>

#include <cerrno>

#include "platform/files.hpp"

namespace kestrix::platform {

std::error_code exchange_folders(const std::filesystem::path& a, const std::filesystem::path& b) {
  // APFS swaps the two entries atomically; other file systems answer ENOTSUP.
  if (::renamex_np(a.c_str(), b.c_str(), RENAME_SWAP) != 0) {
    return {errno, std::system_category()};
  }
  return {};
}

}  // namespace kestrix::platform
