// JSON from outside the server, parsed with a bound on nesting: nlohmann's parser is iterative,
// but serialising and walking a value recurse, so a deeply nested body would overflow the stack.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace kestrix::server::api {

// Deeper than any answer, payload or log the client sends (a speech result nests about eight).
inline constexpr int kMaxJsonDepth = 64;

enum class JsonProblem { invalid, too_deep };

struct ParsedJson {
  nlohmann::json value;
  std::optional<JsonProblem> problem;
};

ParsedJson parse_bounded_json(std::string_view text, int max_depth = kMaxJsonDepth);

}  // namespace kestrix::server::api
