/*
 * Builds the host's built-in configuration: the identity and main window from the build options,
 * the service addresses, and the web view's content-security policy derived from them. It also
 * sets updater settings that the environment may override, and the UI permissions. The policy's
 * connect-src list comes from a SourceList, which parses each address into scheme, host and port.
 * It adds the exact origin and, for every service but the media host, a wildcard over the parent
 * domain, ignoring empty and repeated sources.
 */
#include "shell/app_config.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "shell/build_options.hpp"

namespace kestrix::shell {
namespace {

struct Origin {
  std::string scheme;  // "https"
  std::string host;    // "api.example.com"
  std::string port;    // "" or "8080"
};

Origin parse_origin(std::string_view address) {
  Origin origin;
  auto scheme_end = address.find("://");
  // Without a scheme the origin stays empty, and add_host skips the address.
  if (scheme_end == std::string_view::npos) return origin;
  origin.scheme = std::string(address.substr(0, scheme_end));
  std::string_view rest = address.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  auto colon = rest.rfind(':');
  if (colon != std::string_view::npos && rest.find(']') == std::string_view::npos) {
    origin.port = std::string(rest.substr(colon + 1));
    rest = rest.substr(0, colon);
  }
  origin.host = std::string(rest);
  return origin;
}

bool is_ip_or_local(const std::string& host) {
  // An empty, bracketed, localhost or digits-and-dots host counts here, so domain_wildcard gives
  // no wildcard for it.
  if (host == "localhost" || host.empty() || host.front() == '[') return true;
  return std::all_of(host.begin(), host.end(),
                     [](unsigned char c) { return std::isdigit(c) || c == '.'; });
}

std::string source_of(const Origin& origin, std::string_view scheme) {
  std::string source = std::string(scheme) + "://" + origin.host;
  if (!origin.port.empty()) source += ":" + origin.port;
  return source;
}

// "api.example.com" → "*.example.com"; a two-label host covers its own sub-domains.
std::string domain_wildcard(const Origin& origin, std::string_view scheme) {
  if (is_ip_or_local(origin.host)) return {};
  auto labels = std::count(origin.host.begin(), origin.host.end(), '.') + 1;
  if (labels < 2) return {};
  // Three or more labels drop only the first: "a.b.example.com" gives "*.b.example.com". A
  // single-label host gives an empty string, which SourceList::add ignores.
  std::string domain =
      labels >= 3 ? origin.host.substr(origin.host.find('.') + 1) : origin.host;
  return std::string(scheme) + "://*." + domain;
}

class SourceList {
 public:
  void add(std::string source) {
    // Empty sources and duplicates are dropped, and first-insertion order is kept.
    if (source.empty() || std::find(items_.begin(), items_.end(), source) != items_.end()) return;
    items_.push_back(std::move(source));
  }
  void add_host(std::string_view address, bool with_domain) {
    Origin origin = parse_origin(address);
    if (origin.host.empty()) return;
    add(source_of(origin, origin.scheme));
    if (with_domain) add(domain_wildcard(origin, origin.scheme));
  }
  std::string join() const {
    std::string out;
    for (const auto& item : items_) out += (out.empty() ? "" : " ") + item;
    return out;
  }

 private:
  std::vector<std::string> items_;
};

// The updater's and the network check's settings may be changed per installation (a staging
// server, a test signing key, a network where the public target is blocked) without a rebuild;
// unset or empty keeps the value the build was made with.
std::string installation_setting(const char* variable, const char* built_in) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? value : built_in;
}

}  // namespace

std::string build_content_policy(const ServiceAddresses& services) {
  SourceList connect;
  connect.add("'self'");
  // Loopback by name and address on any port: the development server and a local API stand-in.
  for (const char* source : {"http://localhost:*", "http://127.0.0.1:*", "ws://localhost:*",
                             "ws://127.0.0.1:*"}) {
    connect.add(source);
  }
  // Only the media host gets its exact origin alone; the others also allow their parent domain's
  // sub-domains. The cloud upload address carries a path, which parse_origin trims off.
  connect.add_host(services.api_host_root, true);
  connect.add_host(services.media_host, false);
  connect.add_host(services.cloud_upload_host, true);
  connect.add_host(services.media_host_2, true);
  connect.add_host(services.speech_host, true);
  // The speech service streams over a WebSocket on the same host.
  Origin speech = parse_origin(services.speech_host);
  if (!speech.host.empty()) {
    std::string socket_scheme = speech.scheme == "https" ? "wss" : "ws";
    connect.add(source_of(speech, socket_scheme));
    connect.add(domain_wildcard(speech, socket_scheme));
  }
  for (const char* source : {"ws:", "wss:", "data:", "blob:"}) connect.add(source);

  return "default-src 'self'; "
         "script-src 'self' 'unsafe-inline' 'unsafe-eval'; "
         "style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob: https: http:; "
         "connect-src " +
         connect.join() +
         "; "
         "media-src 'self' blob: data: https: http:; "
         "font-src 'self' data:";
}

AppConfig builtin_config() {
  AppConfig config;
  config.identity = {build_options::product_name, build_options::version,
                     build_options::bundle_identifier};

  WindowConfig main_window;
  main_window.label = "main";
  main_window.title = config.identity.product_name;
  main_window.start_page = "index.html";
  // The minimum height equals the start height, so the window can grow but cannot shrink
  // vertically.
  main_window.width = 1250;
  main_window.height = 900;
  main_window.min_width = 1200;
  main_window.min_height = 900;
  config.windows.push_back(main_window);

  // Aggregate initialisation is positional, so this list must follow ServiceAddresses' field
  // order: the fifth value fills cloud_upload_host, and only the probe target is read from the
  // environment.
  config.services = {build_options::api_host_root,         build_options::media_host,
                     build_options::media_host_2,          build_options::speech_host,
                     build_options::cloud_upload_endpoint,
                     installation_setting("KESTRIX_NETWORK_PROBE_TARGET", build_options::network_probe_target)};
  // Built from the finished services, so the policy matches the addresses stored in config.
  config.content_policy = build_content_policy(config.services);
  config.updater = {
      {installation_setting("KESTRIX_UPDATER_ENDPOINT", build_options::updater_endpoint)},
      installation_setting("KESTRIX_UPDATER_PUBLIC_KEY", build_options::updater_public_key),
      "passive"};
  config.permissions = ui_permissions();
  return config;
}

}  // namespace kestrix::shell
