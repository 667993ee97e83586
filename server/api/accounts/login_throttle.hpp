// Failed password logins counted per number and address, so that guessing is slow and cheap to
// refuse. A refusal comes before any hashing. Locks are short: a lock lifts once its failures
// are older than the window, and a password reset by SMS lifts the number's at once, so an
// attacker cannot keep a learner out.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kestrix::server::api::accounts {

struct LoginLimits {
  std::chrono::seconds window = std::chrono::minutes(15);
  std::size_t per_number_and_address = 5;  // one guesser at one number
  std::size_t per_number = 20;             // many addresses at one number
  std::size_t per_address = 30;            // one address at many numbers
};

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LoginThrottle(LoginLimits limits = {},
                         std::function<Clock::time_point()> now = Clock::now);

  // The refusal text while a limit is reached ("登录失败次数过多，请 N 分钟后再试"), else nullopt.
  std::optional<std::string> refusal(const std::string& mobile, const std::string& address);
  void record_failure(const std::string& mobile, const std::string& address);
  // A successful login or password reset forgets the number's failures.
  void forget(const std::string& mobile);

 private:
  using Failures = std::deque<Clock::time_point>;
  struct Counter {
    std::map<std::string, Failures>* failures;
    std::string key;
    std::size_t limit;
  };

  // Drops failures older than the window from one list.
  void prune(Failures& failures, Clock::time_point now) const;
  // Now and then drops every key whose failures have all left the window, so that memory stays
  // bounded by what one window can hold.
  void sweep(Clock::time_point now);
  std::array<Counter, 3> counters(const std::string& mobile, const std::string& address);

  LoginLimits limits_;
  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  std::map<std::string, Failures> by_pair_;
  std::map<std::string, Failures> by_number_;
  std::map<std::string, Failures> by_address_;
  Clock::time_point last_sweep_{};
};

}  // namespace kestrix::server::api::accounts
