// The HTTP/1.1 transport of the OCR service (the only file pair that sees Beast and Asio): bind,
// accept, request heads read without a thread of their own, a fixed set of request threads that
// complete requests queue for (keep-alive), the body pulled by the routes under the upload limit,
// read time-outs, request tracing, and the drain on a stop signal.
#pragma once

#include "config.h"

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pirvo {

class OcrServiceApp;

// How a run is told to stop: the signals it waits for, the line it logs when one arrives, and what
// it does then (before the drain).
struct StopSignal {
  std::vector<int> signals;
  std::string_view log_target;
  std::string_view log_line;
  std::function<void()> on_stop;  // may be empty
};

class HttpServer {
 public:
  // Resolves `bind_addr` ("host:port", "[v6]:port"; a host name is looked up) and binds the first
  // address that binds. Failure: "bind <bind_addr>" with the last system or lookup error as cause.
  // `read_timeout`: the longest wait for a client's bytes (or for room to write to it); a request
  // header must arrive whole within it and within 10 s. A connection that passes either is closed.
  static std::expected<std::unique_ptr<HttpServer>, RunError> bind(const std::string& bind_addr, OcrServiceApp& app,
                                                                   std::chrono::milliseconds read_timeout);
  ~HttpServer();

  bool is_loopback() const;
  unsigned short port() const;

  // Serves until one of the stop signals arrives; then stops accepting, closes idle keep-alive
  // connections and waits (without a time limit) for the requests in progress. Fails when the
  // signals cannot be watched (a server that could never be stopped cleanly).
  // `on_watching` runs once the stop signals are watched, just before the first accept.
  std::expected<void, RunError> serve_until(const StopSignal& stop, const std::function<void()>& on_watching = {});

  struct Impl;

 private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pirvo
