// The seam for HTTP/2 without TLS ("prior knowledge"): the transport hands over a connection
// whose first bytes are the HTTP/2 connection preface.
//
// Transport-internal: included only by server.cc and http2_connection.cc, the files allowed to
// include Asio. Nothing else in the project may include it.
#pragma once

#include <string>

#include <boost/asio/ip/tcp.hpp>

namespace mendavor::http::detail {

// The connection preface every HTTP/2 client sends first (RFC 9113, section 3.4).
inline constexpr std::string_view kHttp2Preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

// Takes over `socket`; `received` holds the bytes already read from it (the preface and
// whatever followed). Runs on the socket's executor and must not block it.
//
// HTTP/2 is not spoken yet: the connection is closed. An implementation that serves it must
// also take part in the server's graceful stop and time-outs.
void serve_http2(boost::asio::ip::tcp::socket socket, std::string received);

}  // namespace mendavor::http::detail
