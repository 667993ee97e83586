// The environment check: how the system's facts are worded, the network probe against loopback
// ports, and text cleaning of names in unknown encodings.
#include "services/system_probe.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "services/safe_string.hpp"
#include "test_support.hpp"

namespace kestrix::services {
namespace {

// safe_string keeps valid UTF-8 and decodes GBK when the bytes form it. Otherwise it puts U+FFFD
// (EF BF BD in UTF-8) in place, one for each of the bytes 0xFF and 0xFE here.
TEST(SafeString, KeepsUtf8ReadsGbkAndReplacesTheRest) {
  const struct {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"ASCII", "Built-in Microphone", "Built-in Microphone"},
      {"UTF-8", "麦克风 (USB)", "麦克风 (USB)"},
      {"GBK", "\xC2\xF3\xBF\xCB\xB7\xE7", "麦克风"},
      {"GBK mixed with ASCII", "USB \xC2\xF3\xBF\xCB\xB7\xE7", "USB 麦克风"},
      // Neither: 0xFF leads no character in either encoding.
      {"neither", "mic\xFF\xFE", "mic\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_string(c.bytes), c.text) << c.name;

  // A GBK name cut off inside its last character is not half converted.
  const std::string cut = safe_string("\xC2\xF3\xBF\xCB\xB7");
  EXPECT_EQ(cut.find("麦"), std::string::npos);
  EXPECT_NE(cut.find("\xEF\xBF\xBD"), std::string::npos);
}

// describe_system turns facts into words: a battery and its absence give two different computer
// types, and a Wi-Fi default interface gives WiFi while any other names the interface in a wired
// wording. Missing facts give an unknown wording or empty strings.
TEST(SystemProbe, WordsTheFactsWithTheirFallbacks) {
  platform::SystemFacts laptop;
  laptop.os_name = "Debian GNU/Linux";
  laptop.os_version = "12";
  laptop.has_internal_battery = true;
  laptop.default_interface = "wlp2s0";
  laptop.default_interface_is_wifi = true;
  laptop.host_name = "\xD1\xA7\xC9\xFA";  // "学生" in GBK
  // The hostname passes through safe_string, so its GBK bytes come out as UTF-8; the whole dump is
  // compared, so key order and the null windowsEdition are fixed too.
  EXPECT_EQ(to_json(describe_system(laptop)).dump(),
            std::string(R"({"os":"Debian GNU/Linux","osVersion":"12","computerType":"笔记本",)") +
                R"("architecture":")" + std::string(build_architecture()) +
                R"(","hostname":"学生","networkType":"WiFi","windowsEdition":null})");

  platform::SystemFacts wired = laptop;
  wired.has_internal_battery = false;
  wired.default_interface_is_wifi = false;
  wired.default_interface = "en7";
  EXPECT_EQ(describe_system(wired).computer_type, "台式机");
  EXPECT_EQ(describe_system(wired).network_type, "有线 (en7)");

  // A default SystemFacts has no battery answer and no default interface, so both types fall back
  // to the unknown wording.
  platform::SystemFacts unknown;
  const SystemInfo info = describe_system(unknown);
  EXPECT_EQ(info.computer_type, "未知") << "the power report could not be had";
  EXPECT_EQ(info.network_type, "未知") << "no default route";
  EXPECT_EQ(info.hostname, "");
  EXPECT_EQ(info.os_version, "");
}

// On any other architecture this test asserts nothing.
TEST(SystemProbe, ArchitectureIsTheBuildsOwnName) {
#if defined(__x86_64__)
  EXPECT_EQ(build_architecture(), "x86_64");
#elif defined(__aarch64__)
  EXPECT_EQ(build_architecture(), "aarch64");
#endif
}

// A loopback port that accepts connections while the object lives.
class ListeningPort {
 public:
  // Binding with port 0 lets the system pick a free loopback port, and getsockname reads back
  // which one it chose.
  ListeningPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), size), 0);
    // The probe only connects, and the kernel completes the handshake for a listening socket
    // without accept, so a small backlog is enough.
    EXPECT_EQ(listen(fd_, 4), 0);
    EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
  }
  ~ListeningPort() { close_now(); }
  // Closing early leaves a port number that nothing listens on, for the refused case; setting fd_
  // to -1 keeps the destructor from closing it a second time.
  void close_now() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  std::string target() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(NetworkCheck, ConnectsToAnOpenPortAndReportsAClosedOne) {
  ListeningPort open_port;
  const NetworkCheck reached = check_network(open_port.target());
  EXPECT_TRUE(reached.connected);
  ASSERT_TRUE(reached.latency_ms.has_value());
  EXPECT_LT(*reached.latency_ms, 5000u);
  EXPECT_EQ(to_json(reached)["error"], nullptr);

  ListeningPort closed_port;
  const std::string closed = closed_port.target();
  closed_port.close_now();
  // The port was bound a moment ago and is now closed, so connecting is refused; the JSON holds
  // the OS message and its error number, with a null latency.
  const auto refused = to_json(check_network(closed));
  EXPECT_EQ(refused.dump(), R"({"connected":false,"latency":null,)"
                            R"json("error":"Connection refused (os error 111)"})json");
}

TEST(NetworkCheck, AnUnresolvableTargetIsADnsFailure) {
  // Names under .invalid never resolve, so the failure comes from name lookup, carries its own
  // prefix and has no latency.
  const NetworkCheck check = check_network("host.invalid:80");
  EXPECT_FALSE(check.connected);
  EXPECT_FALSE(check.latency_ms.has_value());
  ASSERT_TRUE(check.error.has_value());
  EXPECT_TRUE(check.error->starts_with("DNS 解析失败: ")) << *check.error;
}

// Through the command harness, check_network dials the target set in the services config, and
// get_system_info returns its keys in a fixed order. ordered_json keeps that order while parsing.
TEST(NetworkCheck, TheCommandDialsTheConfiguredTarget) {
  testing::HostCommandHarness harness;
  ListeningPort open_port;
  harness.shell.mutable_config().services.network_probe_target = open_port.target();
  const auto answer = harness.call("check_network", nlohmann::json::object());
  ASSERT_TRUE(answer.ok) << answer.body;
  const auto record = nlohmann::json::parse(answer.body);
  EXPECT_EQ(record["connected"], true);
  EXPECT_TRUE(record["latency"].is_number_unsigned());

  const auto info = harness.call("get_system_info", nlohmann::json::object());
  ASSERT_TRUE(info.ok) << info.body;
  auto keys = nlohmann::ordered_json::parse(info.body);
  std::vector<std::string> names;
  for (const auto& [key, value] : keys.items()) names.push_back(key);
  EXPECT_EQ(names, (std::vector<std::string>{"os", "osVersion", "computerType", "architecture",
                                             "hostname", "networkType", "windowsEdition"}));
}

}  // namespace
}  // namespace kestrix::services
