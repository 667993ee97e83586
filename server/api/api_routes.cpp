#include "api/api_routes.hpp"

#include <iostream>

namespace kestrix::server::api {

http::Response envelope(int code, const std::string& message, const json& data) {
  json body = {{"code", code}, {"msg", message}};
  if (!data.is_null()) body["data"] = data;
  return http::json_response(200, body.dump(-1, ' ', false, json::error_handler_t::replace));
}

namespace {

// The data text is copied once, straight into the answer's body.
http::Response serialized_envelope(const std::string& message, const std::string& data_json) {
  const std::string head = R"({"code":1,"msg":)" + json(message).dump() + R"(,"data":)";
  std::string body;
  body.reserve(head.size() + data_json.size() + 1);
  body.append(head).append(data_json).push_back('}');
  return http::json_response(200, std::move(body));
}

}  // namespace

void ApiRoutes::add(const std::string& method, const std::string& path, EndpointBody body,
                    http::Dispatch dispatch) {
  // The routes object is short-lived; the handler keeps only the context, which outlives it.
  router_.add(
      method, kApiPrefix + path,
      [&context = context_, body = std::move(body)](const http::Request& request) {
        try {
          ApiCall call(request, context);
          ApiReply reply = body(call);
          if (reply.data_json) return serialized_envelope(reply.message, *reply.data_json);
          return envelope(kCodeOk, reply.message, reply.data);
        } catch (const ApiError& error) {
          return envelope(error.code(), error.what());
        } catch (const storage::DatabaseBusy&) {
          // Another writer held the database past the busy wait: nothing was kept, a retry may
          // work.
          auto response = envelope(kCodeFailed, "服务器繁忙，请稍后重试");
          response.status = 503;
          response.headers["Retry-After"] = "1";
          return response;
        } catch (const std::exception& error) {
          // Details stay in the server's own log; the caller learns only that it failed.
          std::cerr << "internal error in " << request.method << " " << request.path << ": "
                    << error.what() << std::endl;
          auto response = envelope(kCodeFailed, "服务器内部错误");
          response.status = 500;
          return response;
        }
      },
      dispatch);
}

void ApiRoutes::post(const std::string& path, EndpointBody body) {
  add("POST", path, std::move(body));
}

void ApiRoutes::get(const std::string& path, EndpointBody body) {
  add("GET", path, std::move(body));
}

void ApiRoutes::post_quick_read(const std::string& path, EndpointBody body) {
  add("POST", path, std::move(body), http::Dispatch::io_thread);
}

}  // namespace kestrix::server::api
