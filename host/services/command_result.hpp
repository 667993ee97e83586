// The result record of the device commands: the outcome travels inside it, never as an error.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kestrix::services {

struct CommandResult {
  bool success = false;
  std::optional<std::string> data;
  std::optional<std::string> message;
};

// All three keys, always: a missing value is null.
inline nlohmann::ordered_json to_json(const CommandResult& result) {
  nlohmann::ordered_json json;
  json["success"] = result.success;
  json["data"] = result.data ? nlohmann::ordered_json(*result.data) : nlohmann::ordered_json();
  json["message"] =
      result.message ? nlohmann::ordered_json(*result.message) : nlohmann::ordered_json();
  return json;
}

}  // namespace kestrix::services
