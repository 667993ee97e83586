// The environment check of the settings screen: what computer this is, and whether the network
// answers. Neither command fails: a fact that cannot be had gets its fallback text.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_facts.hpp"

namespace kestrix::services {

inline constexpr std::string_view kUnknown = "未知";
inline constexpr std::string_view kLaptop = "笔记本";
inline constexpr std::string_view kDesktop = "台式机";

struct SystemInfo {
  std::string os;
  std::string os_version;
  std::string computer_type;
  std::string architecture;
  std::string hostname;
  std::string network_type;
};

nlohmann::ordered_json to_json(const SystemInfo& info);

// The record worded from the system's facts.
SystemInfo describe_system(const platform::SystemFacts& facts);

// Gathers the facts afresh and words them.
SystemInfo get_system_info();

// The processor architecture this program was built for ("x86_64", "aarch64").
std::string_view build_architecture();

struct NetworkCheck {
  bool connected = false;
  std::optional<std::uint64_t> latency_ms;
  std::optional<std::string> error;
};

nlohmann::ordered_json to_json(const NetworkCheck& check);

// One TCP connect to `target` ("host:port"), nothing sent; the connect may take `timeout`.
NetworkCheck check_network(std::string_view target,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace kestrix::services
