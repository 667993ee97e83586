/*
 * ApiCall collects one request's fields into a single JSON object. For POST, PUT and PATCH that
 * object is a JSON body unless the body is multipart, and query parameters fill the keys the body
 * lacks. The accessors convert between text and numbers, and they treat null the same as absent.
 * The token comes from the headers. The learner's id is looked up on first use and cached in
 * user_, where the outer optional means that the lookup was done and the inner one holds its
 * result.
 */
#include "api/api_call.hpp"

#include <charconv>

#include "api/bounded_json.hpp"
#include "api/session_tokens.hpp"
#include "text/plain_text.hpp"

namespace kestrix::server::api {

ApiCall::ApiCall(const http::Request& request, ServerContext& context)
    : request_(request), context_(context) {
  // Bodies of other methods, such as GET, are never parsed.
  if (request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
    const std::string* type = request.header("content-type");
    const bool multipart = type != nullptr && type->starts_with("multipart/form-data");
    // An empty body leaves fields_ as an empty object.
    if (!multipart && !request.body.empty()) {
      ParsedJson parsed = parse_bounded_json(request.body);
      if (parsed.problem == JsonProblem::invalid) throw ApiError("请求格式错误：不是有效的 JSON");
      if (parsed.problem == JsonProblem::too_deep) {
        throw ApiError("请求格式错误：嵌套层级超过 " + std::to_string(kMaxJsonDepth) + " 层");
      }
      // A body of plain null counts as no fields; arrays, strings and numbers are refused.
      if (parsed.value.is_object())
        fields_ = std::move(parsed.value);
      else if (!parsed.value.is_null())
        throw ApiError("请求格式错误：应为 JSON 对象");
    }
  }
  // Query fields fill in what the body does not carry, held to the same UTF-8 rule as JSON text.
  for (const auto& [key, value] : request.query) {
    if (!text::utf8_length(key) || !text::utf8_length(value))
      throw ApiError("请求格式错误：参数不是有效的 UTF-8");
    // The body wins over the query: a body of {"page":2} with ?page=3 gives 2.
    if (!fields_.contains(key)) fields_[key] = value;
  }
}

bool ApiCall::has(const std::string& key) const { return value(key) != nullptr; }

const json* ApiCall::value(const std::string& key) const {
  auto it = fields_.find(key);
  // A field holding null counts as absent, so has() is false for {"x":null}.
  if (it == fields_.end() || it->is_null()) return nullptr;
  return &*it;
}

std::optional<std::string> ApiCall::text(const std::string& key) const {
  const json* field = value(key);
  if (field == nullptr) return std::nullopt;
  if (field->is_string()) return field->get<std::string>();
  // Numbers and booleans become their JSON text: 2 gives "2", 2.5 gives "2.5" and true gives
  // "true". Objects and arrays are refused.
  if (field->is_number() || field->is_boolean()) return field->dump();
  throw ApiError("参数错误: " + key);
}

// The fallback applies only to an absent or null field; an empty string is returned as it is.
std::string ApiCall::text_or(const std::string& key, std::string fallback) const {
  auto field = text(key);
  return field ? *field : std::move(fallback);
}

std::string ApiCall::required_text(const std::string& key, const std::string& label) const {
  auto field = text(key);
  // An empty string is refused like a missing field.
  if (!field || field->empty()) throw ApiError("请填写" + label);
  return *field;
}

std::optional<std::int64_t> ApiCall::integer(const std::string& key) const {
  const json* field = value(key);
  if (field == nullptr) return std::nullopt;
  if (field->is_number_integer()) return field->get<std::int64_t>();
  if (field->is_boolean()) return field->get<bool>() ? 1 : 0;
  if (field->is_string()) {
    const std::string& text = field->get_ref<const std::string&>();
    // Empty text counts as absent rather than as an error.
    if (text.empty()) return std::nullopt;
    std::int64_t number = 0;
    // The whole text must be the number: "12" gives 12, while "12a", " 12", "+12", "2.5" and
    // values outside int64 are refused.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc() && end == text.data() + text.size()) return number;
  }
  throw ApiError("参数错误: " + key);
}

std::int64_t ApiCall::integer_or(const std::string& key, std::int64_t fallback) const {
  return integer(key).value_or(fallback);
}

std::optional<std::string> ApiCall::token() const {
  // The Authorization header is tried first, and "Bearer " with nothing after it falls through to
  // the token header.
  if (const std::string* authorization = request_.header("authorization");
      authorization != nullptr && authorization->starts_with("Bearer ") && authorization->size() > 7) {
    return authorization->substr(7);
  }
  if (const std::string* token = request_.header("token"); token != nullptr && !token->empty()) {
    return *token;
  }
  return std::nullopt;
}

std::optional<std::int64_t> ApiCall::optional_user_id() const {
  // The lookup runs at most once per call; a missing token is cached as well, so repeated calls
  // never query again.
  if (!user_) {
    auto token_text = token();
    if (!token_text) {
      user_.emplace(std::nullopt);
    } else {
      user_.emplace(user_for_token(context_.db, *token_text));
    }
  }
  return *user_;
}

std::int64_t ApiCall::user_id() const {
  auto user = optional_user_id();
  // Refused with code 401 whether the token is missing or no longer matches a learner.
  if (!user) throw ApiError("登录已过期，请重新登录", kCodeLoginExpired);
  return *user;
}

}  // namespace kestrix::server::api
