/*
 * Starts a real server on a loopback port that the OS picks, with a fresh temporary data folder,
 * and serves it from a background thread for the object's lifetime. The constructor builds the
 * server's config from the options and runs it, and the destructor stops it and deletes the
 * folder. `request` makes one blocking HTTP/1.1 exchange per call on its own connection, and
 * `post` and `get` wrap it with the "/pcapi" prefix, a bearer token and JSON parsing of the reply.
 */
#include "test_server.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstdlib>

namespace kestrix::server::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

std::string url_encode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Unreserved characters pass through and every other byte becomes %XX in upper-case hex, so a
    // space gives "%20" and the UTF-8 bytes C3 A9 of "é" give "%C3%A9".
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

TestServer::TestServer(TestServerOptions options) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrix-server-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in the pattern's own buffer with a unique name and
  // creates that folder.
  data_dir_ = mkdtemp(pattern.data());
  if (options.prepare_data) options.prepare_data(data_dir_);
  ServerConfig config;
  config.data_dir = data_dir_;
  config.dev_sms = options.dev_sms;
  config.ui_dir = options.ui_dir;
  config.limits = options.limits;
  config.database_busy_wait = options.database_busy_wait;
  // Runs after every option is copied in, so it can override any of them.
  if (options.configure) options.configure(config);
  app_ = std::make_unique<ServerApp>(config, options.endpoints,
                                     std::vector<std::string>{"http://localhost:5173"});
  // Port 0 lets the OS choose a free port, and listen answers the one actually bound.
  port_ = app_->listen("127.0.0.1", 0);
  runner_ = std::thread([this] { app_->run(2); });
}

TestServer::~TestServer() {
  // Stopping first lets run() return so the join can finish, and the app is destroyed before its
  // data folder is removed.
  app_->stop();
  runner_.join();
  app_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(data_dir_, ignored);
}

HttpResult TestServer::request(const std::string& method, const std::string& target, const std::string& body,
                               const std::map<std::string, std::string>& headers) const {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
  // 11 is Beast's encoding of HTTP/1.1.
  bhttp::request<bhttp::string_body> request{bhttp::string_to_verb(method), target, 11};
  request.set(bhttp::field::host, "127.0.0.1:" + std::to_string(port_));
  bool has_type = false;
  for (const auto& [name, value] : headers) {
    request.set(name, value);
    // Case-insensitive, so a caller's "Content-Type" in any case suppresses the JSON default
    // below.
    has_type = has_type || beast::iequals(name, "content-type");
  }
  if (!body.empty() && !has_type) request.set(bhttp::field::content_type, "application/json");
  request.body() = body;
  // Sets Content-Length from the body.
  request.prepare_payload();
  // A server that refuses a large body answers before reading it all; the answer still counts.
  beast::error_code write_error;
  bhttp::write(stream, request, write_error);

  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  // 64 << 20 is 67,108,864 bytes.
  parser.body_limit(64 << 20);
  bhttp::read(stream, buffer, parser);
  auto response = parser.release();
  HttpResult result;
  result.status = response.result_int();
  for (const auto& field : response) {
    std::string name(field.name_string());
    // If the response repeats a header, the last value wins in the map.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    result.headers[name] = std::string(field.value());
  }
  result.body = std::move(response.body());
  beast::error_code ignored;
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  return result;
}

namespace {

std::map<std::string, std::string> auth_headers(const std::string& token) {
  // An empty token sends no Authorization header at all.
  if (token.empty()) return {};
  return {{"Authorization", "Bearer " + token}};
}

}  // namespace

json TestServer::post(const std::string& path, const json& body, const std::string& token) const {
  return request("POST", "/pcapi" + path, body.dump(), auth_headers(token)).envelope();
}

json TestServer::get(const std::string& path, const std::map<std::string, std::string>& query,
                     const std::string& token) const {
  std::string target = "/pcapi" + path;
  char separator = '?';
  // std::map iterates keys in sorted order, so {"b":"c d","a":"1"} yields "/pcapi/x?a=1&b=c%20d".
  for (const auto& [key, value] : query) {
    target += separator + url_encode(key) + "=" + url_encode(value);
    separator = '&';
  }
  return request("GET", target, "", auth_headers(token)).envelope();
}

}  // namespace kestrix::server::testing
