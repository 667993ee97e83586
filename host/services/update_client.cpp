/*
 * Implements the updater's network and install steps. check_for_update asks each endpoint in turn
 * through http_get and parses the first usable manifest. download_package streams a package into a
 * private temporary file that a DownloadedPackage owns and deletes. install_package maps that file
 * once, checks its minisign signature, unpacks it with libarchive into a new hidden sibling
 * folder, and then exchanges that folder with the install folder. check_install_place proves the
 * parent folder is writable by creating and removing a probe folder. Failures surface as
 * UpdateError, and a cancelled transfer surfaces as UpdateCancelled.
 */
#include "services/update_client.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>

#include <memory>
#include <optional>
#include <random>

#include "platform/files.hpp"
#include "services/curl_transfer.hpp"
#include "services/update_signature.hpp"

namespace kestrix::services {
namespace {

namespace fs = std::filesystem;

// status stays 0 unless perform succeeds; body is filled only when no body file is given.
struct Answer {
  long status = 0;
  std::string body;
};

// One GET. The body goes to `body_file` when one is given, else into the answer.
Answer http_get(const std::string& url, const DownloadListener* listener,
                std::chrono::milliseconds connect_timeout, std::chrono::milliseconds total_timeout,
                std::chrono::milliseconds stall_timeout, const std::stop_token& stop,
                platform::File* body_file = nullptr) {
  Answer answer;
  std::string write_error;
  bool started = false;
  // Held in an optional so that construction can sit inside the try that turns CurlSetupError into
  // UpdateError, while the callback and perform below still use the object after that block.
  std::optional<CurlTransfer> transfer;
  try {
    transfer.emplace(stop);
    transfer->set(CURLOPT_URL, url.c_str());
    transfer->set(CURLOPT_HTTPGET, 1L);
    transfer->set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout.count()));
    // A zero total timeout sets no overall limit. download_package passes {} here, so a long
    // download is bounded only by the stall rule.
    if (total_timeout.count() > 0) {
      transfer->set(CURLOPT_TIMEOUT_MS, static_cast<long>(total_timeout.count()));
    }
    if (stall_timeout.count() > 0) {
      // curl aborts when fewer than 1 byte per second arrives for LOW_SPEED_TIME seconds.
      // Milliseconds round up, so 1500 ms gives (1500+999)/1000 = 2 s and 1 ms gives 1 s, never 0.
      transfer->set(CURLOPT_LOW_SPEED_LIMIT, 1L);
      transfer->set(CURLOPT_LOW_SPEED_TIME,
                    static_cast<long>((stall_timeout.count() + 999) / 1000));
    }
    transfer->set(CURLOPT_USERAGENT, "kestrix-updater");
  } catch (const CurlSetupError& error) {
    throw UpdateError(std::string("无法创建网络请求: ") + error.what());
  }
  // Captures locals that outlive perform. Returning false makes curl fail the transfer with a
  // write error, and a non-empty write_error then tells that case apart from other failures.
  transfer->on_body([&](std::string_view piece) {
    if (listener != nullptr) {
      // "Started" waits for the first bytes, when the response head (and its length) is known.
      if (!started && listener->started) listener->started(transfer->content_length());
      started = true;
      if (listener->progress) listener->progress(piece.size());
    }
    if (body_file == nullptr) {
      answer.body.append(piece);
    } else if (const auto error = body_file->write_all(piece)) {
      write_error = error.message();
      return false;
    }
    return true;
  });
  const CURLcode code = transfer->perform();
  // Tested first, so an abort from a callback is reported as a cancellation rather than as a
  // failed request.
  if (code == CURLE_ABORTED_BY_CALLBACK) throw UpdateCancelled();
  // A write error with no recorded message did not come from this body callback, so it falls
  // through to the generic message below.
  if (code == CURLE_WRITE_ERROR && !write_error.empty()) {
    throw UpdateError("无法写入更新包: " + write_error);
  }
  if (code != CURLE_OK) {
    const std::string_view detail = transfer->error_detail();
    throw UpdateError(
        "请求 " + url +
        " 失败: " + (detail.empty() ? std::string(curl_easy_strerror(code)) : std::string(detail)));
  }
  // Any HTTP status, such as 404 or 500, is returned rather than thrown; each caller decides which
  // statuses it accepts.
  answer.status = transfer->response_code();
  return answer;
}

// A fresh sibling name of `dir` for staging; never an existing path.
fs::path sibling_path(const fs::path& dir, const std::string& tag) {
  // Builds a dot-prefixed name in the same parent with a random suffix. For /opt/app and tag
  // "update" this gives a name like /opt/.app.update-<number>. It gives up after 16 names that
  // already exist.
  std::random_device random;
  const fs::path parent = dir.parent_path();
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path candidate =
        parent / ("." + dir.filename().string() + "." + tag + "-" + std::to_string(random()));
    if (!fs::exists(candidate)) return candidate;
  }
  throw UpdateError("无法在 " + parent.string() + " 中创建临时目录");
}

// Names inside a package are relative and never climb out of it.
std::string checked_member_name(const char* raw) {
  // Absolute names and any ".." component are refused before normalizing, so "a/../b" is refused
  // even though it would stay inside the package. "./bin/x" normalizes to "bin/x".
  if (raw == nullptr || raw[0] == '\0') throw UpdateError("更新包含有无名条目");
  const fs::path name(raw);
  if (name.is_absolute()) throw UpdateError(std::string("更新包含有绝对路径: ") + raw);
  for (const auto& part : name) {
    if (part == "..") throw UpdateError(std::string("更新包含有越界路径: ") + raw);
  }
  return name.lexically_normal().string();
}

// Deleters so each libarchive handle is freed on every exit, including the throws in
// unpack_tar_gz.
struct ReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

// On a first install a plain rename puts the staged folder in place. Otherwise the two folders are
// exchanged, which leaves the old contents at `staged`.
void swap_folders(const fs::path& staged, const fs::path& install_dir) {
  if (!fs::exists(install_dir)) {
    std::error_code error;
    fs::rename(staged, install_dir, error);
    if (error) throw UpdateError("无法放置新版本: " + error.message());
    return;
  }
  // One atomic exchange: the install folder is either wholly old or wholly new.
  if (const auto error = platform::exchange_folders(staged, install_dir)) {
    throw UpdateError("无法替换安装目录: " + error.message());
  }
}

// A package whose signature does not hold is refused with the text the page receives.
void verify_or_refuse(std::string_view package, const std::string& minisig_text,
                      const std::string& configured_key) {
  // Turns SignatureError into UpdateError, so callers of the updater catch a single error type.
  try {
    verify_update_package(configured_key, minisig_text, package);
  } catch (const SignatureError& error) {
    throw UpdateError(std::string("更新包未通过签名校验，已拒绝安装: ") + error.what());
  }
}

// The package file's bytes, mapped; the one copy that both the check and the unpacking read.
platform::MappedFile map_package(const fs::path& package_file) {
  // The returned mapping must outlive any string_view taken from its bytes().
  std::error_code error;
  platform::MappedFile mapped(package_file, error);
  if (error) throw UpdateError("无法读取更新包 " + package_file.string() + ": " + error.message());
  return mapped;
}

}  // namespace

std::optional<UpdateManifest> check_for_update(const std::vector<std::string>& endpoints,
                                               const std::string& current_version,
                                               const std::string& platform,
                                               std::chrono::milliseconds timeout,
                                               std::stop_token stop) {
  // An empty list is an error, not "no update".
  if (endpoints.empty()) throw UpdateError("未配置更新地址");
  // Parsed before any request, so an invalid current version throws ManifestError at once. It is
  // outside the per-endpoint catch, so no endpoint is asked.
  const SemVer current = SemVer::parse(current_version);
  std::string failures;
  for (const auto& endpoint : endpoints) {
    try {
      // The same limit covers connecting and the whole request; there is no stall rule, and the
      // body is kept in memory.
      const Answer answer = http_get(endpoint, nullptr, timeout, timeout, {}, stop);
      // A 204 from the first endpoint that answers ends the search; later endpoints are not asked.
      if (answer.status == 204) return std::nullopt;
      if (answer.status != 200) {
        throw UpdateError("更新地址 " + endpoint + " 回应 HTTP " + std::to_string(answer.status));
      }
      UpdateManifest manifest = parse_update_manifest(answer.body, platform);
      // An equal or older version means no update. With current 1.4.0, a manifest of 1.4.0 gives
      // nullopt, while 1.5.0-beta.1 is newer and is returned.
      if (!(current < SemVer::parse(manifest.version))) return std::nullopt;
      return manifest;
    } catch (const UpdateCancelled&) {
      throw;
    } catch (const std::exception& error) {
      // The next endpoint may still answer; report all failures if none does.
      failures += (failures.empty() ? "" : "; ") + std::string(error.what());
    }
  }
  // Reached only when every endpoint threw; their messages are joined with "; ".
  throw UpdateError("检查更新失败: " + failures);
}

// Removal errors are ignored, because a destructor must not throw and the file may already be
// gone.
DownloadedPackage::~DownloadedPackage() {
  std::error_code ignored;
  fs::remove(file_, ignored);
}

std::unique_ptr<DownloadedPackage> download_package(const std::string& url,
                                                    const DownloadListener& listener,
                                                    std::chrono::milliseconds connect_timeout,
                                                    std::chrono::milliseconds stall_timeout,
                                                    std::stop_token stop) {
  std::error_code error;
  platform::TempFile temp = platform::create_private_temp_file("kestrix-update-", error);
  if (error) throw UpdateError("无法创建临时文件: " + error.message());
  // Owns the file from here on: any failure below removes it.
  auto package = std::make_unique<DownloadedPackage>(temp.path);
  const Answer answer =
      http_get(url, &listener, connect_timeout, {}, stall_timeout, stop, &temp.file);
  // Closed before the status check, so a failure to flush written bytes is reported as a write
  // error.
  if (const auto closed = temp.file.close())
    throw UpdateError("无法写入更新包: " + closed.message());
  // A non-200 body was still written to the file; throwing here deletes it through the
  // DownloadedPackage destructor.
  if (answer.status != 200) {
    throw UpdateError("下载更新包失败: HTTP " + std::to_string(answer.status));
  }
  return package;
}

// Reads the gzip-compressed tar straight from memory; no other compression or archive format is
// enabled.
void unpack_tar_gz(std::string_view package, const fs::path& target) {
  std::unique_ptr<archive, ReadFree> reader(archive_read_new());
  std::unique_ptr<archive, WriteFree> writer(archive_write_disk_new());
  if (!reader || !writer) throw UpdateError("无法解包更新");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // TIME and PERM restore the stored times and modes. The SECURE flags make libarchive also refuse
  // ".." paths and writing through symlinks, on top of checked_member_name.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  if (archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK) {
    throw UpdateError(std::string("更新包无法读取: ") + archive_error_string(reader.get()));
  }
  int entries = 0;
  while (true) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) {
      throw UpdateError(std::string("更新包已损坏: ") + archive_error_string(reader.get()));
    }
    // Names are checked before the type, so every refusal message quotes a validated name.
    const std::string name = checked_member_name(archive_entry_pathname(entry));
    const auto type = archive_entry_filetype(entry);
    // Hard links arrive as regular entries with a link name and are handled below. Devices, FIFOs
    // and sockets stop the whole unpack.
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
      throw UpdateError("更新包含有不支持的条目: " + name);
    }
    // A "." entry, such as the archive root "./", stands for `target` itself, which already
    // exists.
    if (name == ".") continue;
    // Rebased to an absolute path under `target`, because the disk writer would otherwise resolve
    // relative names against the current directory.
    archive_entry_set_pathname(entry, (target / name).c_str());
    // Hard-link targets get the same check and rebasing. Symlink targets are written as stored.
    if (const char* link = archive_entry_hardlink(entry); link != nullptr) {
      archive_entry_set_hardlink(entry, (target / checked_member_name(link)).c_str());
    }
    // No set-id bits from a package, whoever signed it.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
      throw UpdateError("无法写出 " + name + ": " + archive_error_string(writer.get()));
    }
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int read = ARCHIVE_OK;
    // Copies data block by block with offsets, so sparse files keep their holes; a successful loop
    // ends with ARCHIVE_EOF.
    while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
        throw UpdateError("无法写出 " + name + ": " + archive_error_string(writer.get()));
      }
    }
    if (read != ARCHIVE_EOF) {
      throw UpdateError(std::string("更新包已损坏: ") + archive_error_string(reader.get()));
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      throw UpdateError("无法写出 " + name + ": " + archive_error_string(writer.get()));
    }
    ++entries;
  }
  // Closing applies deferred folder metadata such as times, so a failure here also fails the
  // unpack.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    throw UpdateError(std::string("解包更新失败: ") + archive_error_string(writer.get()));
  }
  // An archive with no entries, or only a "." entry, would leave an empty folder that replaces the
  // install.
  if (entries == 0) throw UpdateError("更新包是空的");
}

void verify_package(const fs::path& package_file, const std::string& minisig_text,
                    const std::string& configured_key) {
  // The mapping is a temporary that lives until the end of this statement, after verification has
  // read it.
  verify_or_refuse(map_package(package_file).bytes(), minisig_text, configured_key);
}

void check_install_place(const fs::path& install_dir) {
  // Made absolute and normalized, so a relative input like "app" still yields a real parent for
  // the probe.
  const fs::path target = fs::absolute(install_dir).lexically_normal();
  const fs::path probe = sibling_path(target, "check");
  std::error_code error;
  // Creating a real folder tests the same permission install_package needs. The probe is removed
  // at once, and removal errors are not reported.
  if (!fs::create_directory(probe, error)) {
    throw UpdateError("安装目录所在的文件夹不可写（" + target.parent_path().string() +
                      "）: " + error.message());
  }
  fs::remove(probe, error);
}

void install_package(const fs::path& package_file, const std::string& minisig_text,
                     const std::string& configured_key, const fs::path& install_dir) {
  // One mapping of the (user-private) file serves both the check and the unpacking.
  const platform::MappedFile mapped = map_package(package_file);
  const std::string_view package = mapped.bytes();
  verify_or_refuse(package, minisig_text, configured_key);
  // Normalized the same way as in check_install_place, so the staging folder lands where the probe
  // did.
  const fs::path target = fs::absolute(install_dir).lexically_normal();
  const fs::path staged = sibling_path(target, "update");
  std::error_code ignored;
  if (!fs::create_directory(staged, ignored)) {
    throw UpdateError("无法创建临时目录 " + staged.string() + ": " + ignored.message());
  }
  try {
    unpack_tar_gz(package, staged);
    swap_folders(staged, target);
  } catch (...) {
    fs::remove_all(staged, ignored);
    throw;
  }
  // After the exchange `staged` holds the previous version; it is no longer needed.
  fs::remove_all(staged, ignored);
}

}  // namespace kestrix::services
