#include "http/http_server.hpp"

#include <poll.h>
#include <sys/resource.h>

#include <array>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "text/plain_text.hpp"

namespace kestrix::server::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using asio::use_awaitable;

constexpr auto kIdleTimeout = std::chrono::seconds(60);
// Accept errors (descriptors exhausted) repeat at once while the backlog stays full: pause between
// attempts, longer each time, instead of spinning.
constexpr auto kFirstAcceptPause = std::chrono::milliseconds(5);
constexpr auto kLongestAcceptPause = std::chrono::milliseconds(500);
constexpr const char* kTooLarge = R"({"code":0,"msg":"请求内容过大"})";
constexpr const char* kHeaderTooLarge = R"({"code":0,"msg":"请求头过大"})";
constexpr const char* kBusy = R"({"code":0,"msg":"服务器繁忙，请稍后重试"})";

// Bytes of request bodies counted against the server-wide budget while the request is read and
// answered; empty when the budget had no room.
class BodyReservation {
 public:
  BodyReservation(std::atomic<std::size_t>& held, std::size_t bytes, std::size_t budget)
      : held_(held) {
    std::size_t now = held_.load();
    do {
      if (now + bytes > budget) return;
    } while (!held_.compare_exchange_weak(now, now + bytes));
    bytes_ = bytes;
    granted_ = true;
  }
  BodyReservation(const BodyReservation&) = delete;
  BodyReservation& operator=(const BodyReservation&) = delete;
  ~BodyReservation() { held_ -= bytes_; }
  bool granted() const { return granted_; }

 private:
  std::atomic<std::size_t>& held_;
  std::size_t bytes_ = 0;
  bool granted_ = false;
};
constexpr const char* kInternalError = R"({"code":0,"msg":"服务器内部错误"})";
constexpr const char* kOriginRefused = R"({"code":0,"msg":"请求来源不被允许"})";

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

// The decoded path of a request target, without its query.
std::string target_path(std::string_view target) {
  return url_decode(target.substr(0, target.find('?')), false);
}

// The body is moved out of `message`, so that a large upload is held once.
Request to_request(bhttp::request<bhttp::string_body>& message, const tcp::endpoint& remote) {
  Request request;
  request.method = std::string(message.method_string());
  std::string_view target(message.target().data(), message.target().size());
  auto question = target.find('?');
  request.path = target_path(target);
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
    const auto name = field.name_string();
    request.headers[text::ascii_lower({name.data(), name.size()})] = std::string(field.value());
  }
  request.body = std::move(message.body());
  request.from_loopback = remote.address().is_loopback();
  request.remote_address = remote.address().to_string();
  return request;
}

bhttp::response<bhttp::string_body> to_message(Response response, unsigned version,
                                               bool keep_alive) {
  bhttp::response<bhttp::string_body> message{static_cast<bhttp::status>(response.status), version};
  message.set(bhttp::field::server, "kestrix-server");
  message.set(bhttp::field::content_type, response.content_type);
  // Uploaded pictures must never be read as HTML or script, whatever their bytes look like.
  message.set("X-Content-Type-Options", "nosniff");
  for (auto& [name, value] : response.headers) message.set(name, value);
  message.body() = std::move(response.body);
  message.keep_alive(keep_alive);
  message.prepare_payload();
  return message;
}

enum class Phase { idle, reading, handling };

struct Connection {
  explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}
  beast::tcp_stream stream;
  std::atomic<Phase> phase{Phase::idle};
  // When it last began to wait for a request (steady clock ticks).
  std::atomic<std::int64_t> idle_since{std::chrono::steady_clock::now().time_since_epoch().count()};
};

// Descriptors kept for what the connections need besides their sockets: the database and its
// journal, media files being served, recordings being written.
constexpr std::size_t kDescriptorsBesidesConnections = 64;

// The cap on connections, kept below the process's descriptor limit: beyond it accepting fails
// and the clients waiting get nothing at all.
std::size_t connection_cap(std::size_t configured) {
  rlimit descriptors{};
  if (getrlimit(RLIMIT_NOFILE, &descriptors) != 0 || descriptors.rlim_cur == RLIM_INFINITY) {
    return configured;
  }
  const auto room = static_cast<std::size_t>(descriptors.rlim_cur);
  if (room <= 2 * kDescriptorsBesidesConnections)
    return std::min(configured, std::max<std::size_t>(room / 2, 1));
  return std::min(configured, room - kDescriptorsBesidesConnections);
}

namespace websocket = beast::websocket;

// One upgraded connection: the stream, and the queue of messages handlers send to it. Everything
// here runs on the connection's strand; handlers reach it by posting.
class WebSocketChannel : public WebSocketPeer,
                         public std::enable_shared_from_this<WebSocketChannel> {
 public:
  explicit WebSocketChannel(std::shared_ptr<Connection> connection)
      : connection_(std::move(connection)),
        ws_(connection_->stream),
        released_(ws_.get_executor()) {}

  websocket::stream<beast::tcp_stream&>& stream() { return ws_; }

  // At once when called on the connection's strand (by a listener), so that the very next read
  // waits.
  void hold_reading(bool hold) override {
    asio::dispatch(ws_.get_executor(), [self = shared_from_this(), hold] {
      self->held_ = hold;
      if (!hold) self->released_.cancel();
    });
  }

  // Returns once reading is not held, or the socket was closed under it (a stop). Runs on the
  // strand.
  asio::awaitable<void> until_released() {
    while (held_ && ws_.next_layer().socket().is_open()) {
      // A stop closes the socket without a word to this timer: look again now and then.
      released_.expires_after(std::chrono::milliseconds(500));
      beast::error_code ignored;
      co_await released_.async_wait(asio::redirect_error(use_awaitable, ignored));
    }
  }

  void send_text(std::string message) override {
    asio::post(ws_.get_executor(),
               [self = shared_from_this(), message = std::move(message)]() mutable {
                 if (self->ended_ || self->closing_) return;
                 self->outbox_.push_back(std::move(message));
                 self->pump();
               });
  }

  // Reading goes on, so that the client's answer to the close is seen.
  void close() override {
    asio::post(ws_.get_executor(), [self = shared_from_this()] {
      self->closing_ = true;
      self->held_ = false;
      self->released_.cancel();
      self->pump();
    });
  }

  // The read side has ended: nothing more is written.
  void end() { ended_ = true; }

 private:
  // Writes one queued message at a time; the close frame goes after the last of them.
  void pump() {
    if (writing_ || ended_) return;
    if (!outbox_.empty()) {
      writing_ = true;
      ws_.text(true);
      ws_.async_write(asio::buffer(outbox_.front()),
                      [self = shared_from_this()](beast::error_code error, std::size_t) {
                        self->writing_ = false;
                        self->outbox_.pop_front();
                        if (error) {
                          self->ended_ = true;
                          return;
                        }
                        self->pump();
                      });
      return;
    }
    if (closing_ && !close_sent_) {
      close_sent_ = writing_ = true;
      ws_.async_close(websocket::close_code::normal,
                      [self = shared_from_this()](beast::error_code) { self->writing_ = false; });
    }
  }

  std::shared_ptr<Connection> connection_;
  websocket::stream<beast::tcp_stream&> ws_;
  asio::steady_timer released_;
  bool held_ = false;
  std::deque<std::string> outbox_;
  bool writing_ = false;
  bool closing_ = false;
  bool close_sent_ = false;
  bool ended_ = false;
};

}  // namespace

struct HttpServer::State {
  State(const Router& r, const CorsPolicy& c, ServerLimits l)
      : router(r), cors(c), limits(l), workers(std::max(1u, l.worker_threads)) {
    limits.max_connections = connection_cap(limits.max_connections);
  }

  Response handle(const Request& request) {
    Response response;
    try {
      if (request.method == "OPTIONS")
        response = cors.preflight(request);
      else if (cors.refuses(request))
        response = json_response(403, kOriginRefused);
      else
        response = router.route(request);
    } catch (...) {
      response = json_response(500, kInternalError);
    }
    cors.decorate(request, response);
    return response;
  }

  // Handlers that may wait on storage run on the worker pool; the connection's strand resumes
  // when the answer is ready.
  asio::awaitable<Response> answer(const Request& request) {
    const bool quick = request.method == "OPTIONS" || cors.refuses(request) ||
                       router.dispatch_for(request) == Dispatch::io_thread;
    if (quick) co_return handle(request);
    co_return co_await asio::co_spawn(
        workers, [this, &request]() -> asio::awaitable<Response> { co_return handle(request); },
        use_awaitable);
  }

  asio::awaitable<void> write_and_close(beast::tcp_stream& stream, int status, std::string body,
                                        unsigned version) {
    auto message = to_message(json_response(status, std::move(body)), version, false);
    beast::error_code write_error;
    co_await bhttp::async_write(stream, message, asio::redirect_error(use_awaitable, write_error));
    co_await discard_rest(stream);
  }

  asio::awaitable<void> serve(std::shared_ptr<Connection> connection) {
    beast::tcp_stream* stream = &connection->stream;
    beast::error_code ignored;
    const tcp::endpoint remote = stream->socket().remote_endpoint(ignored);

    beast::flat_buffer buffer;
    while (!stopping) {
      bhttp::request_parser<bhttp::string_body> parser;
      parser.header_limit(static_cast<std::uint32_t>(limits.header_bytes));
      // The limit depends on the header; it is applied once the header is in.
      parser.body_limit(std::numeric_limits<std::uint64_t>::max());
      stream->expires_after(kIdleTimeout);
      connection->idle_since = std::chrono::steady_clock::now().time_since_epoch().count();
      connection->phase = Phase::idle;
      beast::error_code header_error;
      co_await bhttp::async_read_header(*stream, buffer, parser,
                                        asio::redirect_error(use_awaitable, header_error));
      connection->phase = Phase::reading;
      if (header_error == bhttp::error::header_limit) {
        co_await write_and_close(*stream, 431, kHeaderTooLarge, 11);
        co_return;
      }
      if (header_error) break;
      // Uploads may be larger than JSON calls; the header tells which one this is, unless the
      // path has a limit of its own.
      const auto content_type = parser.get()[bhttp::field::content_type];
      const bool upload = content_type.starts_with("multipart/form-data");
      const auto target = parser.get().target();
      const BodyLimit* path_limit =
          router.body_limit_for(target_path({target.data(), target.size()}));
      const std::size_t limit = path_limit != nullptr ? path_limit->bytes
                                : upload              ? limits.upload_body_bytes
                                                      : limits.json_body_bytes;
      // A declared length is checked here; chunked bodies are held to the limit as they arrive.
      parser.body_limit(limit);
      const bool fits = !parser.content_length() || *parser.content_length() <= limit;
      if (fits && path_limit != nullptr && path_limit->precheck) {
        // Looked at again as each piece arrives: a client that sends the start and stalls is
        // answered all the same.
        std::optional<Response> refusal;
        beast::error_code early_error;
        while (!refusal && !parser.is_done() && parser.get().body().size() < kPrecheckBytes) {
          co_await bhttp::async_read_some(*stream, buffer, parser,
                                          asio::redirect_error(use_awaitable, early_error));
          if (early_error) break;
          refusal =
              path_limit->precheck({content_type.data(), content_type.size()}, parser.get().body());
        }
        if (early_error) break;
        if (refusal) {
          co_await write_and_close(*stream, refusal->status, std::move(refusal->body),
                                   parser.get().version());
          co_return;
        }
      }
      // A chunked body may grow to the limit: that is what it reserves.
      const std::size_t body_bytes = !fits                     ? 0
                                     : parser.content_length() ? *parser.content_length()
                                     : parser.chunked()        ? limit
                                                               : 0;
      const BodyReservation body_room(bodies_held, body_bytes, limits.bodies_in_memory_bytes);
      if (!body_room.granted()) {
        co_await write_and_close(*stream, 503, kBusy, parser.get().version());
        co_return;
      }
      beast::error_code body_error = bhttp::error::body_limit;
      if (fits) {
        body_error = {};
        co_await bhttp::async_read(*stream, buffer, parser,
                                   asio::redirect_error(use_awaitable, body_error));
      }

      if (body_error == bhttp::error::body_limit) {
        // Named first: GCC 12 destroys a conditional's temporary twice inside co_await.
        std::string refusal = path_limit != nullptr ? path_limit->too_large_body : kTooLarge;
        co_await write_and_close(*stream, 413, std::move(refusal), parser.get().version());
        co_return;
      }
      if (body_error) break;

      auto request = parser.release();
      const Request plain = to_request(request, remote);
      if (websocket::is_upgrade(request)) {
        if (const WebSocketOpener* opener = router.websocket_for(plain.path)) {
          co_await serve_websocket(connection, std::move(request), plain, *opener);
          co_return;
        }
      }
      // A request read in full is answered even when the server is stopping meanwhile.
      connection->phase = Phase::handling;
      Response response = co_await answer(plain);
      const bool keep_alive = request.keep_alive() && !stopping;
      auto message = to_message(std::move(response), request.version(), keep_alive);
      if (stopping) stream->expires_after(limits.stop_grace);
      beast::error_code write_error;
      co_await bhttp::async_write(*stream, message,
                                  asio::redirect_error(use_awaitable, write_error));
      if (write_error || !keep_alive) break;
    }
    stream->socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  // Until it ends, an upgraded connection counts as one still sending: a stop gives it the grace
  // period, like a request still arriving.
  asio::awaitable<void> serve_websocket(std::shared_ptr<Connection> connection,
                                        bhttp::request<bhttp::string_body> upgrade,
                                        const Request& plain, const WebSocketOpener& opener) {
    connection->phase = Phase::reading;
    auto channel = std::make_shared<WebSocketChannel>(connection);
    auto& ws = channel->stream();
    connection->stream.expires_never();
    ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws.read_message_max(limits.websocket_message_bytes);
    beast::error_code error;
    co_await ws.async_accept(upgrade, asio::redirect_error(use_awaitable, error));
    if (error) co_return;
    auto listener = opener(plain, channel);
    if (!listener) {
      channel->close();
      co_return;
    }
    beast::flat_buffer buffer;
    while (true) {
      co_await channel->until_released();
      co_await ws.async_read(buffer, asio::redirect_error(use_awaitable, error));
      if (error) break;
      std::string data = beast::buffers_to_string(buffer.data());
      buffer.consume(buffer.size());
      if (ws.got_text()) {
        listener->on_text(std::move(data));
      } else {
        listener->on_binary(std::move(data));
      }
    }
    channel->end();
    listener->on_closed();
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
      discarded += co_await stream.async_read_some(asio::buffer(scratch),
                                                   asio::redirect_error(use_awaitable, error));
    }
  }

  asio::awaitable<void> accept_loop() {
    auto pause = kFirstAcceptPause;
    while (!stopping) {
      beast::error_code error;
      if (connection_count() >= limits.max_connections) {
        // A newcomer waiting to be accepted gets the place of the connection that has waited
        // longest for a request (one with a request under way keeps its place). A connection that
        // ends cancels this wait; the period bounds how soon a newcomer is seen.
        if (newcomer_waiting()) close_longest_idle();
        slot_freed.expires_after(std::chrono::milliseconds(100));
        co_await slot_freed.async_wait(asio::redirect_error(use_awaitable, error));
        continue;
      }
      // Each connection runs on its own strand.
      tcp::socket socket = co_await acceptor->async_accept(
          asio::make_strand(io), asio::redirect_error(use_awaitable, error));
      if (error == asio::error::operation_aborted || !acceptor->is_open()) co_return;
      if (error) {
        accept_pause.expires_after(pause);
        co_await accept_pause.async_wait(asio::redirect_error(use_awaitable, error));
        pause = std::min(pause * 2, kLongestAcceptPause);
        continue;
      }
      pause = kFirstAcceptPause;
      // Messages leave as they are written: a small one held back until the client acknowledges
      // the one before (Nagle's algorithm against delayed acknowledgements) waits some 40 ms.
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      auto connection = std::make_shared<Connection>(std::move(socket));
      track(connection);
      asio::co_spawn(connection->stream.get_executor(), serve(connection),
                     [this, connection](std::exception_ptr) { untrack(connection); });
    }
  }

  std::size_t connection_count() {
    std::lock_guard lock(mutex);
    return connections.size();
  }
  bool newcomer_waiting() {
    pollfd listening{acceptor->native_handle(), POLLIN, 0};
    return ::poll(&listening, 1, 0) == 1 && (listening.revents & POLLIN) != 0;
  }
  void close_longest_idle() {
    std::shared_ptr<Connection> longest;
    {
      std::lock_guard lock(mutex);
      for (const auto& connection : connections) {
        if (connection->phase != Phase::idle) continue;
        if (!longest || connection->idle_since < longest->idle_since) longest = connection;
      }
    }
    if (!longest) return;
    asio::post(longest->stream.get_executor(), [longest] {
      if (longest->phase == Phase::idle) longest->stream.cancel();
    });
  }
  void track(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex);
    connections.insert(connection);
  }
  void untrack(const std::shared_ptr<Connection>& connection) {
    bool last = false;
    {
      std::lock_guard lock(mutex);
      connections.erase(connection);
      last = connections.empty();
    }
    asio::post(accept_strand, [this, last] {
      slot_freed.cancel();
      // The grace period only waits for connections; once they are gone the run may end.
      if (last && stopping) grace_over.cancel();
    });
  }

  // Runs `action` on each open connection's own strand.
  template <typename Action>
  void for_each_connection(Action action) {
    std::lock_guard lock(mutex);
    for (const auto& connection : connections) {
      asio::post(connection->stream.get_executor(), [connection, action] { action(*connection); });
    }
  }

  void begin_stop() {
    beast::error_code ignored;
    acceptor->close(ignored);
    slot_freed.cancel();
    accept_pause.cancel();
    // Idle keep-alive connections close now; a request being handled finishes and is answered.
    for_each_connection([](Connection& connection) {
      if (connection.phase == Phase::idle) connection.stream.cancel();
    });
    if (connection_count() == 0) return;
    // A request still arriving (a client trickling its body) gets the grace period, no more.
    grace_over.expires_after(limits.stop_grace);
    grace_over.async_wait([this](beast::error_code) {
      for_each_connection([](Connection& connection) {
        if (connection.phase != Phase::handling) connection.stream.cancel();
      });
    });
  }

  const Router& router;
  const CorsPolicy& cors;
  ServerLimits limits;
  asio::io_context io;
  asio::thread_pool workers;
  // The acceptor and these three timers live on one strand.
  asio::strand<asio::io_context::executor_type> accept_strand{asio::make_strand(io)};
  std::optional<tcp::acceptor> acceptor;
  asio::steady_timer slot_freed{accept_strand};
  asio::steady_timer accept_pause{accept_strand};
  asio::steady_timer grace_over{accept_strand};
  std::mutex mutex;
  std::set<std::shared_ptr<Connection>> connections;
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> bodies_held{0};
};

HttpServer::HttpServer(const Router& router, const CorsPolicy& cors, ServerLimits limits)
    : state_(std::make_unique<State>(router, cors, limits)) {}

HttpServer::~HttpServer() = default;

std::uint16_t HttpServer::listen(const std::string& address, std::uint16_t port) {
  State& state = *state_;
  tcp::endpoint endpoint(asio::ip::make_address(address), port);
  state.acceptor.emplace(state.accept_strand);
  state.acceptor->open(endpoint.protocol());
  state.acceptor->set_option(asio::socket_base::reuse_address(true));
  state.acceptor->bind(endpoint);
  state.acceptor->listen(asio::socket_base::max_listen_connections);
  asio::co_spawn(state.accept_strand, state.accept_loop(), asio::detached);
  return state.acceptor->local_endpoint().port();
}

void HttpServer::run(unsigned threads) {
  std::vector<std::thread> io_threads;
  for (unsigned i = 1; i < threads; ++i) io_threads.emplace_back([this] { state_->io.run(); });
  state_->io.run();
  for (auto& thread : io_threads) thread.join();
  state_->workers.join();
}

void HttpServer::stop() {
  State& state = *state_;
  state.stopping = true;
  asio::post(state.accept_strand, [&state] { state.begin_stop(); });
}

}  // namespace kestrix::server::http
