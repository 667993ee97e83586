/*
 * Counts failed logins in three maps, keyed by number plus address, by number alone and by address
 * alone. Each key holds a time-ordered list of failure times, and all maps sit under one mutex.
 * refusal checks all three and answers the longest wait, and record_failure appends the current
 * time to all three. forget clears one number's entries, and a sweep run from refusal drops
 * expired lists.
 */
#include "api/accounts/login_throttle.hpp"

namespace kestrix::server::api::accounts {

LoginThrottle::LoginThrottle(LoginLimits limits, std::function<Clock::time_point()> now)
    : limits_(limits), now_(std::move(now)) {}

std::array<LoginThrottle::Counter, 3> LoginThrottle::counters(const std::string& mobile,
                                                              const std::string& address) {
  // The pair key joins number and address with |, and forget relies on that to find every pair of
  // one number.
  return {Counter{&by_pair_, mobile + "|" + address, limits_.per_number_and_address},
          Counter{&by_number_, mobile, limits_.per_number},
          Counter{&by_address_, address, limits_.per_address}};
}

std::optional<std::string> LoginThrottle::refusal(const std::string& mobile,
                                                  const std::string& address) {
  std::lock_guard lock(mutex_);
  const auto now = now_();
  sweep(now);
  std::optional<Clock::duration> wait;
  for (const Counter& counter : counters(mobile, address)) {
    auto it = counter.failures->find(counter.key);
    if (it == counter.failures->end()) continue;
    prune(it->second, now);
    if (it->second.size() < counter.limit) continue;
    // The lock lifts when enough of the oldest failures have left the window.
    const auto lifts_at = it->second[it->second.size() - counter.limit] + limits_.window;
    wait = std::max(wait.value_or(Clock::duration::zero()), lifts_at - now);
  }
  if (!wait) return std::nullopt;
  // Rounded up and never below one minute, so a wait of 61 seconds reads as 2 and one of 10
  // seconds reads as 1.
  const auto minutes = std::chrono::ceil<std::chrono::minutes>(*wait).count();
  return "登录失败次数过多，请 " + std::to_string(std::max<long>(1, minutes)) + " 分钟后再试";
}

void LoginThrottle::record_failure(const std::string& mobile, const std::string& address) {
  std::lock_guard lock(mutex_);
  const auto now = now_();
  for (const Counter& counter : counters(mobile, address))
    (*counter.failures)[counter.key].push_back(now);
}

void LoginThrottle::forget(const std::string& mobile) {
  std::lock_guard lock(mutex_);
  by_number_.erase(mobile);
  const std::string prefix = mobile + "|";
  // The map is sorted, so every key that starts with the prefix sits together from lower_bound
  // onward. Counts by address are kept.
  for (auto it = by_pair_.lower_bound(prefix);
       it != by_pair_.end() && it->first.starts_with(prefix);) {
    it = by_pair_.erase(it);
  }
}

void LoginThrottle::prune(Failures& failures, Clock::time_point now) const {
  while (!failures.empty() && failures.front() + limits_.window <= now) failures.pop_front();
}

void LoginThrottle::sweep(Clock::time_point now) {
  if (now - last_sweep_ < std::chrono::minutes(1)) return;
  last_sweep_ = now;
  for (auto* failures : {&by_pair_, &by_number_, &by_address_}) {
    for (auto it = failures->begin(); it != failures->end();) {
      prune(it->second, now);
      it = it->second.empty() ? failures->erase(it) : std::next(it);
    }
  }
}

}  // namespace kestrix::server::api::accounts
