// Latency of a fast proxy call on the async command pool while two slow proxy calls are in flight,
// against the same call on an idle pool. The slow route answers after kSlowAnswer.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "loopback_http_server.hpp"
#include "services/http_proxy.hpp"
#include "shell/worker_pool.hpp"
#include "temp_dirs.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using kestrix::testing::LoopbackHttpServer;
constexpr auto kSlowAnswer = std::chrono::seconds(2);
constexpr int kRuns = 5;

double median_ms(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// Posts one proxy call to the pool; the future is ready when it has been answered.
std::future<void> proxy_call(kestrix::shell::WorkerPool& pool, const std::string& url) {
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  pool.post([done, url] {
    kestrix::services::HttpProxyRequest request{url, "GET", {}, std::nullopt, 60};
    try {
      kestrix::services::proxy_http_request(request, {});
    } catch (...) {
    }
    done->set_value();
  });
  return future;
}

double fast_call_ms(kestrix::shell::WorkerPool& pool, const LoopbackHttpServer& server) {
  const auto start = Clock::now();
  proxy_call(pool, server.url("/fast")).get();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
  // The proxy's log lines go below a throw-away HOME.
  const kestrix::testing::TempHome home;
  setenv("NO_PROXY", "*", 1);

  LoopbackHttpServer server([](const LoopbackHttpServer::Request& request, auto& connection) {
    if (request.target == "/slow") connection.pause(kSlowAnswer);
    connection.send(LoopbackHttpServer::answer(200, {}, "ok"));
  });
  auto slow_requests = [&server] {
    const auto requests = server.requests();
    return std::count_if(requests.begin(), requests.end(),
                         [](const auto& request) { return request.target == "/slow"; });
  };

  std::vector<double> idle, contended;
  {
    kestrix::shell::WorkerPool pool = kestrix::shell::command_pool();
    for (int run = 0; run < kRuns + 1; ++run) {
      const double ms = fast_call_ms(pool, server);
      if (run > 0) idle.push_back(ms);  // the first run warms up curl
    }
    for (int run = 0; run < kRuns; ++run) {
      const auto before = slow_requests();
      auto first = proxy_call(pool, server.url("/slow"));
      auto second = proxy_call(pool, server.url("/slow"));
      while (slow_requests() < before + 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      contended.push_back(fast_call_ms(pool, server));
      first.get();
      second.get();
    }
  }
  const double idle_ms = median_ms(idle);
  const double contended_ms = median_ms(contended);
  std::printf("fast proxy call, idle pool:                 %8.2f ms (median of %d)\n", idle_ms,
              kRuns);
  std::printf("fast proxy call, two slow calls in flight:  %8.2f ms (median of %d)\n", contended_ms,
              kRuns);
  std::printf("ratio: %.1fx\n", contended_ms / idle_ms);
  return 0;
}
