#include "services/http_proxy.hpp"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <map>
#include <optional>
#include <string_view>

#include "logs/log_writer.hpp"
#include "services/charset_decoding.hpp"
#include "services/curl_transfer.hpp"
#include "services/logged_url.hpp"
#include "text/text.hpp"

namespace kestrix::services {
namespace {

constexpr std::string_view kLogModule = "http";

// A header the page gave that HTTP cannot carry, with the text the send failure reports.
struct InvalidHeader {
  std::string text;
};

bool is_token(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return g_ascii_isalnum(c) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

// What HTTP allows in a field value. A line break would let the page write extra header lines
// (or a second request) into the connection, so it is refused rather than passed on.
bool is_field_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(),
                     [](unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7F); });
}

bool is_visible_ascii(std::string_view value) {
  return std::all_of(value.begin(), value.end(),
                     [](unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What the transfer learns as it goes. Redirects are followed, so only the last response counts:
// every status line starts the answer afresh.
struct Exchange {
  // True once the final response's header block is complete: a failure after that point is a
  // failure to read the body, not to send.
  bool head_complete = false;
  bool too_large = false;  // the body passed kMaxProxyAnswerBytes and the transfer was ended
  std::string body;
};

void on_header_line(Exchange& exchange, const CurlTransfer& transfer, std::string_view line) {
  if (line.starts_with("HTTP/")) {
    exchange = Exchange{};
  } else if (line == "\r\n" || line == "\n") {
    // 1xx answers and redirects that curl is about to follow are not the answer. Lines after the
    // head are trailers of a chunked body; their end leaves the head complete.
    const long status = transfer.response_code();
    exchange.head_complete = status >= 200 && !(is_followed_redirect(status) &&
                                                transfer.has_response_header("Location"));
  }
}

bool on_body_piece(Exchange& exchange, std::string_view piece) {
  // Bodies of redirects being followed are not part of the answer.
  if (!exchange.head_complete) return true;
  if (exchange.body.size() + piece.size() > kMaxProxyAnswerBytes) {
    exchange.too_large = true;
    return false;
  }
  exchange.body.append(piece);
  return true;
}

// The final answer's headers: lower-cased names, the last occurrence winning, values that are not
// visible ASCII (and tab) given as empty. The Content-Type comes back raw, for its charset.
std::map<std::string, std::string> answer_headers(const CurlTransfer& transfer,
                                                  std::string& content_type) {
  std::map<std::string, std::string> headers;
  for (auto& [name, value] : transfer.response_headers()) {
    std::string lower = text::ascii_lower(name);
    if (lower == "content-type") content_type = value;
    headers[std::move(lower)] = is_visible_ascii(value) ? std::move(value) : std::string();
  }
  return headers;
}

std::int64_t millis_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// The request's header lines, in the order received. Throws InvalidHeader for a header HTTP
// cannot carry.
CurlHeaderList request_header_list(const HttpProxyRequest& request) {
  CurlHeaderList list;
  bool has_content_type = false;
  bool has_expect = false;
  for (const auto& [name, value] : request.headers) {
    const std::string lower = text::ascii_lower(name);
    // The client owns framing and addressing; the page's values for these would contradict it.
    if (lower == "content-length" || lower == "connection" || lower == "host") continue;
    if (!is_token(name)) throw InvalidHeader{"invalid HTTP header name " + text::quoted(name)};
    if (!is_field_value(value)) {
      throw InvalidHeader{"invalid HTTP header value for " + text::quoted(name)};
    }
    has_content_type = has_content_type || lower == "content-type";
    has_expect = has_expect || lower == "expect";
    // curl reads "Name:" as "drop this header"; "Name;" sends it with an empty value.
    list.append(value.empty() ? name + ";" : name + ": " + value);
  }
  // Lines that only switch off headers curl would otherwise invent: a form content type for
  // bodies and "Expect: 100-continue", which stalls servers that do not answer it.
  if (!has_content_type) list.append("Content-Type:");
  if (!has_expect) list.append("Expect:");
  return list;
}

void set_request_options(CurlTransfer& transfer, const HttpProxyRequest& request,
                         const std::string& method, const CurlHeaderList& headers) {
  transfer.set(CURLOPT_URL, request.url.c_str());
  transfer.set(CURLOPT_HTTPHEADER, headers.get());
  // POST, PUT and PATCH always carry a body (empty when none is given) so that a length is sent.
  const bool sends_body = request.body.has_value() || (method != "GET" && method != "DELETE");
  if (sends_body) {
    const std::string_view body = request.body ? std::string_view(*request.body) : "";
    transfer.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    transfer.set(CURLOPT_POSTFIELDS, body.data());
  } else {
    transfer.set(CURLOPT_HTTPGET, 1L);
  }
  if (method != "POST" && (sends_body || method != "GET")) {
    transfer.set(CURLOPT_CUSTOMREQUEST, method.c_str());
  }
}

}  // namespace

nlohmann::ordered_json proxy_http_request(const HttpProxyRequest& request, std::stop_token stop) {
  Exchange exchange;
  std::optional<CurlTransfer> transfer;
  try {
    transfer.emplace(std::move(stop));
    const std::uint64_t seconds = request.timeout_secs.value_or(kDefaultProxyTimeoutSecs);
    // curl reads 0 as "no limit"; here it means the shortest limit curl can express.
    const long timeout_ms =
        static_cast<long>(std::clamp<std::uint64_t>(seconds * 1000, 1, LONG_MAX));
    transfer->set(CURLOPT_TIMEOUT_MS, timeout_ms);
    transfer->set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    transfer->on_header([&exchange, &transfer](std::string_view line) {
      on_header_line(exchange, *transfer, line);
    });
    transfer->on_body(
        [&exchange](std::string_view piece) { return on_body_piece(exchange, piece); });
  } catch (const CurlSetupError& error) {
    throw ProxyError(std::string("创建 HTTP 客户端失败: ") + error.what());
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

  CurlHeaderList headers;
  try {
    headers = request_header_list(request);
    set_request_options(*transfer, request, method, headers);
  } catch (const InvalidHeader& error) {
    throw send_failed(error.text);
  } catch (const CurlSetupError& error) {
    throw send_failed(error.what());
  }

  const CURLcode code = transfer->perform();
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    logs::append_log("WARN", kLogModule,
                     "✗ " + method + " " + logged_address + " 已取消 " +
                         std::to_string(millis_since(started)) + "ms");
    throw ProxyError("请求已取消");
  }
  const long status = transfer->response_code();
  if (code != CURLE_OK) {
    const std::string error =
        exchange.too_large
            ? "响应内容超过 " + std::to_string(kMaxProxyAnswerBytes >> 20) + " MiB，已中止"
            : transfer->failure_text(code);
    if (!exchange.head_complete) throw send_failed(error);
    logs::append_log("ERROR", kLogModule,
                     "✗ " + method + " " + logged_address +
                         " 读取响应失败 status=" + std::to_string(status) + " err=" + error);
    throw ProxyError("读取响应失败: " + error);
  }

  std::string content_type;
  auto headers_received = answer_headers(*transfer, content_type);
  std::string body = decode_to_utf8(exchange.body, charset_parameter(content_type));
  logs::append_log(status >= 400 ? "WARN" : "INFO", kLogModule,
                   "← " + method + " " + logged_address + " status=" + std::to_string(status) +
                       " " + std::to_string(millis_since(started)) + "ms " +
                       std::to_string(body.size()) + "B");

  nlohmann::ordered_json answer_headers_json = nlohmann::ordered_json::object();
  for (auto& [name, value] : headers_received) answer_headers_json[name] = std::move(value);
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  answer["body"] = std::move(body);
  answer["headers"] = std::move(answer_headers_json);
  answer["ok"] = status >= 200 && status <= 299;
  answer["status"] = status;
  return answer;
}

}  // namespace kestrix::services
