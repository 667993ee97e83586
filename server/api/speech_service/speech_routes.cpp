/*
 * Registers the speech service's token endpoint and evaluation socket. create_token checks the
 * app, the timestamp and the signature, then stores the hash of the granted token. Sessions opened
 * on the socket check their token against that same table. At registration the schema is migrated
 * and leftover spooled audio is removed before any route is added.
 */
#include "api/speech_service/speech_routes.hpp"

#include <charconv>
#include <cstdlib>

#include "api/bounded_json.hpp"
#include "api/local_time.hpp"
#include "api/session_tokens.hpp"
#include "api/speech_service/speech_schema.hpp"
#include "api/speech_service/speech_store.hpp"
#include "api/speech_service/spooled_audio.hpp"
#include "api/speech_service/token_signature.hpp"

namespace kestrix::server::api {
namespace {

using nlohmann::json;

constexpr std::string_view kTokenPath = "/auth/v2/createToken/";
// A timestamp more than 300 seconds from the server clock, in either direction, is refused.
constexpr std::int64_t kClockSkewSeconds = 5 * 60;
// Tokens are stored with an expiry of now + 86400 seconds.
constexpr std::int64_t kTokenSeconds = 24 * 60 * 60;

http::Response answer(const std::string& status, const std::string& message,
                      const json& data = nullptr) {
  // The data field appears only when something is passed for it.
  json body = {{"status", status}, {"message", message}};
  if (!data.is_null()) body["data"] = data;
  return http::json_response(200, body.dump());
}

// The service's own answer shape, not the API envelope: {status, message, data}.
http::Response create_token(ServerContext& context, const http::Request& request) {
  // The app id is everything after the route prefix.
  const std::string app_id = request.path.substr(kTokenPath.size());
  const auto app = context.config.speech_apps.find(app_id);
  if (app == context.config.speech_apps.end()) return answer("11001", "应用不存在");

  const ParsedJson body = parse_bounded_json(request.body);
  if (body.problem || !body.value.is_object()) return answer("11002", "请求格式错误");
  const json& signature = body.value["signature"];
  const json& timestamp = body.value["timestamp"];
  if (!signature.is_string() || !(timestamp.is_number_integer() || timestamp.is_string())) {
    return answer("11002", "缺少签名或时间戳");
  }
  // The signature is checked over the timestamp text exactly as sent: an integer is used as its
  // decimal digits.
  const std::string stamp_text =
      timestamp.is_string() ? timestamp.get<std::string>() : timestamp.dump();
  std::int64_t stamp = 0;
  auto [end, error] =
      std::from_chars(stamp_text.data(), stamp_text.data() + stamp_text.size(), stamp);
  // from_chars must consume the whole text, so "123abc" is refused even though it starts with
  // digits.
  if (error != std::errc() || end != stamp_text.data() + stamp_text.size()) {
    return answer("11002", "时间戳格式错误");
  }
  const std::int64_t now = now_seconds();
  if (std::llabs(now - stamp) > kClockSkewSeconds)
    return answer("11003", "时间戳已过期，请校准时间");
  // signatures_match compares the expected signature from the app's configuration with the one the
  // client sent.
  if (!speech::signatures_match(speech::token_request_signature(app_id, stamp_text, app->second),
                                signature.get<std::string>())) {
    return answer("11005", "签名错误");
  }
  const std::string token =
      speech::granted_token(app_id, stamp_text, signature.get<std::string>(), app->second);
  // The expiry is read back from the table, so a token whose hash is already stored answers the
  // expiry first recorded for it.
  const std::int64_t expires_at = speech::insert_token(*context.db.lease(), sha256_hex(token),
                                                       app_id, now + kTokenSeconds, now);
  return answer(speech::kStatusOk, "success", json{{"token", token}, {"expireTime", expires_at}});
}

}  // namespace

void register_speech_routes(ApiRoutes& api, speech::Evaluator evaluator) {
  ServerContext& context = api.context();
  speech::migrate_speech_schema(*context.db.lease());
  std::error_code ignored;
  // Spooled audio left in the folder is removed. A failure to remove it is ignored rather than
  // stopping registration.
  std::filesystem::remove_all(speech::spool_folder(context.config.data_dir), ignored);
  api.router().add_prefix(
      {"POST"}, std::string(kTokenPath),
      [&context](const http::Request& request) { return create_token(context, request); });

  // The socket handler captures the shared pointer, so the service lives as long as the route
  // does.
  auto service = speech::make_speech_service(context, std::move(evaluator));
  api.router().add_websocket(
      "/soe/", [service](const http::Request& request, std::shared_ptr<http::WebSocketPeer> peer) {
        return speech::open_evaluation_session(*service, request, std::move(peer));
      });
}

}  // namespace kestrix::server::api
