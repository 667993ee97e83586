/*
 * Swaps the two paths atomically with renameat2 and RENAME_EXCHANGE; errno becomes the returned
 * system error code.
 */
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "platform/files.hpp"

namespace kestrix::platform {

std::error_code exchange_folders(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) {
    return {errno, std::system_category()};
  }
  return {};
}

}  // namespace kestrix::platform
