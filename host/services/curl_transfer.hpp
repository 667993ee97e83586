// The one way this host sets up a libcurl transfer (the proxy, the updater, uploads): an easy
// handle that cleans itself up, libcurl's global set-up run once, the options every transfer
// shares, an end on request when the application closes, the answer's headers read through
// libcurl's own header API, and multipart forms whose file parts are read while they are sent.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrix::services {

// libcurl could not make a handle or refused an option; the text is libcurl's.
class CurlSetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CurlForm;

class CurlTransfer {
 public:
  // Takes each piece of the body as it arrives; false ends the transfer with CURLE_WRITE_ERROR.
  using BodySink = std::function<bool(std::string_view)>;
  // Takes each raw header line of every response, the status line and the blank line included.
  using HeaderSink = std::function<void(std::string_view)>;
  using Headers = std::vector<std::pair<std::string, std::string>>;

  // A handle with what every transfer of this host shares: http and https only, also when
  // following redirects (10 at most); no signals, which worker threads cannot use; libcurl's own
  // detail of a failure kept; and an end with CURLE_ABORTED_BY_CALLBACK soon after `stop` is
  // requested (libcurl asks at least once a second, also while it waits). The body is dropped
  // until on_body names a sink. Throws CurlSetupError.
  explicit CurlTransfer(std::stop_token stop);
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // One more option for this transfer; throws CurlSetupError.
  template <typename Value>
  void set(CURLoption option, Value value) {
    check(curl_easy_setopt(handle_.get(), option, value));
  }

  void on_body(BodySink sink) { body_sink_ = std::move(sink); }
  void on_header(HeaderSink sink);

  CURLcode perform() { return curl_easy_perform(handle_.get()); }

  // The status of the response received last (also while it arrives); 0 before any.
  long response_code() const;
  // The body's size as the response announced it, when it did.
  std::optional<std::uint64_t> content_length() const;
  // What libcurl said about the last failure beyond its code's text; empty when nothing.
  std::string_view error_detail() const { return error_detail_; }
  // The failure as the page reads it: the code's text, with libcurl's detail in brackets when it
  // says more; valid UTF-8.
  std::string failure_text(CURLcode code) const;

  // Headers of the last response received (the final one after redirects), in the order they
  // came, names as sent: no trailers, no 1xx and no proxy CONNECT answers.
  Headers response_headers() const;
  // Whether that response has a header called `name` (any letter case).
  bool has_response_header(const char* name) const;

 private:
  friend class CurlForm;

  struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  };

  static void check(CURLcode code);
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  static std::size_t on_body_data(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_header_data(char* data, std::size_t size, std::size_t count, void* self);

  std::unique_ptr<CURL, EasyCleanup> handle_;
  std::stop_token stop_;
  BodySink body_sink_;
  HeaderSink header_sink_;
  char error_detail_[CURL_ERROR_SIZE] = {};
};

// A request's header lines, freed with the object.
class CurlHeaderList {
 public:
  // Throws CurlSetupError when libcurl cannot hold the line.
  void append(const std::string& line);
  curl_slist* get() const { return list_.get(); }

 private:
  struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };
  std::unique_ptr<curl_slist, ListFree> list_;
};

// A multipart form body ("multipart/form-data") for one transfer, freed with the object, which
// must outlive the transfer's perform(). Parts go out in the order they were added.
class CurlForm {
 public:
  // Fills `buffer` with the part's bytes from `offset` on and answers how many it put there (0 at
  // the end), or nullopt to end the transfer with CURLE_ABORTED_BY_CALLBACK.
  using PartReader =
      std::function<std::optional<std::size_t>(std::uint64_t offset, std::span<char> buffer)>;

  // Throws CurlSetupError.
  explicit CurlForm(CurlTransfer& transfer);
  CurlForm(const CurlForm&) = delete;
  CurlForm& operator=(const CurlForm&) = delete;

  // A text part (the value is copied).
  void add_text(const char* name, std::string_view value);
  // A part of `size` bytes with a file name and no content type of its own, read through `reader`
  // only while the body is sent (again from the start when libcurl has to resend it), so a large
  // file is never held in memory.
  void add_streamed(const char* name, const std::string& file_name, std::uint64_t size,
                    PartReader reader);

  curl_mime* get() const { return mime_.get(); }

 private:
  struct MimeFree {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
  };
  struct StreamedPart {
    PartReader reader;
    std::uint64_t offset = 0;
  };

  curl_mimepart* add_part(const char* name);
  static std::size_t read_part(char* buffer, std::size_t size, std::size_t count, void* part);
  static int seek_part(void* part, curl_off_t offset, int origin);

  std::unique_ptr<curl_mime, MimeFree> mime_;
  std::list<StreamedPart> streamed_;  // stable addresses for libcurl's callbacks
};

}  // namespace kestrix::services
