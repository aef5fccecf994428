// HTTP/2 connections: not served yet. A client that opens with the preface gets its connection
// closed, which HTTP/2 clients with prior knowledge report as a failed connection rather than
// misreading an HTTP/1.1 answer.
#include "http/http2_connection.h"

#include "core/log.h"

namespace mendavor::http::detail {

void serve_http2(boost::asio::ip::tcp::socket socket, std::string received) {
  log::at(log::Level::debug, "mendavor::http", "HTTP/2 preface received ({} bytes); HTTP/2 is not served, closing",
          received.size());
  boost::system::error_code ignored;
  socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

}  // namespace mendavor::http::detail
