#include "api/bounded_json.hpp"

namespace kestrix::server::api {
namespace {

struct TooDeep {};

}  // namespace

ParsedJson parse_bounded_json(std::string_view text, int max_depth) {
  using nlohmann::json;
  // The callback sees each container open at the depth of its parent; refusing there stops the
  // parse before anything deeper is built.
  auto limit_depth = [max_depth](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= max_depth) {
      throw TooDeep{};
    }
    return true;
  };
  try {
    json value = json::parse(text, limit_depth, false);
    if (value.is_discarded()) return {json(), JsonProblem::invalid};
    return {std::move(value), std::nullopt};
  } catch (const TooDeep&) {
    return {json(), JsonProblem::too_deep};
  }
}

}  // namespace kestrix::server::api
