/*
 * Checks how exceptions become panic text and what happens when one escapes a thread after the
 * crash hook is installed. Only a Panic gets a source location, and an escaped fault is written to
 * the log rather than printed.
 */
#include <gtest/gtest.h>

#include <thread>

#include "shell/crash_hook.hpp"
#include "test_support.hpp"

namespace kestrix::shell {
namespace {

TEST(PanicDescription, NamesTheLocationWhereKnown) {
  // The Panic is built on the next line, so that is the line its location must name.
  const int line = __LINE__ + 1;
  auto with_location = panic_description(std::make_exception_ptr(Panic("bad state")));
  EXPECT_TRUE(with_location.starts_with("panicked at "));
  EXPECT_NE(with_location.find("crash_hook_test.cpp:" + std::to_string(line) + ":"), std::string::npos)
      << with_location;
  EXPECT_TRUE(with_location.ends_with(":\nbad state"));
  EXPECT_EQ(panic_description(std::make_exception_ptr(std::out_of_range("index 9"))),
            "panicked at unknown location:\nindex 9");
  EXPECT_EQ(panic_description(std::make_exception_ptr(42)), "panicked at unknown location:\nunknown exception");
}

// "^$" requires nothing on the output; the child exits with 101, and its entry is read back from
// the temporary home's log.
TEST(CrashHookDeathTest, EscapingExceptionIsLoggedNotPrinted) {
  testing::TempHome home;
  EXPECT_EXIT(
      {
        install_crash_hook();
        std::thread([] { throw std::runtime_error("escaped from a thread"); }).join();
      },
      ::testing::ExitedWithCode(101), "^$");
  std::string log = testing::today_log();
  EXPECT_NE(log.find(" [ERROR] [native] panic: panicked at unknown location:\n    escaped from a thread\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace kestrix::shell
