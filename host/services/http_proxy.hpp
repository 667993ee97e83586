// One HTTP exchange on the page's behalf (proxy_http_request): the host's pass-through to the
// API server, logged under "http".
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/service_error.hpp"

namespace kestrix::services {

inline constexpr std::uint32_t kDefaultProxyTimeoutSecs = 30;
// An answer's body is held whole in memory (and again as text); larger ones end the transfer.
inline constexpr std::size_t kMaxProxyAnswerBytes = 64 * 1024 * 1024;

// An exchange that gave no complete answer, with the text the page receives.
class ProxyError : public ServiceError {
 public:
  using ServiceError::ServiceError;
};

struct HttpProxyRequest {
  std::string url;
  std::string method;  // any letter case
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::optional<std::uint32_t> timeout_secs;  // whole exchange; kDefaultProxyTimeoutSecs if absent
};

// Answers {"body", "headers", "ok", "status"} for any status the server gives; throws ProxyError
// when no complete answer was read, also when `stop` is requested before then.
nlohmann::ordered_json proxy_http_request(const HttpProxyRequest& request, std::stop_token stop);

}  // namespace kestrix::services
