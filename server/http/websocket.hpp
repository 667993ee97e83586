// WebSocket connections as handlers see them: a peer to send to and a listener for what arrives.
// Handlers never see Beast here either.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "http/http_types.hpp"

namespace kestrix::server::http {

// The sending side of one open connection. Safe to call from any thread; messages go out in the
// order they were sent. After the connection has ended, calls do nothing.
class WebSocketPeer {
 public:
  virtual ~WebSocketPeer() = default;
  virtual void send_text(std::string message) = 0;
  // Sends what is queued, then closes the connection normally.
  virtual void close() = 0;
  // While held, no further message is read from the connection: a listener whose queue of work is
  // full holds the client back instead of taking more (TCP flow control does the rest).
  virtual void hold_reading(bool hold) = 0;
};

// Receives one connection's messages, one call at a time and in order, on the I/O thread: calls
// must return quickly and hand longer work elsewhere.
class WebSocketListener {
 public:
  virtual ~WebSocketListener() = default;
  virtual void on_text(std::string message) = 0;
  virtual void on_binary(std::string data) = 0;
  // The connection has ended (closed by either side, or lost).
  virtual void on_closed() = 0;
};

// Called for an upgrade request on a registered path; answers the connection's listener.
using WebSocketOpener = std::function<std::shared_ptr<WebSocketListener>(
    const Request&, std::shared_ptr<WebSocketPeer>)>;

}  // namespace kestrix::server::http
