// The arguments of one invocation as they arrive from the page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrix::shell {

struct InvokePayload {
  nlohmann::json args = nlohmann::json::object();
  // Set when the page sent raw bytes instead of a JSON object.
  bool bytes_payload = false;
  // Set when the body was not JSON at all.
  std::optional<std::string> parse_error;
};

// Parses a JSON arguments object. Top-level arrays that hold only integers 0–255 are stored as
// binary values, because a recording arrives as millions of such numbers and a generic JSON tree
// of them costs seconds and hundreds of megabytes.
InvokePayload parse_invoke_body(std::string_view body);

// Arguments with one value sent as raw bytes, so that a page never turns a recording into
// millions of numbers: "KEY\nJSON\nBYTES", where JSON is the arguments object (compact JSON, never
// holding a raw line feed) and BYTES become the value of KEY, as an array of bytes would.
InvokePayload parse_invoke_body_with_bytes(std::string_view body);

}  // namespace kestrix::shell
