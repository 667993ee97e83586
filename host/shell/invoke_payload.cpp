/*
 * Turns an invoke request body into named arguments. A hand-written scanner walks a top-level JSON
 * object member by member, storing arrays of small integers as binary values and handing every
 * other value to nlohmann::json. If the scanner meets anything it does not follow, the whole body
 * is parsed generically instead, so parse errors come from the JSON library. The bytes variant
 * splits a key line and a JSON line off the front and stores the remaining raw octets under that
 * key.
 */
#include "shell/invoke_payload.hpp"

#include <cstdint>
#include <vector>

namespace kestrix::shell {
namespace {

using nlohmann::json;

// Works on a view of the body with one read position, pos_, that every helper moves forward; the
// body must outlive the scanner.
class ObjectScanner {
 public:
  explicit ObjectScanner(std::string_view text) : text_(text) {}

  // Fills `out` member by member; false when the text is not a plain object this scanner follows,
  // in which case the caller parses it generically (and gets the JSON reader's diagnostics).
  bool scan(json& out) {
    skip_space();
    if (!consume('{')) return false;
    skip_space();
    // An empty object succeeds only when nothing but whitespace follows it.
    if (consume('}')) return at_end();
    while (true) {
      skip_space();
      std::size_t key_start = pos_;
      // skip_string only finds the closing quote; the key's text, quotes included, is then parsed
      // as a JSON string so that its escapes are decoded.
      if (!skip_string()) return false;
      // A malformed key (a lone surrogate escape) is left to the generic parser's diagnostics.
      json key = json::parse(text_.substr(key_start, pos_ - key_start), nullptr, false);
      if (key.is_discarded()) return false;
      skip_space();
      if (!consume(':')) return false;
      skip_space();
      std::vector<std::uint8_t> bytes;
      std::size_t value_start = pos_;
      // Only an array value is tried as bytes; if that fails, pos_ is rewound to value_start and
      // the same text is skipped and parsed generically, as with [1,2,-3] or [[1]].
      if (peek() == '[' && scan_byte_array(bytes)) {
        // A repeated key overwrites the earlier value, since operator[] assigns.
        out[key.get_ref<const std::string&>()] = json::binary(std::move(bytes));
      } else {
        pos_ = value_start;
        if (!skip_value()) return false;
        // skip_value only finds where the value ends; parsing its exact text is what validates it.
        json value = json::parse(text_.substr(value_start, pos_ - value_start), nullptr, false);
        if (value.is_discarded()) return false;
        out[key.get_ref<const std::string&>()] = std::move(value);
      }
      skip_space();
      if (consume(',')) continue;
      if (consume('}')) return at_end();
      return false;
    }
  }

 private:
  // Past the end this returns '\0', which matches none of the characters the scanner looks for.
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool consume(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  void skip_space() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t')) {
      ++pos_;
    }
  }
  bool at_end() {
    skip_space();
    return pos_ == text_.size();
  }

  // Steps over a quoted string, jumping one extra character after each backslash so that \" does
  // not end it; an unterminated string fails.
  bool skip_string() {
    if (!consume('"')) return false;
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '\\') {
        ++pos_;
      } else if (c == '"') {
        return pos_ <= text_.size();
      }
    }
    return false;
  }

  // Skips one value of any kind; the generic parser validates it afterwards.
  bool skip_value() {
    if (peek() == '"') return skip_string();
    if (peek() == '[' || peek() == '{') {
      // Brackets and braces share one depth counter and are not checked for pairing, and strings
      // are skipped whole so brackets inside them are not counted; the parse of the skipped text
      // rejects any mismatch.
      int depth = 0;
      while (pos_ < text_.size()) {
        char c = peek();
        if (c == '"') {
          if (!skip_string()) return false;
          continue;
        }
        ++pos_;
        if (c == '[' || c == '{') ++depth;
        if ((c == ']' || c == '}') && --depth == 0) return true;
      }
      return false;
    }
    // A bare literal such as a number, true, false or null runs up to a comma, a closing brace or
    // whitespace; an empty run fails.
    std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '}' && text_[pos_] != ' ' &&
           text_[pos_] != '\n' && text_[pos_] != '\r' && text_[pos_] != '\t') {
      ++pos_;
    }
    return pos_ > start;
  }

  // "[1, 2, 255]" → bytes. Gives up (false) on anything else: a sign, a fraction, an exponent, a
  // value above 255, a leading zero, a nested value.
  bool scan_byte_array(std::vector<std::uint8_t>& bytes) {
    ++pos_;  // '['
    skip_space();
    if (consume(']')) return true;
    // Each element takes at least two characters ("0,"): a cheap upper bound for the reserve.
    bytes.reserve((text_.size() - pos_) / 2 + 1);
    const char* p = text_.data() + pos_;
    const char* end = text_.data() + text_.size();
    while (true) {
      // Reads one to three digits. A second digit after a leading 0 fails, a third digit makes a
      // value checked against 255, and a fourth digit fails: "255" gives 255, while "256", "07"
      // and "1000" fail.
      if (p == end || *p < '0' || *p > '9') return false;
      unsigned value = static_cast<unsigned>(*p++ - '0');
      if (p != end && *p >= '0' && *p <= '9') {
        if (value == 0) return false;
        value = value * 10 + static_cast<unsigned>(*p++ - '0');
        if (p != end && *p >= '0' && *p <= '9') {
          value = value * 10 + static_cast<unsigned>(*p++ - '0');
          if (value > 255 || (p != end && *p >= '0' && *p <= '9')) return false;
        }
      }
      bytes.push_back(static_cast<std::uint8_t>(value));
      while (p != end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
      // An array cut off after a number fails, as does any separator other than a comma or ']'.
      if (p == end) return false;
      if (*p == ',') {
        ++p;
        while (p != end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
        continue;
      }
      if (*p == ']') {
        // pos_ is written back only on success; on failure the caller rewinds to the value's
        // start.
        pos_ = static_cast<std::size_t>(p + 1 - text_.data());
        return true;
      }
      return false;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

// The scanner fills a separate object, so a scan that gives up halfway leaves nothing in the
// payload.
InvokePayload parse_invoke_body(std::string_view body) {
  InvokePayload payload;
  json scanned = json::object();
  if (ObjectScanner(body).scan(scanned)) {
    payload.args = std::move(scanned);
    return payload;
  }
  try {
    // An empty body counts as an empty object; a malformed body sets parse_error and leaves args
    // as the empty object.
    json parsed = json::parse(body.empty() ? std::string_view("{}") : body);
    // Anything but an object carries no named arguments.
    if (parsed.is_object()) payload.args = std::move(parsed);
  } catch (const json::parse_error& error) {
    payload.parse_error = error.what();
  }
  return payload;
}

InvokePayload parse_invoke_body_with_bytes(std::string_view body) {
  // For example, "data\n{\"fileName\":\"a\"}\nXYZ" gives key_end 4 and json_end at the second line
  // feed, parses {"fileName":"a"}, and sets data to the three bytes of XYZ.
  const auto key_end = body.find('\n');
  const auto json_end = key_end == std::string_view::npos ? key_end : body.find('\n', key_end + 1);
  // Fails when either line feed is missing or the key is empty; an empty JSON line is accepted and
  // parsed as {}.
  if (json_end == std::string_view::npos || key_end == 0) {
    InvokePayload payload;
    payload.parse_error = "the arguments with bytes lack their key or their end of line";
    return payload;
  }
  InvokePayload payload = parse_invoke_body(body.substr(key_end + 1, json_end - key_end - 1));
  if (payload.parse_error) return payload;
  const std::string_view bytes = body.substr(json_end + 1);
  // The bytes are copied into the binary value and overwrite any member of the same name from the
  // JSON line.
  payload.args[std::string(body.substr(0, key_end))] =
      json::binary(json::binary_t::container_type(bytes.begin(), bytes.end()));
  return payload;
}

}  // namespace kestrix::shell
