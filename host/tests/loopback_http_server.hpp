// A small HTTP/1.1 server on 127.0.0.1 for tests: one thread per connection, so a handler that
// holds its answer back does not delay other clients. Each request is read in full, recorded, and
// handed to the test's handler, which writes the raw answer bytes; the connection is closed
// afterwards.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kestrix::testing {

class LoopbackHttpServer {
 public:
  struct Request {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
    std::string body;

    // Values of every header called `name` (any letter case), in the order sent.
    std::vector<std::string> header_values(std::string_view name) const;
  };

  class Connection {
   public:
    void send(std::string_view bytes);
    // Waits, but returns early when the server is stopping, so a test never waits out a delay.
    void pause(std::chrono::milliseconds duration);

   private:
    friend class LoopbackHttpServer;
    Connection(int fd, LoopbackHttpServer& server) : fd_(fd), server_(server) {}
    int fd_;
    LoopbackHttpServer& server_;
  };

  using Handler = std::function<void(const Request&, Connection&)>;

  explicit LoopbackHttpServer(Handler handler);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(std::string_view path) const;
  std::vector<Request> requests() const;
  // Waits until `count` requests for `target` have arrived; false if they do not within a bound
  // that only keeps a broken run from hanging.
  bool await_requests(std::string_view target, std::size_t count) const;

  // A complete answer with a Content-Length; `head_lines` are raw "Name: value" lines.
  static std::string answer(int status, const std::vector<std::string>& head_lines,
                            std::string_view body);

 private:
  void serve();
  void handle(int fd);

  Handler handler_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  mutable std::condition_variable received_;
  bool stop_ = false;
  std::vector<Request> requests_;
  std::vector<std::thread> connections_;  // joined by the destructor
  std::thread thread_;
};

// A loopback port on which nothing listens (bound once to find it, then released).
std::uint16_t closed_loopback_port();

}  // namespace kestrix::testing
