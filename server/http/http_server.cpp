#include "http/http_server.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace kestrix::server::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using asio::use_awaitable;

constexpr auto kIdleTimeout = std::chrono::seconds(60);
constexpr const char* kTooLarge = R"({"code":0,"msg":"请求内容过大"})";
constexpr const char* kInternalError = R"({"code":0,"msg":"服务器内部错误"})";

std::string url_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

Request to_request(const bhttp::request<bhttp::string_body>& message, bool from_loopback) {
  Request request;
  request.method = std::string(message.method_string());
  std::string_view target(message.target().data(), message.target().size());
  auto question = target.find('?');
  request.path = url_decode(target.substr(0, question), false);
  if (question != std::string_view::npos) {
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
      auto amp = query.find('&');
      std::string_view pair = query.substr(0, amp);
      auto eq = pair.find('=');
      if (!pair.empty()) {
        request.query[url_decode(pair.substr(0, eq), true)] =
            eq == std::string_view::npos ? "" : url_decode(pair.substr(eq + 1), true);
      }
      if (amp == std::string_view::npos) break;
      query.remove_prefix(amp + 1);
    }
  }
  for (const auto& field : message) {
    std::string name(field.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    request.headers[name] = std::string(field.value());
  }
  request.body = message.body();
  request.from_loopback = from_loopback;
  return request;
}

bhttp::response<bhttp::string_body> to_message(Response response, unsigned version, bool keep_alive) {
  bhttp::response<bhttp::string_body> message{static_cast<bhttp::status>(response.status), version};
  message.set(bhttp::field::server, "kestrix-server");
  message.set(bhttp::field::content_type, response.content_type);
  for (auto& [name, value] : response.headers) message.set(name, value);
  message.body() = std::move(response.body);
  message.keep_alive(keep_alive);
  message.prepare_payload();
  return message;
}

struct Connection {
  explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}
  beast::tcp_stream stream;
  std::atomic<bool> idle{true};  // waiting for the next request
};

}  // namespace

struct HttpServer::State {
  State(const Router& r, const CorsPolicy& c, ServerLimits l) : router(r), cors(c), limits(l) {}

  Response handle(const Request& request) {
    Response response;
    try {
      response = request.method == "OPTIONS" ? cors.preflight(request) : router.route(request);
    } catch (...) {
      response = json_response(500, kInternalError);
    }
    cors.decorate(request, response);
    return response;
  }

  asio::awaitable<void> serve(std::shared_ptr<Connection> connection) {
    beast::tcp_stream* stream = &connection->stream;
    bool loopback = false;
    beast::error_code ignored;
    auto remote = stream->socket().remote_endpoint(ignored);
    if (!ignored) loopback = remote.address().is_loopback();

    beast::flat_buffer buffer;
    while (true) {
      bhttp::request_parser<bhttp::string_body> parser;
      parser.header_limit(64 * 1024);
      // The limit depends on the header; it is applied once the header is in.
      parser.body_limit(std::numeric_limits<std::uint64_t>::max());
      stream->expires_after(kIdleTimeout);
      if (stopping) break;
      connection->idle = true;
      beast::error_code header_error;
      co_await bhttp::async_read_header(*stream, buffer, parser, asio::redirect_error(use_awaitable, header_error));
      connection->idle = false;
      if (header_error) break;
      // Uploads may be larger than JSON calls; the header tells which one this is.
      const auto content_type = parser.get()[bhttp::field::content_type];
      const bool upload = content_type.starts_with("multipart/form-data");
      const std::size_t limit = upload ? limits.upload_body_bytes : limits.json_body_bytes;
      // A declared length is checked here; chunked bodies are held to the limit as they arrive.
      parser.body_limit(limit);
      beast::error_code body_error = bhttp::error::body_limit;
      if (!parser.content_length() || *parser.content_length() <= limit) {
        body_error = {};
        co_await bhttp::async_read(*stream, buffer, parser, asio::redirect_error(use_awaitable, body_error));
      }

      if (body_error == bhttp::error::body_limit) {
        auto message = to_message(json_response(413, kTooLarge), parser.get().version(), false);
        beast::error_code write_error;
        co_await bhttp::async_write(*stream, message, asio::redirect_error(use_awaitable, write_error));
        co_await discard_rest(*stream);
        co_return;
      }
      if (body_error) break;

      auto request = parser.release();
      const bool keep_alive = request.keep_alive() && !stopping;
      auto message = to_message(handle(to_request(request, loopback)), request.version(), keep_alive);
      beast::error_code write_error;
      co_await bhttp::async_write(*stream, message, asio::redirect_error(use_awaitable, write_error));
      if (write_error || !keep_alive) break;
    }
    stream->socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  // Reads and drops what the client still sends after a refusal, so that closing the socket does
  // not reset the connection before the client has read the answer.
  static asio::awaitable<void> discard_rest(beast::tcp_stream& stream) {
    beast::error_code error;
    stream.socket().shutdown(tcp::socket::shutdown_send, error);
    std::array<char, 64 * 1024> scratch;
    std::size_t discarded = 0;
    stream.expires_after(std::chrono::seconds(5));
    while (!error && discarded < (64u << 20)) {
      discarded += co_await stream.async_read_some(asio::buffer(scratch), asio::redirect_error(use_awaitable, error));
    }
  }

  asio::awaitable<void> accept_loop() {
    while (true) {
      // Each connection runs on its own strand.
      beast::error_code error;
      tcp::socket socket = co_await acceptor->async_accept(asio::make_strand(io),
                                                           asio::redirect_error(use_awaitable, error));
      if (error == asio::error::operation_aborted || !acceptor->is_open()) co_return;
      if (error) continue;
      auto connection = std::make_shared<Connection>(std::move(socket));
      track(connection);
      asio::co_spawn(connection->stream.get_executor(), serve(connection),
                     [this, connection](std::exception_ptr) { untrack(connection); });
    }
  }

  void track(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex);
    connections.insert(connection);
  }
  void untrack(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex);
    connections.erase(connection);
  }

  const Router& router;
  const CorsPolicy& cors;
  ServerLimits limits;
  asio::io_context io;
  std::optional<tcp::acceptor> acceptor;
  std::mutex mutex;
  std::set<std::shared_ptr<Connection>> connections;
  std::atomic<bool> stopping{false};
};

HttpServer::HttpServer(const Router& router, const CorsPolicy& cors, ServerLimits limits)
    : state_(std::make_unique<State>(router, cors, limits)) {}

HttpServer::~HttpServer() = default;

std::uint16_t HttpServer::listen(const std::string& address, std::uint16_t port) {
  tcp::endpoint endpoint(asio::ip::make_address(address), port);
  state_->acceptor.emplace(asio::make_strand(state_->io));
  state_->acceptor->open(endpoint.protocol());
  state_->acceptor->set_option(asio::socket_base::reuse_address(true));
  state_->acceptor->bind(endpoint);
  state_->acceptor->listen(asio::socket_base::max_listen_connections);
  asio::co_spawn(state_->acceptor->get_executor(), state_->accept_loop(), asio::detached);
  return state_->acceptor->local_endpoint().port();
}

void HttpServer::run(unsigned threads) {
  std::vector<std::thread> workers;
  for (unsigned i = 1; i < threads; ++i) workers.emplace_back([this] { state_->io.run(); });
  state_->io.run();
  for (auto& worker : workers) worker.join();
}

void HttpServer::stop() {
  State& state = *state_;
  state.stopping = true;
  asio::post(state.acceptor->get_executor(), [&state] {
    beast::error_code ignored;
    state.acceptor->close(ignored);
  });
  // Idle keep-alive connections are closed; a request being handled finishes, is answered, and
  // then its connection ends.
  std::lock_guard lock(state.mutex);
  for (const auto& connection : state.connections) {
    asio::post(connection->stream.get_executor(), [connection] {
      if (connection->idle) connection->stream.cancel();
    });
  }
}

}  // namespace kestrix::server::http
