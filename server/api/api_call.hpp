// One API call as the endpoint bodies see it: named fields, the signed-in learner, the reply.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "http/http_types.hpp"
#include "server_context.hpp"

namespace kestrix::server::api {

using nlohmann::json;

inline constexpr int kCodeOk = 1;
inline constexpr int kCodeFailed = 0;
inline constexpr int kCodeLoginExpired = 401;

// A refusal: becomes the envelope {code, msg}; nothing the endpoint did is kept.
class ApiError : public std::runtime_error {
 public:
  explicit ApiError(const std::string& message, int code = kCodeFailed)
      : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

struct ApiReply {
  explicit ApiReply(json data = nullptr, std::string message = "操作成功")
      : data(std::move(data)), message(std::move(message)) {}

  // A reply whose data is already JSON text: large answers that never change are serialised once
  // and shared by every reply that sends them.
  static ApiReply serialized(std::shared_ptr<const std::string> data_json,
                             std::string message = "操作成功") {
    ApiReply reply(nullptr, std::move(message));
    reply.data_json = std::move(data_json);
    return reply;
  }

  json data;
  std::string message;
  std::shared_ptr<const std::string> data_json;
};

class ApiCall {
 public:
  // Reads fields from the JSON body of a POST and from the query of other methods.
  ApiCall(const http::Request& request, ServerContext& context);

  const http::Request& request() const { return request_; }
  ServerContext& context() const { return context_; }

  bool has(const std::string& key) const;
  // Text fields accept numbers too ("2" and 2 are the same page); absent or null gives nullopt.
  std::optional<std::string> text(const std::string& key) const;
  std::string text_or(const std::string& key, std::string fallback) const;
  std::string required_text(const std::string& key, const std::string& label) const;
  // Integer fields accept numeric text; anything else is refused with "参数错误: key".
  std::optional<std::int64_t> integer(const std::string& key) const;
  std::int64_t integer_or(const std::string& key, std::int64_t fallback) const;
  const json* value(const std::string& key) const;

  // The token sent as "Authorization: Bearer …" or as the "token" header.
  std::optional<std::string> token() const;
  // The signed-in learner; throws the 401 refusal when the token is missing or no longer valid.
  std::int64_t user_id() const;
  std::optional<std::int64_t> optional_user_id() const;

 private:
  const http::Request& request_;
  ServerContext& context_;
  json fields_ = json::object();
  mutable std::optional<std::optional<std::int64_t>> user_;
};

}  // namespace kestrix::server::api
