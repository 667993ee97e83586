/*
 * Checks the shell's URL filter. Web, mail and phone schemes pass in any letter case. File paths,
 * other schemes, script URLs, the empty string and look-alike schemes are refused.
 */
#include <gtest/gtest.h>

#include "shell/permissions.hpp"

namespace kestrix::shell {
namespace {

TEST(OpenableUrl, AllowsWebMailAndPhoneOnly) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com/a?b", true}, {"http://127.0.0.1:18080", true},
      {"HTTPS://EXAMPLE.COM", true},     {"mailto:help@example.com", true},
      {"tel:+8610000000", true},         {"file:///etc/passwd", false},
      {"/etc/passwd", false},            {"C:\\Windows\\notepad.exe", false},
      {"ftp://example.com", false},      {"javascript:alert(1)", false},
      {"", false},                       {"httpx://example.com", false},
  };
  // Each URL is streamed into the failure message, so a broken case names itself even though all
  // cases share one loop.
  for (const auto& c : cases) EXPECT_EQ(is_openable_url(c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace kestrix::shell
