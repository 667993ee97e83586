/*
 * Keeps the data folder owner-only: folders get mode 0700, files are created and set to 0600, and
 * a folder can be flushed so that a rename into it survives a crash.
 */
#include "storage/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace kestrix::server::storage {

namespace fs = std::filesystem;

void make_private_directory(const fs::path& folder) {
  fs::create_directories(folder);
  // replace sets exactly owner read, write and search, dropping whatever the umask or an earlier
  // mode allowed.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
}

void make_private_file(const fs::path& file) {
  // Created with the narrow mode at once, so the file is never readable by others even briefly.
  const int descriptor = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  if (descriptor < 0)
    throw std::system_error(errno, std::generic_category(), "create " + file.string());
  // The open mode applies only when the file is created, so an existing file gets its mode set
  // here.
  const int changed = ::fchmod(descriptor, 0600);
  // errno is saved before close can overwrite it.
  const int error = errno;
  ::close(descriptor);
  if (changed != 0)
    throw std::system_error(error, std::generic_category(), "chmod " + file.string());
}

void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened is returned from without flushing.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace kestrix::server::storage
