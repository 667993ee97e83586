/*
 * Uploads local files to an object storage service as multipart form POSTs, one file per request,
 * through one Uploader per call that holds a single curl client, the endpoint and a signed token.
 * Each public entry point checks its path, builds the Uploader, then calls send for each file.
 * send streams the file from disk, keeps the answer capped, and turns curl, HTTP and JSON failures
 * into UploadError, or into FileReadError when the file itself failed. The unsent-recordings sweep
 * runs one at a time under a process-wide mutex, leaves young or claimed files alone, marks each
 * file it sends, and stops at the first service failure.
 */
#include "services/cloud_upload.hpp"

#include <algorithm>
#include <boost/beast/http/status.hpp>
#include <chrono>
#include <mutex>

#include "logs/log_writer.hpp"
#include "platform/files.hpp"
#include "services/curl_transfer.hpp"
#include "services/kept_recordings.hpp"
#include "services/logged_url.hpp"
#include "services/object_keys.hpp"
#include "services/os_error_text.hpp"
#include "services/recordings.hpp"
#include "services/upload_token.hpp"
#include "text/text.hpp"

namespace kestrix::services {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kLogModule = "upload";
// The service answers a short JSON object; an endpoint that sends more is not that service.
constexpr std::size_t kMaxAnswerBytes = 1 << 20;
// The page uploads what it has just saved; a sweep leaves recordings this young to it.
constexpr auto kLeftToThePage = std::chrono::minutes(1);

// A file that could not be read: the service was not at fault, so a sweep goes on without it.
class FileReadError : public UploadError {
 public:
  using UploadError::UploadError;
};

// One sweep of unsent recordings at a time: two would send the same files.
std::mutex sweep_mutex;

// Uses the steady clock, so a change of the wall clock during an upload cannot make the logged
// duration jump or go negative.
std::int64_t millis_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// "403 Forbidden": the code with its standard reason phrase, the code alone when it has none.
std::string status_text(long status) {
  namespace http = boost::beast::http;
  // Codes Beast does not know map to status::unknown and are shown bare: 403 gives "403
  // Forbidden", while 599 gives just "599".
  const auto known = http::int_to_status(static_cast<unsigned>(status));
  if (known == http::status::unknown) return std::to_string(status);
  const auto reason = http::obsolete_reason(known);
  return std::to_string(status) + " " + std::string(reason.data(), reason.size());
}

// A service may echo what it was sent; the log never holds the account's keys or the token.
std::string without_secrets(std::string text, const std::vector<std::string_view>& secrets) {
  // Each secret of 8 or more characters is replaced wherever it occurs. The search resumes 3
  // characters past the match start, just after the inserted "***", so the mask itself is never
  // searched again.
  for (std::string_view secret : secrets) {
    // Real keys are 40 characters; masking a one-letter "key" would only garble the line.
    if (secret.size() < 8) continue;
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), "***");
    }
  }
  return text;
}

// One upload session: the endpoint, the token and one client for every file it sends.
class Uploader {
 public:
  // The account is kept by reference, so the caller's UploadAccount must outlive the Uploader.
  // endpoint_ is declared before logged_host_, which is why logged_host_ can be built from the
  // member. The token is signed once and reused for every file of the session.
  Uploader(const UploadAccount& account, std::string endpoint, std::stop_token stop,
           const std::string& shown_for_errors, UploadLimits limits)
      : account_(account),
        endpoint_(std::move(endpoint)),
        logged_host_(logged_url(endpoint_)),
        token_(build_qiniu_upload_token(account.access_key, account.secret_key, account.bucket)) {
    try {
      // transfer_ is an optional so that it can be built inside this try, which turns curl's setup
      // errors into an UploadError. The stop token lets curl abort the transfer once a stop is
      // requested.
      transfer_.emplace(std::move(stop));
      // A redirected POST would be repeated as a GET and its answer taken for the upload's.
      transfer_->set(CURLOPT_FOLLOWLOCATION, 0L);
      // Stops curl waiting for a "100 Continue" that many servers never send.
      no_expect_.append("Expect:");
      // curl keeps only a pointer to this list, so it lives in the member no_expect_ rather than
      // in a temporary.
      transfer_->set(CURLOPT_HTTPHEADER, no_expect_.get());
      transfer_->set(CURLOPT_URL, endpoint_.c_str());
      // Milliseconds, taken as they stand from the limits; the default of 10'000 allows ten
      // seconds to connect.
      transfer_->set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
      // Less than a byte a second for the whole stall time is a service that stopped answering.
      transfer_->set(CURLOPT_LOW_SPEED_LIMIT, 1L);
      // Together with the 1 byte/s limit, the default of 20 s without progress ends the transfer
      // with CURLE_OPERATION_TIMEDOUT, which send reports as a server that stopped answering.
      transfer_->set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall.count()));
      // A connection whose peer vanished (a dropped Wi-Fi) is found by its probes, not by TCP's
      // own minutes-long give-up.
      transfer_->set(CURLOPT_TCP_KEEPALIVE, 1L);
      // A connection that has been idle for 10 s starts to be probed, with a probe every 5 s after
      // that.
      transfer_->set(CURLOPT_TCP_KEEPIDLE, 10L);
      transfer_->set(CURLOPT_TCP_KEEPINTVL, 5L);
    } catch (const CurlSetupError& error) {
      // The message carries the path the caller shows, so a failure to set up the client still
      // names the file or folder.
      throw UploadError("上传到七牛云失败 " + shown_for_errors + ": " + error.what());
    }
  }

  const std::string& endpoint() const { return endpoint_; }
  const std::string& logged_host() const { return logged_host_; }

  // Sends `file` under `key`; the service's "hash". `shown` is the path in texts. With `logged`,
  // writes the lines of a single-file upload.
  std::optional<std::string> send(const fs::path& file, const std::string& shown,
                                  const std::string& key, bool logged);

 private:
  // What one exchange learnt as it went.
  struct Exchange {
    // Set only at the blank line that ends a head whose status is 200 or more, so the head of an
    // interim 1xx answer never counts.
    bool head_complete = false;  // the final answer's header block has arrived
    // Set by the body sink when the answer would pass kMaxAnswerBytes; it tells an oversized
    // answer apart from other transfer failures.
    bool too_large = false;
    std::string body;
    // Filled by the streamed-part reader. When it is not empty, it wins over curl's own abort text
    // in the error that is reported.
    std::string read_failure;  // why the file could not be read while it was sent
  };

  // Every log line from the session passes through without_secrets first. The token is masked
  // before the access key, so a token that contains that key is hidden in full.
  void log(std::string_view level, const std::string& message) const {
    logs::append_log(level, kLogModule,
                     without_secrets(message, {account_.secret_key, token_, account_.access_key}));
  }

  const UploadAccount& account_;
  std::string endpoint_;
  std::string logged_host_;
  std::string token_;
  std::optional<CurlTransfer> transfer_;
  CurlHeaderList no_expect_;
};

// Outcomes are checked in this order: a transport failure before any final head, then a non-2xx
// status, then a transport failure after the head, then JSON parsing. A 2xx answer without a
// string "hash" still counts as success and returns nullopt.
std::optional<std::string> Uploader::send(const fs::path& file, const std::string& shown,
                                          const std::string& key, bool logged) {
  std::error_code error;
  const platform::File source = platform::open_for_reading(file, error);
  // The size is read only if the file opened. It is measured once and fixed as the part length, so
  // a file that shrinks later is caught by the reader rather than sent short.
  const std::uint64_t size = error ? 0 : source.size(error);
  if (error) throw FileReadError("读取文件失败 " + shown + ": " + os_error_text(error));

  // The callbacks below capture this local exchange by reference. Every send installs them again
  // before perform, so no call ever runs callbacks that point into an earlier call's exchange.
  Exchange exchange;
  CurlTransfer& transfer = *transfer_;
  // The form must outlive perform because MIMEPOST only points at it; it is destroyed when send
  // returns.
  std::optional<CurlForm> form;
  try {
    form.emplace(transfer);
    form->add_text("token", token_);
    form->add_text("key", key);
    form->add_streamed(
        "file", upload_file_name(file), size,
        [&source, &exchange, size](std::uint64_t offset,
                                   std::span<char> buffer) -> std::optional<std::size_t> {
          // Clamps each read to the bytes still due. For example, size 10000 at offset 8192 with a
          // 16384-byte buffer asks for 1808 bytes.
          const std::uint64_t wanted = std::min<std::uint64_t>(buffer.size(), size - offset);
          std::error_code read_error;
          const std::size_t got = source.read_at(offset, buffer.first(wanted), read_error);
          if (read_error) {
            exchange.read_failure = os_error_text(read_error);
          } else if (got < wanted) {
            // A short read means the file is now smaller than the size promised to curl, so the
            // part cannot be completed.
            exchange.read_failure = "文件在上传过程中变短了";
          } else {
            return got;
          }
          // nullopt makes read_part return CURL_READFUNC_ABORT. perform then fails, and
          // read_failure explains why.
          return std::nullopt;
        });
    transfer.set(CURLOPT_MIMEPOST, form->get());
    transfer.on_header([&exchange, &transfer](std::string_view line) {
      // Each status line starts a new answer, such as a 100 Continue before the real one, so
      // whatever the previous answer left behind is dropped.
      if (line.starts_with("HTTP/")) {
        exchange.head_complete = false;
        exchange.body.clear();
      } else if (line == "\r\n" || line == "\n") {
        // A blank line after a 100 head leaves the flag false; only the final answer's head sets
        // it.
        exchange.head_complete = transfer.response_code() >= 200;
      }
    });
    transfer.on_body([&exchange](std::string_view piece) {
      // Past 1 MiB (1048576 bytes) the sink refuses the piece. on_body_data then returns 0 and
      // curl ends the transfer with a write error.
      if (exchange.body.size() + piece.size() > kMaxAnswerBytes) {
        exchange.too_large = true;
        return false;
      }
      exchange.body.append(piece);
      return true;
    });
  } catch (const CurlSetupError& setup) {
    throw UploadError("上传到七牛云失败 " + shown + ": " + setup.what());
  }

  const auto started = Clock::now();
  // Only the single-file upload logs each file; the batch uploads log one start line and one end
  // line themselves.
  if (logged) {
    log("INFO", "→ 上传文件 " + shown + " (" + std::to_string(size) + "B) key=" + key +
                    " host=" + logged_host_);
  }
  // perform blocks until the transfer ends. response_code is 0 when no answer arrived.
  const CURLcode code = transfer.perform();
  const long status = transfer.response_code();
  const bool success_status = status >= 200 && status <= 299;

  // Nothing from the service can be shown here, so the text comes from the file read, a timeout or
  // curl itself.
  if (code != CURLE_OK && !exchange.head_complete) {
    const std::string failure =
        !exchange.read_failure.empty() ? exchange.read_failure
        : code == CURLE_OPERATION_TIMEDOUT ? "服务器没有响应，已中止 (" + transfer.failure_text(code) + ")"
                                           : transfer.failure_text(code);
    if (logged) {
      log("ERROR", "✗ 上传失败 " + shown + " " + std::to_string(millis_since(started)) +
                       "ms err=" + failure);
    }
    // FileReadError lets the sweep skip this file and go on with the others.
    if (!exchange.read_failure.empty()) {
      throw FileReadError("读取文件失败 " + shown + ": " + exchange.read_failure);
    }
    throw UploadError("上传到七牛云失败 " + shown + ": " + failure);
  }
  if (!success_status) {
    // The body is shown only when the transfer completed. After a failure mid-body it could be cut
    // off, so "<empty>" is shown instead.
    const std::string body = code == CURLE_OK ? text::utf8_lossy(exchange.body) : "<empty>";
    if (logged) {
      log("ERROR", "✗ 上传失败 " + shown + " status=" + status_text(status) + " body=" + body);
    }
    throw UploadError("上传到七牛云失败 " + shown + ": " + status_text(status) + " - " + body);
  }
  // A 2xx head arrived but the body did not finish, for example because the answer passed the size
  // cap or the connection dropped.
  if (code != CURLE_OK) {
    const std::string failure =
        exchange.too_large
            ? "响应内容超过 " + std::to_string(kMaxAnswerBytes >> 20) + " MiB，已中止"
            : transfer.failure_text(code);
    throw UploadError("解析七牛云响应失败 " + shown + ": " + failure);
  }

  nlohmann::json answer;
  try {
    // Throws on an empty or truncated body, which is reported as an unreadable answer.
    answer = nlohmann::json::parse(exchange.body);
  } catch (const nlohmann::json::exception& parse_error) {
    throw UploadError("解析七牛云响应失败 " + shown + ": " + parse_error.what());
  }
  // find is called only on an object; an array or scalar answer simply has no hash.
  const auto hash = answer.is_object() ? answer.find("hash") : answer.end();
  if (hash != answer.end() && hash->is_string()) return hash->get<std::string>();
  return std::nullopt;
}

// The size is read after the upload, so results report the file as it is now, or 0 when it can no
// longer be read.
std::uint64_t size_now(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  return error ? 0 : size;
}

// What `path` is, links followed; UploadError with `missing` when that cannot be read.
fs::file_status existing_entry(const fs::path& path, const std::string& missing) {
  std::error_code error;
  // fs::status follows links, so a dangling link counts as missing and gets the caller's message.
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) throw UploadError(missing);
  return status;
}

// Directories are tested with symlink_status, so a link to a folder is never descended and link
// loops cannot recurse. Files are tested with status, which follows links, so links to files are
// included.
void collect_files(const fs::path& folder, std::vector<fs::path>& files) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  // A folder that cannot be opened adds nothing. For the top folder this leads to the "no files"
  // error.
  if (error) return;
  // An error while listing ends the listing (the iterator becomes the end).
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::directory_entry& entry = *entries;
    const fs::file_status own = entry.symlink_status(error);
    // An entry whose status cannot be read is skipped. The next increment(error) overwrites the
    // error code.
    if (error) continue;
    if (fs::is_directory(own)) {
      collect_files(entry.path(), files);
    } else if (fs::is_regular_file(entry.status(error)) && !error) {
      files.push_back(entry.path());
    }
  }
}

}  // namespace

nlohmann::ordered_json to_json(const UploadSingleFileResult& result) {
  nlohmann::ordered_json json;
  json["localPath"] = result.local_path;
  json["remoteKey"] = result.remote_key;
  json["size"] = result.size;
  // An absent hash becomes JSON null, so the key is always present; ordered_json keeps keys in
  // insertion order.
  json["hash"] = result.hash ? nlohmann::ordered_json(*result.hash) : nullptr;
  json["uploadHost"] = result.upload_host;
  return json;
}

nlohmann::ordered_json to_json(const UploadedFileResult& result) {
  nlohmann::ordered_json json;
  json["localPath"] = result.local_path;
  json["remoteKey"] = result.remote_key;
  json["size"] = result.size;
  json["hash"] = result.hash ? nlohmann::ordered_json(*result.hash) : nullptr;
  return json;
}

namespace {

// The fields both batch answers end with, after the one that names the batch.
nlohmann::ordered_json with_uploaded_files(nlohmann::ordered_json json, const std::string& host,
                                           const std::vector<UploadedFileResult>& uploaded) {
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const auto& file : uploaded) files.push_back(to_json(file));
  json["uploadHost"] = host;
  // Always equals the length of uploadedFiles.
  json["uploadedCount"] = uploaded.size();
  json["uploadedFiles"] = std::move(files);
  return json;
}

}  // namespace

nlohmann::ordered_json to_json(const UploadFolderResult& result) {
  nlohmann::ordered_json json;
  json["directoryPath"] = result.directory_path;
  return with_uploaded_files(std::move(json), result.upload_host, result.uploaded_files);
}

nlohmann::ordered_json to_json(const UnsentRecordingsResult& result) {
  nlohmann::ordered_json json;
  json["alreadyRunning"] = result.already_running;
  return with_uploaded_files(std::move(json), result.upload_host, result.uploaded_files);
}

std::string upload_endpoint(const std::optional<std::string>& upload_host,
                            std::string_view default_endpoint) {
  std::string endpoint = upload_host.value_or(std::string(default_endpoint));
  // find_last_not_of gives npos on an empty or all-slash string, and npos + 1 wraps to 0, which
  // erases everything. For example "host//" becomes "host", and "//" becomes "".
  endpoint.erase(endpoint.find_last_not_of('/') + 1);
  return endpoint;
}

std::vector<fs::path> files_to_upload(const fs::path& folder) {
  std::vector<fs::path> files;
  collect_files(folder, files);
  return files;
}

UploadSingleFileResult upload_single_file_to_qiniu(const std::string& file_path,
                                                   const UploadAccount& account,
                                                   std::string_view default_endpoint,
                                                   std::stop_token stop, UploadLimits limits) {
  const fs::path file(file_path);
  // Links are followed, so a link to a regular file is accepted as a file.
  if (!fs::is_regular_file(existing_entry(file, "文件不存在: " + file_path))) {
    throw UploadError("给定路径不是文件: " + file_path);
  }

  Uploader uploader(account, upload_endpoint(account.upload_host, default_endpoint),
                    std::move(stop), file_path, limits);
  const std::string key = build_remote_key_for_file(file, account.key_prefix);
  const auto started = Clock::now();
  // The claim is held until the function returns, covering both the send and the marking, so a
  // concurrent sweep leaves this file to this upload.
  const SendingClaim claim(file);
  auto hash = uploader.send(file, file_path, key, true);
  // Reached only when send did not throw, so a failed upload leaves the recording unsent.
  mark_sent(recordings_root_dir(), file);
  const std::uint64_t size = size_now(file);
  logs::append_log("INFO", kLogModule,
                   "← 上传成功 " + file_path + " -> key=" + key + " " + std::to_string(size) +
                       "B " + std::to_string(millis_since(started)) + "ms");
  return {file_path, key, size, std::move(hash), uploader.endpoint()};
}

UploadFolderResult upload_recording_folder_to_qiniu(const std::string& local_directory,
                                                    const UploadAccount& account,
                                                    std::string_view default_endpoint,
                                                    std::stop_token stop, UploadLimits limits) {
  const fs::path folder(local_directory);
  if (!fs::is_directory(existing_entry(folder, "目录不存在: " + local_directory))) {
    throw UploadError("给定路径不是目录: " + local_directory);
  }

  Uploader uploader(account, upload_endpoint(account.upload_host, default_endpoint),
                    std::move(stop), local_directory, limits);
  // The Uploader is built first, so a client setup failure is reported even for an empty folder.
  const std::vector<fs::path> files = files_to_upload(folder);
  if (files.empty()) throw UploadError("目录中没有可上传的文件: " + local_directory);

  const auto started = Clock::now();
  logs::append_log("INFO", kLogModule,
                   "→ 上传目录 " + local_directory + " (" + std::to_string(files.size()) +
                       " 个文件) host=" + uploader.logged_host());
  UploadFolderResult result{local_directory, uploader.endpoint(), {}};
  // Files are sent in listing order. The first throw ends the loop, and files already sent stay in
  // the bucket.
  for (const fs::path& file : files) {
    const std::string shown = text::path_text(file);
    const std::string key = build_remote_key(folder, file, account.key_prefix);
    auto hash = uploader.send(file, shown, key, false);
    result.uploaded_files.push_back({shown, key, size_now(file), std::move(hash)});
  }
  logs::append_log("INFO", kLogModule,
                   "← 目录上传完成 " + std::to_string(result.uploaded_files.size()) + " 个文件 " +
                       std::to_string(millis_since(started)) + "ms");
  return result;
}

UnsentRecordingsResult upload_unsent_recordings_to_qiniu(const fs::path& root,
                                                         const UploadAccount& account,
                                                         std::string_view default_endpoint,
                                                         std::stop_token stop,
                                                         UploadLimits limits) {
  UnsentRecordingsResult result;
  // Filled before the lock is tried, so even an already-running answer names the host.
  result.upload_host = upload_endpoint(account.upload_host, default_endpoint);
  // try_to_lock never waits: a second concurrent sweep returns at once with already_running set
  // and sends nothing.
  std::unique_lock sweeping(sweep_mutex, std::try_to_lock);
  if (!sweeping) {
    result.already_running = true;
    return result;
  }

  // A recording modified after now minus one minute is dropped from this sweep; one saved 30 s ago
  // is left for the page to send.
  const auto young = fs::file_time_type::clock::now() - kLeftToThePage;
  std::vector<KeptRecording> due = unsent_recordings(root);
  std::erase_if(due,
                [young](const KeptRecording& recording) { return recording.modified > young; });
  // With nothing due, no client is built and no connection is made.
  if (due.empty()) return result;

  Uploader uploader(account, result.upload_host, std::move(stop), text::path_text(root), limits);
  const auto started = Clock::now();
  logs::append_log(
      "INFO", kLogModule,
      "→ 补传录音 (" + std::to_string(due.size()) + " 个文件) host=" + uploader.logged_host());
  for (const KeptRecording& recording : due) {
    // The page may be sending it itself (a slow upload of an older answer).
    const auto claim = SendingClaim::try_claim(recording.file);
    // A file that another upload holds is left unsent, so a later sweep can pick it up.
    if (!claim) continue;
    const std::string shown = text::path_text(recording.file);
    std::error_code error;
    // A file deleted since it was listed is marked sent, so it leaves the unsent list for good.
    if (!fs::exists(fs::symlink_status(recording.file, error))) {
      mark_sent(root, recording.file);  // cleared meanwhile: nothing left to send
      continue;
    }
    const std::string key =
        build_remote_key_for_file_below(root, recording.file, account.key_prefix);
    try {
      auto hash = uploader.send(recording.file, shown, key, false);
      mark_sent(root, recording.file);
      result.uploaded_files.push_back({shown, key, size_now(recording.file), std::move(hash)});
    } catch (const FileReadError& failure) {
      logs::append_log("WARN", kLogModule, std::string("✗ 补传跳过 ") + failure.what());
    } catch (const UploadError& failure) {
      // The service or the network failed: the rest would fail alike, so they wait for the next
      // sweep.
      logs::append_log("ERROR", kLogModule,
                       "✗ 补传中止 已上传 " + std::to_string(result.uploaded_files.size()) +
                           " 个文件 err=" + failure.what());
      // The partial result is discarded. Files marked sent in this sweep stay marked, and the rest
      // wait for the next sweep.
      throw;
    }
  }
  logs::append_log("INFO", kLogModule,
                   "← 补传完成 " + std::to_string(result.uploaded_files.size()) + " 个文件 " +
                       std::to_string(millis_since(started)) + "ms");
  return result;
}

}  // namespace kestrix::services
