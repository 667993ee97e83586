#include "services/logged_url.hpp"

#include <glib.h>

#include <algorithm>
#include <array>

#include "text/glib_memory.hpp"
#include "text/text.hpp"

namespace kestrix::services {
namespace {

constexpr std::string_view kHidden = "***";

// Parameter names holding these (in lower case) carry credentials or one-time secrets.
constexpr std::array<std::string_view, 14> kSecretNameParts = {
    "token", "password", "passwd", "pwd",  "secret",  "key",    "sign",
    "code",  "captcha",  "ticket", "auth", "session", "cookie", "credential"};

bool is_secret_name(std::string_view raw_name) {
  // A percent-encoded name is judged by what it decodes to.
  const text::GlibChars decoded(
      g_uri_unescape_segment(raw_name.data(), raw_name.data() + raw_name.size(), nullptr));
  const std::string name = text::ascii_lower(decoded ? std::string_view(decoded.get()) : raw_name);
  return std::any_of(
      kSecretNameParts.begin(), kSecretNameParts.end(),
      [&name](std::string_view part) { return name.find(part) != std::string::npos; });
}

// "a=1&token=2" with the values of secret names hidden.
std::string masked_parameters(std::string_view parameters) {
  std::string out;
  while (true) {
    const auto end = parameters.find('&');
    const std::string_view pair = parameters.substr(0, end);
    const auto equals = pair.find('=');
    if (equals != std::string_view::npos && is_secret_name(pair.substr(0, equals))) {
      out += pair.substr(0, equals + 1);
      out += kHidden;
    } else {
      out += pair;
    }
    if (end == std::string_view::npos) return out;
    out += '&';
    parameters.remove_prefix(end + 1);
  }
}

}  // namespace

std::string logged_url(std::string_view url) {
  std::string out;
  // User-info sits between "//" and the last '@' of the authority.
  if (const auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    const auto authority_start = scheme_end + 3;
    const auto authority_end = url.find_first_of("/?#", authority_start);
    const auto at = url.substr(authority_start, authority_end - authority_start).rfind('@');
    if (at != std::string_view::npos) {
      out += url.substr(0, authority_start);
      out += kHidden;
      url.remove_prefix(authority_start + at);
    }
  }
  const auto query = url.find_first_of("?#");
  out += url.substr(0, query);
  if (query == std::string_view::npos) return out;
  url.remove_prefix(query);
  // The query, then the fragment (where sign-in redirects put tokens), each "?…" or "#…".
  while (!url.empty()) {
    const auto next = url.find('#', 1);
    out += url.front();
    out += masked_parameters(url.substr(1, next == std::string_view::npos ? next : next - 1));
    if (next == std::string_view::npos) break;
    url.remove_prefix(next);
  }
  return out;
}

}  // namespace kestrix::services
