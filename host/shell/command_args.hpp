// Named-argument decoding with the shell's fixed error texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/invoke_payload.hpp"

namespace kestrix::shell {

class Args {
 public:
  Args(std::string command, InvokePayload payload);

  const std::string& command() const { return command_; }

  std::string text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  std::optional<std::uint32_t> optional_u32(std::string_view key) const;
  std::optional<std::uint64_t> optional_usize(std::string_view key) const;
  std::optional<std::int32_t> optional_i32(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::vector<std::uint8_t> bytes(std::string_view key);
  // A JSON object of strings (request headers), members in the object's key order.
  std::optional<std::vector<std::pair<std::string, std::string>>> optional_string_map(
      std::string_view key) const;

 private:
  // The value for `key`; nullptr when absent or null and `required` is false.
  const nlohmann::json* lookup(std::string_view key, bool required) const;
  std::optional<std::uint64_t> unsigned_value(std::string_view key, std::uint64_t max,
                                              std::string_view type_name) const;
  [[noreturn]] void fail(std::string_view key, const std::string& detail) const;

  std::string command_;
  InvokePayload payload_;
};

// How the JSON reader names a value that does not fit ("integer `-1`", "string \"x\"").
std::string describe_json_value(const nlohmann::json& value);

}  // namespace kestrix::shell
