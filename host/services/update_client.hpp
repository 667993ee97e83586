// The self-updater's work: asking the endpoint for a newer version, downloading the package, and
// replacing the installed application folder with the package's contents once its signature holds.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "services/service_error.hpp"
#include "services/update_manifest.hpp"

namespace kestrix::services {

// Failures of the network or of the install, with the text the page receives.
class UpdateError : public ServiceError {
 public:
  using ServiceError::ServiceError;
};

// A transfer ended because the application is closing.
class UpdateCancelled : public UpdateError {
 public:
  UpdateCancelled() : UpdateError("更新已取消") {}
};

// Asks each endpoint in turn (the first that answers wins). Empty when the newest version is not
// newer than `current_version`. HTTP 204 also means "no update". `stop` ends it with
// UpdateCancelled.
std::optional<UpdateManifest> check_for_update(const std::vector<std::string>& endpoints,
                                               const std::string& current_version,
                                               const std::string& platform,
                                               std::chrono::milliseconds timeout,
                                               std::stop_token stop);

struct DownloadListener {
  // Total size when the server sends one.
  std::function<void(std::optional<std::uint64_t>)> started;
  std::function<void(std::uint64_t)> progress;
};

// A downloaded package: a private file in the temporary folder, removed with this object, so a
// package of any size never sits in memory between download and install.
class DownloadedPackage {
 public:
  explicit DownloadedPackage(std::filesystem::path file) : file_(std::move(file)) {}
  ~DownloadedPackage();
  DownloadedPackage(const DownloadedPackage&) = delete;
  DownloadedPackage& operator=(const DownloadedPackage&) = delete;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

// Downloads into a new temporary file. `stall_timeout` ends a transfer that stops moving, not a
// slow one; `stop` ends it with UpdateCancelled, and the file is removed.
std::unique_ptr<DownloadedPackage> download_package(const std::string& url,
                                                    const DownloadListener& listener,
                                                    std::chrono::milliseconds connect_timeout,
                                                    std::chrono::milliseconds stall_timeout,
                                                    std::stop_token stop);

// Checks the package file against the configured key without loading it into memory; throws
// UpdateError when the signature does not hold or the file cannot be read.
void verify_package(const std::filesystem::path& package_file, const std::string& minisig_text,
                    const std::string& configured_key);

// Checks the package file against the configured key, then unpacks it from the same mapping (a
// tar.gz of the application folder's contents) beside `install_dir` and swaps the two folders in
// one rename. Nothing is written anywhere unless the signature holds; `install_dir` is untouched
// unless unpacking succeeded.
void install_package(const std::filesystem::path& package_file, const std::string& minisig_text,
                     const std::string& configured_key, const std::filesystem::path& install_dir);

// Throws UpdateError unless a folder can be made beside `install_dir`, as installing needs: asked
// before a download, so a learner whose install place is read-only (a system package, a mounted
// disk image) does not download a package that could never be installed.
void check_install_place(const std::filesystem::path& install_dir);

// Unpacks a tar.gz into `target` (which must exist), refusing absolute paths, ".." and entries
// other than files, folders and links. Exposed for tests.
void unpack_tar_gz(std::string_view archive, const std::filesystem::path& target);

}  // namespace kestrix::services
