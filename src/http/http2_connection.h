// HTTP/2 without TLS ("prior knowledge"): the transport hands over a connection whose first
// bytes are the HTTP/2 connection preface, and this side serves it with libnghttp2.
//
// Each stream becomes a Request that runs through the same handler, on the same handler pool,
// with the same per-request body limit and time-outs as HTTP/1.1; the answer carries the same
// status and headers, less the connection-specific ones HTTP/2 forbids.
//
// Transport-internal: included only by server.cc and http2_connection.cc, the files allowed to
// include Asio. Nothing else in the project may include it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "http/handler_lanes.h"
#include "http/handler_threads.h"
#include "http/response.h"
#include "http/server.h"

namespace mendavor::http::detail {

// The connection preface every HTTP/2 client sends first (RFC 9113, section 3.4).
inline constexpr std::string_view kHttp2Preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

// At most this many streams of one connection are open at once (announced in SETTINGS).
inline constexpr std::uint32_t kHttp2MaxConcurrentStreams = 100;

// What the transport lends a connection it hands over. The references outlive the connection:
// the server joins its pool and I/O threads only after every connection has ended.
struct Http2Host {
  const ServerOptions& options;
  HandlerThreads& pool;  // body pieces of answers
  HandlerLanes& lanes;   // handlers, taking turns by caller
  // Runs the handler; never throws (an escaping exception is already turned into 500).
  std::function<Response(Request&)> call_handler;
  std::string peer_address;
  std::uint16_t peer_port = 0;
  // Held until the connection has ended: keeps its place in the server's connection count and
  // in its graceful stop.
  std::shared_ptr<void> registration;
};

// A served HTTP/2 connection, as the transport sees it. Both calls must be made on the
// connection's executor (the strand of the socket it was given).
class Http2Connection {
 public:
  virtual ~Http2Connection() = default;
  // The server is stopping: GOAWAY goes out, streams already open finish, then the connection
  // closes.
  virtual void on_server_stop() = 0;
  // Closes at once (the drain time is over).
  virtual void close() = 0;
};

// Takes over `socket` and serves it; `received` holds the bytes already read from it (the
// preface and whatever followed). Returns at once: the connection runs on the socket's
// executor and keeps itself alive until it ends; the returned handle may be kept as a
// weak_ptr to reach it.
std::shared_ptr<Http2Connection> serve_http2(boost::asio::ip::tcp::socket socket, std::string received, Http2Host host);

}  // namespace mendavor::http::detail
