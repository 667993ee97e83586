/*
 * Tests LoginThrottle with an injected clock and a 15-minute window. Three separate counters are
 * checked: number-and-address pairs (3), a number alone (5) and an address alone (6), each
 * refusing only what it counts. Refusal texts give the remaining minutes, and forget clears a
 * number's counts but not the address counts.
 */
#include "api/accounts/login_throttle.hpp"

#include <gtest/gtest.h>

namespace kestrix::server::api::accounts {
namespace {

using namespace std::chrono_literals;

class LoginThrottleTest : public ::testing::Test {
 protected:
  // Starts one hour past the clock's epoch; tests move time by advancing now_.
  LoginThrottle::Clock::time_point now_ = LoginThrottle::Clock::time_point() + 1h;
  LoginLimits limits_{
      .window = 15min, .per_number_and_address = 3, .per_number = 5, .per_address = 6};
  // The lambda reads now_ through this, so every call sees the fixture's current time.
  LoginThrottle throttle_{limits_, [this] { return now_; }};

  void fail(const std::string& mobile, const std::string& address, int times) {
    for (int i = 0; i < times; ++i) throttle_.record_failure(mobile, address);
  }
  bool refused(const std::string& mobile, const std::string& address) {
    return throttle_.refusal(mobile, address).has_value();
  }
};

TEST_F(LoginThrottleTest, EachLimitLocksOnlyWhatItCounts) {
  fail("13900000001", "10.0.0.1", 3);
  EXPECT_TRUE(refused("13900000001", "10.0.0.1"));
  EXPECT_FALSE(refused("13900000001", "10.0.0.2")) << "another address may still try the number";
  EXPECT_FALSE(refused("13900000002", "10.0.0.1")) << "the address may still try other numbers";

  // Guesses at one number from many addresses.
  fail("13900000001", "10.0.0.2", 2);
  EXPECT_TRUE(refused("13900000001", "10.0.0.3"));

  // One address spraying numbers.
  fail("13900000003", "10.0.0.9", 2);
  fail("13900000004", "10.0.0.9", 2);
  fail("13900000005", "10.0.0.9", 2);
  EXPECT_TRUE(refused("13900000006", "10.0.0.9"));
  EXPECT_FALSE(refused("13900000006", "10.0.0.8"));
}

TEST_F(LoginThrottleTest, ALockLiftsWhenItsFailuresLeaveTheWindow) {
  fail("13900000001", "10.0.0.1", 2);
  // Failures at 0 and 10 minutes lock the pair until the first two leave the window at 15 minutes.
  // So 5 minutes remain here. At 14:30, 30 seconds remain and are shown as 1 minute; at 15:00 the
  // lock is gone.
  now_ += 10min;
  fail("13900000001", "10.0.0.1", 1);
  EXPECT_EQ(throttle_.refusal("13900000001", "10.0.0.1"), "登录失败次数过多，请 5 分钟后再试");
  now_ += 4min + 30s;
  EXPECT_EQ(throttle_.refusal("13900000001", "10.0.0.1"), "登录失败次数过多，请 1 分钟后再试");
  now_ += 30s;
  EXPECT_FALSE(refused("13900000001", "10.0.0.1"));
}

TEST_F(LoginThrottleTest, ForgettingANumberKeepsTheAddressLimit) {
  fail("13900000001", "10.0.0.1", 3);
  fail("13900000001", "10.0.0.2", 2);
  fail("13900000002", "10.0.0.1", 3);
  throttle_.forget("13900000001");
  EXPECT_FALSE(refused("13900000001", "10.0.0.2"));
  EXPECT_TRUE(refused("13900000001", "10.0.0.1")) << "the address's own limit still holds";
  EXPECT_TRUE(refused("13900000002", "10.0.0.1"));
}

}  // namespace
}  // namespace kestrix::server::api::accounts
