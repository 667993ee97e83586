/*
 * Decodes a command's named arguments from its InvokePayload. Each accessor checks presence, JSON
 * type and range, and on a mismatch throws CommandFailure with a fixed text naming the key, the
 * command and, through describe_json_value, the offending value. Every accessor starts from
 * lookup, which first rejects a bytes payload or a body that failed to parse. The unsigned
 * accessors share unsigned_value and differ only in their limit and type name.
 */
#include "shell/command_args.hpp"

#include <limits>

#include "shell/command_failure.hpp"

namespace kestrix::shell {

using nlohmann::json;

// Strings keep their JSON quotes, so x reads string "x"; arrays and binary both read sequence.
std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::string: return "string " + value.dump();
    case json::value_t::array:
    case json::value_t::binary: return "sequence";
    case json::value_t::object: return "map";
    case json::value_t::discarded: break;
  }
  return "value";
}

Args::Args(std::string command, InvokePayload payload)
    : command_(std::move(command)), payload_(std::move(payload)) {}

void Args::fail(std::string_view key, const std::string& detail) const {
  throw CommandFailure("invalid args `" + std::string(key) + "` for command `" + command_ +
                       "`: " + detail);
}

const json* Args::lookup(std::string_view key, bool required) const {
  // A bytes payload has no named keys, so any lookup on it fails, required or not.
  if (payload_.bytes_payload) {
    fail(key, "command " + command_ + " expected a value for key " + std::string(key) +
                  " but the IPC call used a bytes payload");
  }
  // A body that did not parse fails at the first lookup, with the parser's message.
  if (payload_.parse_error) fail(key, *payload_.parse_error);
  auto it = payload_.args.find(key);
  if (it == payload_.args.end()) {
    if (required) fail(key, "command " + command_ + " missing required key " + std::string(key));
    return nullptr;
  }
  // A null for a required key is returned as is, so the caller's type check reports "invalid type:
  // null".
  if (it->is_null() && !required) return nullptr;
  return &*it;
}

std::string Args::text(std::string_view key) const {
  const json* value = lookup(key, true);
  if (!value->is_string()) fail(key, "invalid type: " + describe_json_value(*value) + ", expected a string");
  return value->get<std::string>();
}

std::optional<std::string> Args::optional_text(std::string_view key) const {
  const json* value = lookup(key, false);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) fail(key, "invalid type: " + describe_json_value(*value) + ", expected a string");
  return value->get<std::string>();
}

std::optional<std::uint64_t> Args::unsigned_value(std::string_view key, std::uint64_t max,
                                                  std::string_view type_name) const {
  const json* value = lookup(key, false);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= max) {
    return value->get<std::uint64_t>();
  }
  // Reached for negatives, numbers over max and non-integers. For a u32, -1 gives "invalid value:
  // integer `-1`, expected u32", 1.5 gives "invalid type: floating point `1.5`", and "5" gives
  // "invalid type: string".
  const bool wrong_type = !value->is_number_integer();  // unsigned counts as integer too
  fail(key, std::string(wrong_type ? "invalid type: " : "invalid value: ") +
                describe_json_value(*value) + ", expected " + std::string(type_name));
}

std::optional<std::uint32_t> Args::optional_u32(std::string_view key) const {
  auto value = unsigned_value(key, std::numeric_limits<std::uint32_t>::max(), "u32");
  // The cast cannot truncate, because unsigned_value already refused anything above 4294967295.
  return value ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*value)) : std::nullopt;
}

std::optional<std::uint64_t> Args::optional_usize(std::string_view key) const {
  return unsigned_value(key, std::numeric_limits<std::uint64_t>::max(), "usize");
}

bool Args::boolean(std::string_view key) const {
  const json* value = lookup(key, true);
  if (!value->is_boolean()) fail(key, "invalid type: " + describe_json_value(*value) + ", expected a boolean");
  return value->get<bool>();
}

std::optional<std::int32_t> Args::optional_i32(std::string_view key) const {
  const json* value = lookup(key, false);
  if (value == nullptr) return std::nullopt;
  if (!value->is_number_integer()) {
    fail(key, "invalid type: " + describe_json_value(*value) + ", expected i32");
  }
  // The parser stores non-negative integers as unsigned, so that branch checks the top of the
  // range (2147483648 fails) and the signed branch checks the bottom (-2147483649 fails).
  if (value->is_number_unsigned() ? value->get<std::uint64_t>() > INT32_MAX
                                  : value->get<std::int64_t>() < INT32_MIN) {
    fail(key, "invalid value: " + describe_json_value(*value) + ", expected i32");
  }
  return static_cast<std::int32_t>(value->get<std::int64_t>());
}

std::optional<std::vector<std::pair<std::string, std::string>>> Args::optional_string_map(
    std::string_view key) const {
  const json* value = lookup(key, false);
  if (value == nullptr) return std::nullopt;
  if (!value->is_object()) fail(key, "invalid type: " + describe_json_value(*value) + ", expected a map");
  std::vector<std::pair<std::string, std::string>> members;
  members.reserve(value->size());
  // items() on a json object walks its keys in sorted order. A non-string member fails with the
  // outer key's name, not the member's.
  for (const auto& [name, member] : value->items()) {
    if (!member.is_string()) {
      fail(key, "invalid type: " + describe_json_value(member) + ", expected a string");
    }
    members.emplace_back(name, member.get<std::string>());
  }
  return members;
}

std::vector<std::uint8_t> Args::bytes(std::string_view key) {
  const json* found = lookup(key, true);
  // bytes is non-const so that a binary value can be moved out of the payload; later reads of the
  // same key no longer find those bytes there.
  json& value = const_cast<json&>(*found);
  if (value.is_binary()) return std::move(value.get_binary());
  if (!value.is_array()) fail(key, "invalid type: " + describe_json_value(value) + ", expected a sequence");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const json& element : value) {
    // Each element must be an unsigned integer up to 255: 256 and -1 give "invalid value", and "a"
    // gives "invalid type".
    if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 255) {
      const bool wrong_type = !element.is_number_integer();
      fail(key, std::string(wrong_type ? "invalid type: " : "invalid value: ") +
                    describe_json_value(element) + ", expected u8");
    }
    bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
  }
  return bytes;
}

}  // namespace kestrix::shell
