#include "loopback_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "text/text.hpp"

namespace kestrix::testing {
namespace {

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;  // a client that gave up must not kill the test
#else
constexpr int kSendFlags = 0;
#endif

int loopback_listener(std::uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 16) != 0) {
    ::close(fd);
    throw std::runtime_error("bind/listen on 127.0.0.1 failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

std::vector<std::string> LoopbackHttpServer::Request::header_values(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (text::ascii_lower(key) == text::ascii_lower(name)) values.push_back(value);
  }
  return values;
}

void LoopbackHttpServer::Connection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), kSendFlags);
    if (sent <= 0) return;  // the client is gone; nothing left to tell it
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void LoopbackHttpServer::Connection::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(server_.mutex_);
  server_.stopping_.wait_for(lock, duration, [this] { return server_.stop_; });
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = loopback_listener(port_);
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopping_.notify_all();
  thread_.join();
  for (auto& connection : connections_) connection.join();
  ::close(listener_);
}

std::string LoopbackHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool LoopbackHttpServer::await_requests(std::string_view target, std::size_t count) const {
  std::unique_lock lock(mutex_);
  return received_.wait_for(lock, std::chrono::seconds(30), [&] {
    return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(), [&](const Request& r) {
             return r.target == target;
           })) >= count;
  });
}

std::string LoopbackHttpServer::answer(int status, const std::vector<std::string>& head_lines,
                                       std::string_view body) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " Test\r\n";
  for (const auto& line : head_lines) out += line + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return out;
}

void LoopbackHttpServer::serve() {
  while (true) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0) continue;
    int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    connections_.emplace_back([this, fd] {
      handle(fd);
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
    });
  }
}

void LoopbackHttpServer::handle(int fd) {
  timeval limit{5, 0};  // a client that stops mid-request must not hold the server forever
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
#ifdef SO_NOSIGPIPE
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &yes, sizeof yes);
#endif
  std::string received;
  char buffer[4096];
  std::size_t head_end;
  while ((head_end = received.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    received.append(buffer, static_cast<std::size_t>(n));
  }

  Request request;
  std::string_view head(received.data(), head_end);
  std::size_t line_end = head.find("\r\n");
  std::string_view request_line = head.substr(0, line_end);
  const auto first_space = request_line.find(' ');
  const auto second_space = request_line.find(' ', first_space + 1);
  request.method = std::string(request_line.substr(0, first_space));
  request.target = std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
  while (line_end != std::string_view::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    std::string_view line = head.substr(start, line_end == std::string_view::npos
                                                   ? std::string_view::npos
                                                   : line_end - start);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(std::string(line.substr(0, colon)),
                                 std::string(text::trim(line.substr(colon + 1))));
  }

  std::size_t content_length = 0;
  if (auto lengths = request.header_values("content-length"); !lengths.empty()) {
    content_length = std::stoul(lengths.front());
  }
  request.body = received.substr(head_end + 4);
  while (request.body.size() < content_length) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.body.append(buffer, static_cast<std::size_t>(n));
  }

  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  received_.notify_all();
  Connection connection(fd, *this);
  handler_(request, connection);
}

std::uint16_t closed_loopback_port() {
  std::uint16_t port = 0;
  ::close(loopback_listener(port));
  return port;
}

}  // namespace kestrix::testing
