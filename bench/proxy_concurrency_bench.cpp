// Latency of a fast proxy call on the async command pool while two slow proxy calls are in flight,
// against the same call on an idle pool just before. The slow route answers after kSlowAnswer.
// A fast call takes well under a millisecond, so each run times a batch of them on either side
// and takes the batch's median, which one late thread wake-up does not move.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "figures.hpp"
#include "loopback_http_server.hpp"
#include "services/http_proxy.hpp"
#include "shell/worker_pool.hpp"
#include "temp_dirs.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using kestrix::testing::LoopbackHttpServer;
constexpr auto kSlowAnswer = std::chrono::seconds(2);
constexpr int kBatch = 100;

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

// The median of kBatch fast calls made one after another.
double fast_call_ms(kestrix::shell::WorkerPool& pool, const LoopbackHttpServer& server) {
  std::vector<double> times;
  for (int i = 0; i < kBatch; ++i) {
    const auto start = Clock::now();
    proxy_call(pool, server.url("/fast")).get();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return kestrix::bench::median(times);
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

  const int runs = kestrix::bench::repeats(9, 2);
  std::vector<double> idle, contended;
  {
    kestrix::shell::WorkerPool pool = kestrix::shell::command_pool();
    fast_call_ms(pool, server);  // warms up curl
    for (int run = 0; run < runs; ++run) {
      idle.push_back(fast_call_ms(pool, server));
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
  std::printf(
      "proxy calls on the async command pool, %d runs, each idle then contended; a run's figure is "
      "the median of %d calls\n",
      runs, kBatch);
  kestrix::bench::print_ratio("fast call, two slow calls in flight", contended, "on an idle pool",
                              idle, 2, "ms");
  return 0;
}
