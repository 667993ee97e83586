#include "services/http_proxy.hpp"

#include <curl/curl.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "logs/log_writer.hpp"
#include "services/charset_decoding.hpp"
#include "services/curl_stop.hpp"
#include "services/logged_url.hpp"
#include "text/text.hpp"

namespace kestrix::services {
namespace {

constexpr std::string_view kLogModule = "http";

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

// A failed curl_easy_setopt, with the text that the caller's error prefix goes in front of.
struct OptionError {
  std::string text;
};

template <typename Value>
void set_option(CURL* handle, CURLoption option, Value value) {
  const CURLcode code = curl_easy_setopt(handle, option, value);
  if (code != CURLE_OK) throw OptionError{curl_easy_strerror(code)};
}

// libcurl's global set-up is not safe to race from several workers; run it once.
CURLcode global_init() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

bool is_token(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return g_ascii_isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

// What HTTP allows in a field value. A line break would let the page write extra header lines
// (or a second request) into the connection, so it is refused rather than passed on.
bool is_field_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](unsigned char c) {
    return c == '\t' || (c >= 0x20 && c != 0x7F);
  });
}

bool is_visible_ascii(std::string_view value) {
  return std::all_of(value.begin(), value.end(),
                     [](unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The answer as curl hands it over. Redirects are followed, so only the last response counts:
// every status line starts the header set afresh.
struct Exchange {
  long status = 0;
  std::map<std::string, std::string> headers;  // lower-cased name → value, last occurrence wins
  std::string content_type;                    // raw, for the charset even when not visible ASCII
  bool has_location = false;
  // True once the final response's header block is complete: a failure after that point is a
  // failure to read the body, not to send.
  bool head_complete = false;
  bool too_large = false;  // the body passed kMaxProxyAnswerBytes and the transfer was ended
  std::string body;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

  if (line.starts_with("HTTP/")) {
    exchange = Exchange{};
    const auto space = line.find(' ');
    if (space != std::string_view::npos) {
      std::string_view code = line.substr(space + 1, 3);
      long status = 0;
      for (char c : code) status = g_ascii_isdigit(c) ? status * 10 + (c - '0') : status;
      exchange.status = status;
    }
    return length;
  }
  if (line.empty()) {
    // 1xx answers and redirects that curl is about to follow are not the answer.
    exchange.head_complete =
        exchange.status >= 200 && !(is_followed_redirect(exchange.status) && exchange.has_location);
    return length;
  }
  // Lines after the head are trailers of a chunked body, not answer headers.
  if (exchange.head_complete) return length;
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return length;
  std::string name = text::ascii_lower(text::trim(line.substr(0, colon)));
  const std::string_view value = text::trim(line.substr(colon + 1));
  if (name == "content-type") exchange.content_type = value;
  if (name == "location") exchange.has_location = true;
  exchange.headers[std::move(name)] = is_visible_ascii(value) ? std::string(value) : std::string();
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  // Bodies of redirects being followed are not part of the answer.
  if (!exchange.head_complete) return size * count;
  if (exchange.body.size() + size * count > kMaxProxyAnswerBytes) {
    exchange.too_large = true;
    return 0;  // curl ends the transfer with CURLE_WRITE_ERROR
  }
  exchange.body.append(data, size * count);
  return size * count;
}

std::string client_error_text(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  if (detail[0] != '\0' && text != detail) text += std::string(" (") + detail + ")";
  return text::utf8_lossy(text);
}

std::int64_t millis_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// The request's header lines, in the order received. Throws OptionError for a header HTTP cannot
// carry.
HeaderList request_header_list(const HttpProxyRequest& request) {
  HeaderList list;
  auto append = [&list](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) throw OptionError{curl_easy_strerror(CURLE_OUT_OF_MEMORY)};
    (void)list.release();
    list.reset(grown);
  };
  bool has_content_type = false;
  bool has_expect = false;
  for (const auto& [name, value] : request.headers) {
    const std::string lower = text::ascii_lower(name);
    // The client owns framing and addressing; the page's values for these would contradict it.
    if (lower == "content-length" || lower == "connection" || lower == "host") continue;
    if (!is_token(name)) throw OptionError{"invalid HTTP header name " + text::quoted(name)};
    if (!is_field_value(value)) {
      throw OptionError{"invalid HTTP header value for " + text::quoted(name)};
    }
    has_content_type = has_content_type || lower == "content-type";
    has_expect = has_expect || lower == "expect";
    // curl reads "Name:" as "drop this header"; "Name;" sends it with an empty value.
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  // Lines that only switch off headers curl would otherwise invent: a form content type for
  // bodies and "Expect: 100-continue", which stalls servers that do not answer it.
  if (!has_content_type) append("Content-Type:");
  if (!has_expect) append("Expect:");
  return list;
}

void set_request_options(CURL* handle, const HttpProxyRequest& request, const std::string& method,
                         curl_slist* headers) {
  set_option(handle, CURLOPT_URL, request.url.c_str());
  set_option(handle, CURLOPT_HTTPHEADER, headers);
  // POST, PUT and PATCH always carry a body (empty when none is given) so that a length is sent.
  const bool sends_body = request.body.has_value() || (method != "GET" && method != "DELETE");
  if (sends_body) {
    const std::string_view body = request.body ? std::string_view(*request.body) : "";
    set_option(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    set_option(handle, CURLOPT_POSTFIELDS, body.data());
  } else {
    set_option(handle, CURLOPT_HTTPGET, 1L);
  }
  if (method != "POST" && (sends_body || method != "GET")) {
    set_option(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
}

}  // namespace

nlohmann::ordered_json proxy_http_request(const HttpProxyRequest& request, std::stop_token stop) {
  Exchange exchange;
  char error_detail[CURL_ERROR_SIZE] = {};
  EasyHandle handle;
  try {
    if (const CURLcode code = global_init(); code != CURLE_OK) {
      throw OptionError{curl_easy_strerror(code)};
    }
    handle.reset(curl_easy_init());
    if (!handle) throw OptionError{curl_easy_strerror(CURLE_FAILED_INIT)};
    CURL* h = handle.get();
    const std::uint64_t seconds = request.timeout_secs.value_or(kDefaultProxyTimeoutSecs);
    // curl reads 0 as "no limit"; here it means the shortest limit curl can express.
    const long timeout_ms =
        static_cast<long>(std::clamp<std::uint64_t>(seconds * 1000, 1, LONG_MAX));
    set_option(h, CURLOPT_TIMEOUT_MS, timeout_ms);
    set_option(h, CURLOPT_NOSIGNAL, 1L);  // signals cannot be used from worker threads
    set_option(h, CURLOPT_ERRORBUFFER, error_detail);
    // The address comes from the page: no file://, ftp:// or other schemes, also not by redirect.
    set_option(h, CURLOPT_PROTOCOLS_STR, "http,https");
    set_option(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set_option(h, CURLOPT_FOLLOWLOCATION, 1L);
    set_option(h, CURLOPT_MAXREDIRS, 10L);
    set_option(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set_option(h, CURLOPT_HEADERFUNCTION, &on_header);
    set_option(h, CURLOPT_HEADERDATA, &exchange);
    set_option(h, CURLOPT_WRITEFUNCTION, &on_body);
    set_option(h, CURLOPT_WRITEDATA, &exchange);
    if (const CURLcode code = stop_transfer_on(h, stop); code != CURLE_OK) {
      throw OptionError{curl_easy_strerror(code)};
    }
  } catch (const OptionError& error) {
    throw ProxyError("创建 HTTP 客户端失败: " + error.text);
  }

  const auto started = std::chrono::steady_clock::now();
  const std::string method = text::utf8_upper(request.method);
  const std::string logged_address = logged_url(request.url);
  logs::append_log("INFO", kLogModule, "→ " + method + " " + logged_address);
  if (method != "GET" && method != "POST" && method != "PUT" && method != "PATCH" &&
      method != "DELETE") {
    throw ProxyError("不支持的 HTTP 方法: " + request.method);
  }

  auto send_failed = [&](const std::string& error) -> ProxyError {
    logs::append_log("ERROR", kLogModule,
                     "✗ " + method + " " + logged_address + " 发送失败 " +
                         std::to_string(millis_since(started)) + "ms err=" + error);
    return ProxyError("请求失败: " + error);
  };

  HeaderList headers;
  try {
    headers = request_header_list(request);
    set_request_options(handle.get(), request, method, headers.get());
  } catch (const OptionError& error) {
    throw send_failed(error.text);
  }

  const CURLcode code = curl_easy_perform(handle.get());
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    logs::append_log("WARN", kLogModule,
                     "✗ " + method + " " + logged_address + " 已取消 " +
                         std::to_string(millis_since(started)) + "ms");
    throw ProxyError("请求已取消");
  }
  if (code != CURLE_OK) {
    const std::string error =
        exchange.too_large ? "响应内容超过 " + std::to_string(kMaxProxyAnswerBytes >> 20) + " MiB，已中止"
                           : client_error_text(code, error_detail);
    if (!exchange.head_complete) throw send_failed(error);
    logs::append_log("ERROR", kLogModule,
                     "✗ " + method + " " + logged_address + " 读取响应失败 status=" +
                         std::to_string(exchange.status) + " err=" + error);
    throw ProxyError("读取响应失败: " + error);
  }

  long status = exchange.status;
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  std::string body = decode_to_utf8(exchange.body, charset_parameter(exchange.content_type));
  logs::append_log(status >= 400 ? "WARN" : "INFO", kLogModule,
                   "← " + method + " " + logged_address + " status=" + std::to_string(status) + " " +
                       std::to_string(millis_since(started)) + "ms " + std::to_string(body.size()) +
                       "B");

  nlohmann::ordered_json answer_headers = nlohmann::ordered_json::object();
  for (auto& [name, value] : exchange.headers) answer_headers[name] = std::move(value);
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  answer["body"] = std::move(body);
  answer["headers"] = std::move(answer_headers);
  answer["ok"] = status >= 200 && status <= 299;
  answer["status"] = status;
  return answer;
}

}  // namespace kestrix::services
