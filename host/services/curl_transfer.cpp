/*
 * CurlTransfer owns one easy handle, sets safe defaults and sends curl's static callbacks to
 * per-object sinks, polling its stop token in the progress callback. CurlHeaderList owns a
 * curl_slist, and CurlForm owns a MIME form whose streamed parts pull data through caller readers
 * at a tracked offset. Setup failures throw CurlSetupError through check. A caller builds the
 * transfer, sets options and sinks, attaches a form with MIMEPOST, then calls perform.
 */
#include "services/curl_transfer.hpp"

#include <mutex>

#include "text/text.hpp"

namespace kestrix::services {
namespace {

// libcurl's global set-up is not safe to race from several workers; run it once.
CURLcode global_init() {
  static std::once_flag once;
  // The first result is kept, so after a failed global init every later constructor throws that
  // same error.
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

}  // namespace

void CurlTransfer::check(CURLcode code) {
  if (code != CURLE_OK) throw CurlSetupError(curl_easy_strerror(code));
}

// The handle is given this and the error_detail_ buffer, so the object must stay at its address
// while the handle is in use.
CurlTransfer::CurlTransfer(std::stop_token stop) : stop_(std::move(stop)) {
  check(global_init());
  handle_.reset(curl_easy_init());
  // curl_easy_init returns null on failure; CURLE_FAILED_INIT turns that into a CurlSetupError.
  if (!handle_) check(CURLE_FAILED_INIT);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, error_detail_);
  // Addresses may come from the page: no file://, ftp:// or other schemes, also not by redirect.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  set(CURLOPT_WRITEFUNCTION, &CurlTransfer::on_body_data);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_XFERINFOFUNCTION, &CurlTransfer::on_progress);
  set(CURLOPT_XFERINFODATA, this);
  set(CURLOPT_NOPROGRESS, 0L);
}

// The header callback is registered only here, which is why on_header_data can call the sink
// without checking it.
void CurlTransfer::on_header(HeaderSink sink) {
  header_sink_ = std::move(sink);
  set(CURLOPT_HEADERFUNCTION, &CurlTransfer::on_header_data);
  set(CURLOPT_HEADERDATA, this);
}

int CurlTransfer::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return makes curl fail the transfer with CURLE_ABORTED_BY_CALLBACK.
  return static_cast<CurlTransfer*>(self)->stop_.stop_requested() ? 1 : 0;
}

std::size_t CurlTransfer::on_body_data(char* data, std::size_t size, std::size_t count,
                                       void* self) {
  const auto& sink = static_cast<CurlTransfer*>(self)->body_sink_;
  const std::size_t length = size * count;
  // With no sink the data is accepted and discarded. A sink that returns false makes this return
  // 0, a short count that curl treats as a write error.
  return !sink || sink({data, length}) ? length : 0;
}

std::size_t CurlTransfer::on_header_data(char* data, std::size_t size, std::size_t count,
                                         void* self) {
  static_cast<CurlTransfer*>(self)->header_sink_({data, size * count});
  return size * count;
}

std::string CurlTransfer::failure_text(CURLcode code) const {
  std::string text = curl_easy_strerror(code);
  const std::string_view detail = error_detail();
  // The buffer's detail is added only when it says more than the generic text for the code.
  if (!detail.empty() && text != detail) text += " (" + std::string(detail) + ")";
  return text::utf8_lossy(text);
}

long CurlTransfer::response_code() const {
  long status = 0;
  // Stays 0 when no answer was received.
  curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::optional<std::uint64_t> CurlTransfer::content_length() const {
  curl_off_t length = -1;
  curl_easy_getinfo(handle_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // curl reports -1 when the length is unknown, which becomes nullopt.
  return length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt;
}

CurlTransfer::Headers CurlTransfer::response_headers() const {
  Headers headers;
  curl_header* header = nullptr;
  // Request -1 selects the last request, so after redirects only the final answer's headers are
  // listed.
  while ((header = curl_easy_nextheader(handle_.get(), CURLH_HEADER, -1, header)) != nullptr) {
    headers.emplace_back(header->name, header->value);
  }
  return headers;
}

bool CurlTransfer::has_response_header(const char* name) const {
  curl_header* header = nullptr;
  // Index 0 checks the first occurrence of the name in the last answer.
  return curl_easy_header(handle_.get(), name, 0, CURLH_HEADER, -1, &header) == CURLHE_OK;
}

void CurlHeaderList::append(const std::string& line) {
  curl_slist* grown = curl_slist_append(list_.get(), line.c_str());
  if (grown == nullptr) throw CurlSetupError(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
  (void)list_.release();  // `grown` is the same list, one line longer
  list_.reset(grown);
}

// The form is created for this transfer's handle, so it can be posted only on that transfer.
CurlForm::CurlForm(CurlTransfer& transfer) : mime_(curl_mime_init(transfer.handle_.get())) {
  if (!mime_) CurlTransfer::check(CURLE_OUT_OF_MEMORY);
}

curl_mimepart* CurlForm::add_part(const char* name) {
  curl_mimepart* part = curl_mime_addpart(mime_.get());
  if (part == nullptr) CurlTransfer::check(CURLE_OUT_OF_MEMORY);
  CurlTransfer::check(curl_mime_name(part, name));
  return part;
}

void CurlForm::add_text(const char* name, std::string_view value) {
  CurlTransfer::check(curl_mime_data(add_part(name), value.data(), value.size()));
}

void CurlForm::add_streamed(const char* name, const std::string& file_name, std::uint64_t size,
                            PartReader reader) {
  curl_mimepart* part = add_part(name);
  // curl keeps a pointer to this element, so it must stay at its address for as long as the form
  // lives.
  StreamedPart& streamed = streamed_.emplace_back(StreamedPart{std::move(reader), 0});
  // curl sends exactly `size` bytes for this part and reads them through read_part; seek_part lets
  // it start again.
  CurlTransfer::check(curl_mime_data_cb(part, static_cast<curl_off_t>(size), &CurlForm::read_part,
                                        &CurlForm::seek_part, nullptr, &streamed));
  CurlTransfer::check(curl_mime_filename(part, file_name.c_str()));
}

std::size_t CurlForm::read_part(char* buffer, std::size_t size, std::size_t count, void* part) {
  auto& streamed = *static_cast<StreamedPart*>(part);
  // The reader gets the running offset: 0 first, then the sum of everything it has filled so far.
  const auto filled = streamed.reader(streamed.offset, {buffer, size * count});
  if (!filled) return CURL_READFUNC_ABORT;
  streamed.offset += *filled;
  return *filled;
}

int CurlForm::seek_part(void* part, curl_off_t offset, int origin) {
  // libcurl rewinds to resend a body (an authentication round, a redirect it repeats).
  if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
  // Only an absolute, non-negative position is accepted. The next read_part starts from that
  // offset.
  static_cast<StreamedPart*>(part)->offset = static_cast<std::uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

}  // namespace kestrix::services
