/*
 * Answers the settings screen's environment check. describe_system words the platform's facts into
 * SystemInfo, passing every text from the system through safe_string, and get_system_info feeds it
 * fresh facts. check_network resolves "host:port", makes one non-blocking TCP connect to the first
 * address and waits for it with poll until a deadline. It reports either the elapsed milliseconds
 * or an error text. The to_json overloads give absent values as null.
 */
#include "services/system_probe.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "services/os_error_text.hpp"
#include "services/safe_string.hpp"

namespace kestrix::services {

using nlohmann::ordered_json;

ordered_json to_json(const SystemInfo& info) {
  ordered_json json;
  json["os"] = info.os;
  json["osVersion"] = info.os_version;
  json["computerType"] = info.computer_type;
  json["architecture"] = info.architecture;
  json["hostname"] = info.hostname;
  json["networkType"] = info.network_type;
  // Only a Windows build names its edition.
  json["windowsEdition"] = nullptr;
  return json;
}

std::string_view build_architecture() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#elif defined(__powerpc64__)
  return "powerpc64";
#elif defined(__s390x__)
  return "s390x";
#else
  return "unknown";
#endif
}

SystemInfo describe_system(const platform::SystemFacts& facts) {
  SystemInfo info;
  info.os = safe_string(facts.os_name);
  info.os_version = safe_string(facts.os_version);
  // An unknown battery state gives kUnknown; a battery means a laptop, no battery a desktop.
  if (!facts.has_internal_battery) {
    info.computer_type = kUnknown;
  } else {
    info.computer_type = *facts.has_internal_battery ? kLaptop : kDesktop;
  }
  info.architecture = build_architecture();
  // A missing host name leaves the field empty rather than unknown.
  info.hostname = facts.host_name ? safe_string(*facts.host_name) : std::string();
  if (!facts.default_interface) {
    info.network_type = kUnknown;
  } else if (facts.default_interface_is_wifi) {
    info.network_type = "WiFi";
  } else {
    // A wired default interface shows its name, e.g. "有线 (eth0)".
    info.network_type = "有线 (" + safe_string(*facts.default_interface) + ")";
  }
  return info;
}

SystemInfo get_system_info() { return describe_system(platform::read_system_facts()); }

ordered_json to_json(const NetworkCheck& check) {
  ordered_json json;
  json["connected"] = check.connected;
  json["latency"] = check.latency_ms ? ordered_json(*check.latency_ms) : ordered_json();
  json["error"] = check.error ? ordered_json(*check.error) : ordered_json();
  return json;
}

namespace {

struct AddressList {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  // A failed socket() leaves -1, which is not closed.
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

NetworkCheck failed(std::string error) { return {false, std::nullopt, std::move(error)}; }

std::string errno_text(int error) {
  return os_error_text(std::error_code(error, std::generic_category()));
}

// Waits for a non-blocking connect; 0 when it was established, else the failure's errno.
int finish_connect(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // The remaining time is recomputed on each pass, so a poll cut short by a signal resumes with
    // what is left rather than the full wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    pollfd watch{fd, POLLOUT, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return errno;
    if (ready == 0) return ETIMEDOUT;
    int error = 0;
    socklen_t size = sizeof error;
    // Writability only says the connect finished; SO_ERROR holds its outcome, 0 on success.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
  }
}

}  // namespace

NetworkCheck check_network(std::string_view target, std::chrono::milliseconds timeout) {
  // The clock starts before the lookup, so both the deadline and the reported latency include name
  // resolution.
  const auto started = std::chrono::steady_clock::now();
  // The port follows the last colon: "[::1]:443" gives host "::1" once the brackets go and port
  // "443"; with no colon the whole target is the host and the port is 80.
  const std::size_t colon = target.rfind(':');
  std::string host(target.substr(0, colon));
  std::string port = colon == std::string_view::npos ? "80" : std::string(target.substr(colon + 1));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* raw_list = nullptr;
  if (int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &raw_list); error != 0) {
    return failed("DNS 解析失败: " + std::string(gai_strerror(error)));
  }
  const std::unique_ptr<addrinfo, AddressList> list(raw_list);
  if (list == nullptr) return failed("DNS 解析失败");

  const addrinfo& first = *list;
  // Only the first resolved address is tried.
  Socket socket(::socket(first.ai_family, first.ai_socktype, first.ai_protocol));
  if (socket.fd() < 0) return failed(errno_text(errno));
  // Close-on-exec keeps the socket out of child processes; non-blocking lets connect return
  // EINPROGRESS so that the wait is bounded by the deadline.
  fcntl(socket.fd(), F_SETFD, FD_CLOEXEC);
  fcntl(socket.fd(), F_SETFL, fcntl(socket.fd(), F_GETFL) | O_NONBLOCK);
  int error = 0;
  // A connect that completes at once leaves error at 0.
  if (connect(socket.fd(), first.ai_addr, first.ai_addrlen) != 0) {
    error = errno == EINPROGRESS ? finish_connect(socket.fd(), started + timeout) : errno;
  }
  if (error != 0) return failed(errno_text(error));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  return {true, static_cast<std::uint64_t>(elapsed.count()), std::nullopt};
}

}  // namespace kestrix::services
