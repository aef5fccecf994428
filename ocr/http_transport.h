// The HTTP/1.1 transport of the OCR service (the only file pair that sees Beast and Asio): bind,
// accept, one thread per connection with keep-alive, the body pulled by the routes under the
// upload limit, request tracing, and the drain on SIGINT or SIGTERM.
#pragma once

#include "config.h"

#include <expected>
#include <memory>
#include <string>

namespace pirvo {

class OcrServiceApp;

class HttpServer {
 public:
  // Resolves `bind_addr` ("host:port", "[v6]:port"; a host name is looked up) and binds the first
  // address that binds. Failure: "bind <bind_addr>" with the last system or lookup error as cause.
  static std::expected<std::unique_ptr<HttpServer>, RunError> bind(const std::string& bind_addr, OcrServiceApp& app);
  ~HttpServer();

  bool is_loopback() const;
  unsigned short port() const;

  // Serves until SIGINT or SIGTERM; then stops accepting, closes idle keep-alive connections and
  // waits (without a time limit) for the requests in progress. Fails when the signals cannot be
  // watched (a server that could never be stopped cleanly) or accepting fails for good.
  std::expected<void, RunError> serve_until_signal();

  struct Impl;

 private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pirvo
