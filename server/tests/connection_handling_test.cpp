// How the server treats connections under pressure: a cap on how many it holds, descriptors
// running out, and a stop while clients are still sending.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/time.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <future>
#include <latch>
#include <thread>

#include "test_server.hpp"

namespace kestrix::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using asio::ip::tcp;
using nlohmann::json;
using testing::TestServer;
using testing::TestServerOptions;

// One client connection kept open between requests.
class Client {
 public:
  explicit Client(std::uint16_t port) : socket_(io_) {
    socket_.connect({asio::ip::make_address("127.0.0.1"), port});
  }

  void send(const std::string& raw) { asio::write(socket_, asio::buffer(raw)); }

  void send_get(const std::string& target) {
    send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  }

  // The next answer's status, or 0 when the connection ended first.
  int read_status() {
    bhttp::response<bhttp::string_body> response;
    beast::error_code error;
    bhttp::read(socket_, buffer_, response, error);
    return error ? 0 : response.result_int();
  }

  tcp::socket& socket() { return socket_; }

 private:
  asio::io_context io_;
  tcp::socket socket_;
  beast::flat_buffer buffer_;
};

TestServerOptions with_limits(const http::ServerLimits& limits) {
  TestServerOptions options;
  options.limits = limits;
  return options;
}

// At the cap, the connection that has waited longest for a request makes room for a newcomer; a
// connection whose request is under way (its header in) is never closed for it, so when all are
// busy the newcomer waits for one to end.
TEST(ConnectionHandling, AtTheCapTheLongestIdleConnectionMakesRoom) {
  http::ServerLimits limits;
  limits.max_connections = 2;
  TestServer server(with_limits(limits));

  std::vector<std::unique_ptr<Client>> held;
  for (int i = 0; i < 2; ++i) {
    held.push_back(std::make_unique<Client>(server.port()));
    held.back()->send_get("/nothing");
    ASSERT_EQ(held.back()->read_status(), 404);
  }
  held[1]->send_get("/nothing");  // now the more recently busy one
  ASSERT_EQ(held[1]->read_status(), 404);
  Client newcomer(server.port());
  newcomer.send_get("/nothing");
  auto answered = std::async(std::launch::async, [&] { return newcomer.read_status(); });
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(answered.get(), 404);
  held[0]->send_get("/nothing");
  EXPECT_EQ(held[0]->read_status(), 0) << "the longest idle connection was closed";
  held[1]->send_get("/nothing");
  EXPECT_EQ(held[1]->read_status(), 404);

  // Both connections now have a request under way (its body still arriving).
  newcomer.socket().close();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  held[0] = std::make_unique<Client>(server.port());
  const std::string started =
      "POST /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{";
  held[0]->send(started);
  held[1]->send(started);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Client waiting(server.port());
  waiting.send_get("/nothing");
  auto later = std::async(std::launch::async, [&] { return waiting.read_status(); });
  EXPECT_EQ(later.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout)
      << "a connection with a request under way was closed for a newcomer";
  held[1]->send("}");
  EXPECT_NE(held[1]->read_status(), 0);
  held[1].reset();
  ASSERT_EQ(later.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(later.get(), 404);
}

int highest_open_descriptor() {
  int highest = 0;
  DIR* folder = opendir("/proc/self/fd");
  while (dirent* entry = readdir(folder)) {
    if (entry->d_name[0] != '.') highest = std::max(highest, std::atoi(entry->d_name));
  }
  closedir(folder);
  return highest;
}

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

TEST(ConnectionHandling, RunningOutOfDescriptorsPausesAcceptingAndKeepsServing) {
  TestServer server;
  // The client sockets exist before the limit drops, so that only the server runs short.
  std::vector<std::unique_ptr<Client>> served;
  asio::io_context io;
  std::vector<tcp::socket> flood;
  for (int i = 0; i < 40; ++i) flood.emplace_back(io).open(tcp::v4());
  served.push_back(std::make_unique<Client>(server.port()));
  served.back()->send_get("/nothing");
  ASSERT_EQ(served.back()->read_status(), 404);

  rlimit original{};
  getrlimit(RLIMIT_NOFILE, &original);
  rlimit lowered = original;
  lowered.rlim_cur = static_cast<rlim_t>(highest_open_descriptor() + 1 + 3);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  for (auto& socket : flood) socket.connect({asio::ip::make_address("127.0.0.1"), server.port()});

  // Accepting now fails for want of descriptors; the server must wait, not spin.
  const double cpu_before = process_cpu_seconds();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double cpu_used = process_cpu_seconds() - cpu_before;
  served.back()->send_get("/nothing");
  const int status_while_exhausted = served.back()->read_status();

  setrlimit(RLIMIT_NOFILE, &original);
  EXPECT_LT(cpu_used, 0.5) << "the accept loop spun while descriptors were exhausted";
  EXPECT_EQ(status_while_exhausted, 404);

  // Once descriptors are back, waiting connections are served.
  flood.clear();
  EXPECT_EQ(server.request("GET", "/nothing").status, 404);
}

TEST(ConnectionHandling, StoppingAnswersWhatIsCompleteAndDoesNotWaitForATricklingClient) {
  std::latch handler_started(1);
  std::latch release_handler(1);
  TestServerOptions options;
  options.limits.stop_grace = std::chrono::milliseconds(500);
  options.endpoints = [&](api::ApiRoutes& api) {
    api.post("/test/slow", [&](api::ApiCall&) {
      handler_started.count_down();
      release_handler.wait();
      return api::ApiReply(json{{"done", true}});
    });
  };
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrix-stop-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  ServerConfig config;
  config.data_dir = dir;
  config.limits = options.limits;
  ServerApp app(config, options.endpoints);
  const auto port = app.listen("127.0.0.1", 0);
  auto run = std::async(std::launch::async, [&] { app.run(2); });

  Client trickling(port);
  trickling.send(
      "POST /pcapi/test/slow HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n{\"a\":");
  Client complete(port);
  complete.send("POST /pcapi/test/slow HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}");
  handler_started.wait();
  Client idle(port);

  app.stop();
  release_handler.count_down();
  EXPECT_EQ(complete.read_status(), 200);
  EXPECT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the stop waited for a client that never finished its body";
  EXPECT_EQ(trickling.read_status(), 0);
  if (run.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    trickling.socket().close();  // lets the old behaviour end the test
  }
  run.get();
  std::filesystem::remove_all(dir);
}

// Clients trickling large bodies hold memory; beyond the server-wide budget a body is refused
// before it is read, while calls with small bodies go on.
TEST(ConnectionHandling, BodiesHeldInMemoryAtOnceStayWithinTheBudget) {
  TestServerOptions options;
  options.limits.bodies_in_memory_bytes = 100'000;
  options.limits.json_body_bytes = 80'000;
  options.endpoints = [](api::ApiRoutes& api) {
    api.post("/test/echo", [](api::ApiCall&) { return api::ApiReply(json{{"ok", true}}); });
  };
  TestServer server(options);
  const std::string large =
      "POST /pcapi/test/echo HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: application/json\r\nContent-Length: 60000\r\n\r\n";
  Client trickling(server.port());
  trickling.send(large + "{\"a\":\"");
  // The trickling body is being read once a later request on its heels sees it counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  Client refused(server.port());
  refused.send(large);
  EXPECT_EQ(refused.read_status(), 503);
  const json small = server.post("/test/echo", json{{"a", 1}});
  EXPECT_EQ(small, (json{{"code", 1}, {"msg", "操作成功"}, {"data", {{"ok", true}}}}));

  trickling.socket().close();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Client later(server.port());
  later.send(large + "{\"a\":\"" + std::string(60000 - 8, 'x') + "\"}");
  EXPECT_EQ(later.read_status(), 200) << "the budget is free again once the body is gone";
}

}  // namespace
}  // namespace kestrix::server
