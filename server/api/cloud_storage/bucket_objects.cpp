#include "api/cloud_storage/bucket_objects.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "api/cloud_storage/cloud_storage_store.hpp"
#include "api/cloud_storage/content_hash.hpp"
#include "api/local_time.hpp"
#include "api/session_tokens.hpp"
#include "storage/private_files.hpp"

namespace kestrix::server::api::cloud_storage {
namespace {

namespace fs = std::filesystem;

// In the data folder but outside media/, so that a file being written is never served.
fs::path incoming_folder(const ServerContext& context) {
  return context.config.data_dir / "cloud-incoming";
}

// Closes the descriptor and removes the file unless it was kept.
class TemporaryFile {
 public:
  explicit TemporaryFile(fs::path path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) fail("cannot create");
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) {
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }

  // Writes everything and flushes it to the disk, so that a rename after a crash never shows an
  // object whose bytes were lost.
  void write_all(std::string_view data) {
    while (!data.empty()) {
      const ssize_t written = ::write(fd_, data.data(), data.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        fail("cannot write");
      }
      data.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fsync(fd_) != 0) fail("cannot flush");
    if (::close(fd_) != 0) {
      fd_ = -1;
      fail("cannot close");
    }
    fd_ = -1;
  }

  const fs::path& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  [[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string(what) + " " + path_.string() + ": " +
                             std::strerror(errno));
  }

  fs::path path_;
  int fd_ = -1;
  bool kept_ = false;
};

// The object's path, its folders made; throws KeyConflict when a folder on the way is an object
// or a link, or the path itself is a folder.
fs::path prepare_object_path(const fs::path& bucket_dir, const std::string& key) {
  const fs::path target = bucket_dir / fs::path(key);
  fs::path walked = bucket_dir;
  std::error_code error;
  for (const auto& segment : fs::path(key).parent_path()) {
    walked /= segment;
    const auto status = fs::symlink_status(walked, error);
    if (fs::is_symlink(status)) throw KeyConflict("key passes through a link");
    if (fs::exists(status) && !fs::is_directory(status)) {
      throw KeyConflict("key passes through an existing object");
    }
  }
  const auto status = fs::symlink_status(target, error);
  if (fs::is_symlink(status)) throw KeyConflict("key names a link");
  if (fs::is_directory(status)) throw KeyConflict("key names a folder of other objects");
  fs::create_directories(target.parent_path(), error);
  // Another upload may have stored an object where a folder is needed since the look above.
  if (error == std::errc::not_a_directory || error == std::errc::file_exists) {
    throw KeyConflict("key passes through an existing object");
  }
  if (error) throw fs::filesystem_error("cannot make the object's folder", target, error);
  return target;
}

std::string quota_text(std::uint64_t used, std::uint64_t adding, std::uint64_t allowed) {
  return "storage limit of this access key reached: " + std::to_string(used) + " bytes stored, " +
         std::to_string(adding) + " more would pass the limit of " + std::to_string(allowed) +
         " bytes";
}

}  // namespace

fs::path bucket_folder(const ServerContext& context, const std::string& bucket) {
  return context.media_dir() / "cloud" / bucket;
}

void remove_incoming_leftovers(const ServerContext& context) {
  std::error_code ignored;
  fs::remove_all(incoming_folder(context), ignored);
}

StoredObject store_object(ServerContext& context, const std::string& access_key,
                          const std::string& bucket, const std::string& key,
                          std::string_view data) {
  const std::uint64_t allowed = context.config.limits.cloud_bytes_per_access_key;
  const auto size = static_cast<std::uint64_t>(data.size());
  const auto over_quota = [&](std::int64_t stored) {
    return static_cast<std::uint64_t>(stored) + size > allowed;
  };
  // A first look before the bytes are written, so that a full account costs no disk work.
  {
    auto db = context.db.lease();
    const std::int64_t stored = bytes_stored_besides(*db, access_key, bucket, key);
    if (over_quota(stored)) throw QuotaExceeded(quota_text(stored, size, allowed));
  }

  const fs::path target = prepare_object_path(bucket_folder(context, bucket), key);
  const std::string hash = content_hash(data);
  fs::create_directories(incoming_folder(context));
  TemporaryFile file(incoming_folder(context) / (random_hex(16) + ".part"));
  file.write_all(data);

  // The check again, with the record and the rename in one transaction: uploads of one access key
  // running at once cannot pass the limit together.
  auto db = context.db.lease();
  storage::Transaction transaction(*db);
  const std::int64_t stored = bytes_stored_besides(*db, access_key, bucket, key);
  if (over_quota(stored)) throw QuotaExceeded(quota_text(stored, size, allowed));
  put_object(*db, {bucket, key, access_key, static_cast<std::int64_t>(size), hash, now_seconds()});
  std::error_code error;
  fs::rename(file.path(), target, error);
  if (error == std::errc::is_a_directory || error == std::errc::directory_not_empty ||
      error == std::errc::not_a_directory) {
    throw KeyConflict("key names a folder of other objects");
  }
  if (error) throw fs::filesystem_error("cannot store the object", target, error);
  file.keep();
  transaction.commit();
  storage::sync_folder(target.parent_path());
  return {hash, size};
}

}  // namespace kestrix::server::api::cloud_storage
