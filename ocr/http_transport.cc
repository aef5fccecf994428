// Beast/Asio transport of the OCR service.
#include "http_transport.h"

#include "http_types.h"
#include "log.h"
#include "server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

namespace pirvo {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// What is drained from a client after an answer that left its body unread, so the answer is not
// lost to a connection reset.
constexpr size_t kMaxDrainBytes = 4 * 1024 * 1024;
// Each connection holds a thread; beyond this many, new connections are closed at once.
constexpr size_t kMaxConnections = 512;

struct Connection {
  explicit Connection(tcp::socket s) : socket(std::move(s)) {}
  tcp::socket socket;
  std::mutex mutex;
  bool busy = false;  // guarded by mutex: a request is being read or answered
};

// Pulls body bytes through the parser into the caller's buffer, counting them against the limit.
class ParserBody : public BodySource {
 public:
  ParserBody(tcp::socket& socket, beast::flat_buffer& buffer, http::request_parser<http::buffer_body>& parser,
             uint64_t limit)
      : socket_(socket), buffer_(buffer), parser_(parser), limit_(limit) {}

  std::expected<size_t, std::string> read(char* out, size_t size) override {
    if (failed_) return std::unexpected(std::string("length limit exceeded or body unreadable"));
    while (!parser_.is_done()) {
      parser_.get().body().data = out;
      parser_.get().body().size = size;
      beast::error_code ec;
      http::read(socket_, buffer_, parser_, ec);
      if (ec == http::error::need_buffer) ec = {};
      if (ec) {
        failed_ = true;
        return std::unexpected(ec.message());
      }
      size_t got = size - parser_.get().body().size;
      if (got > limit_ - total_) {
        // Hand out the bytes up to the limit, so the reader fails exactly where it is passed.
        got = static_cast<size_t>(limit_ - total_);
        failed_ = true;
        if (got == 0) return std::unexpected(std::string("length limit exceeded"));
      }
      total_ += got;
      if (got > 0) return got;
    }
    return 0;
  }

 private:
  tcp::socket& socket_;
  beast::flat_buffer& buffer_;
  http::request_parser<http::buffer_body>& parser_;
  const uint64_t limit_;
  uint64_t total_ = 0;
  bool failed_ = false;
};

void drain_and_close(tcp::socket& socket) {
  beast::error_code ec;
  socket.shutdown(tcp::socket::shutdown_send, ec);
  timeval timeout{2, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  char sink[16 * 1024];
  size_t drained = 0;
  while (drained < kMaxDrainBytes) {
    ssize_t got = ::recv(socket.native_handle(), sink, sizeof sink, 0);
    if (got <= 0) break;
    drained += static_cast<size_t>(got);
  }
  socket.close(ec);
}

}  // namespace

struct HttpServer::Impl {
  explicit Impl(OcrServiceApp& a) : app(a), acceptor(io) {}

  OcrServiceApp& app;
  asio::io_context io;
  tcp::acceptor acceptor;
  std::atomic<bool> stopping{false};

  std::mutex connections_mutex;
  std::condition_variable all_closed;
  std::set<std::shared_ptr<Connection>> connections;  // guarded by connections_mutex
  std::string serve_error;                            // set by the accept loop on a fatal error

  void accept_next() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (stopping.load()) return;
      if (ec) {
        if (ec == asio::error::operation_aborted) return;
        // Out of descriptors and the like: note it, keep accepting after a short pause.
        log_at(kTargetServer, LogLevel::warn, "accept failed: {}", ec.message());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        accept_next();
        return;
      }
      auto connection = std::make_shared<Connection>(std::move(socket));
      {
        std::lock_guard lock(connections_mutex);
        if (connections.size() >= kMaxConnections) {
          log_at(kTargetServer, LogLevel::warn, "connection refused: {} connections open", connections.size());
          beast::error_code ignored;
          connection->socket.close(ignored);
          accept_next();
          return;
        }
        connections.insert(connection);
      }
      try {
        std::thread([this, connection] { serve_connection(connection); }).detach();
      } catch (const std::system_error& e) {
        log_at(kTargetServer, LogLevel::warn, "cannot start a connection thread: {}", e.what());
        forget(connection);
      }
      accept_next();
    });
  }

  void forget(const std::shared_ptr<Connection>& connection) {
    beast::error_code ec;
    connection->socket.close(ec);
    std::lock_guard lock(connections_mutex);
    connections.erase(connection);
    if (connections.empty()) all_closed.notify_all();
  }

  // Marks the connection idle unless the server is stopping; false means: close it now.
  bool go_idle(Connection& connection) {
    std::lock_guard lock(connection.mutex);
    if (stopping.load()) return false;
    connection.busy = false;
    return true;
  }

  void serve_connection(const std::shared_ptr<Connection>& connection) {
    tcp::socket& socket = connection->socket;
    beast::flat_buffer buffer;
    for (;;) {
      if (!go_idle(*connection)) break;
      http::request_parser<http::buffer_body> parser;
      parser.body_limit(std::numeric_limits<std::uint64_t>::max());  // the routes count the body themselves
      beast::error_code ec;
      http::read_header(socket, buffer, parser, ec);
      if (ec) break;
      {
        std::lock_guard lock(connection->mutex);
        connection->busy = true;
      }
      const auto start = std::chrono::steady_clock::now();
      const auto& header = parser.get();
      Request request;
      request.method = std::string(header.method_string());
      std::string_view target(header.target().data(), header.target().size());
      size_t question = target.find('?');
      request.path = std::string(target.substr(0, question));
      if (question != std::string_view::npos) {
        request.query = std::string(target.substr(question + 1));
      }
      request.content_type = std::string(header[http::field::content_type]);
      log_at(kTargetHttp, LogLevel::debug, "started processing request method={} uri={}", request.method, target);
      ParserBody body(socket, buffer, parser, app.max_upload_bytes());
      request.body = &body;

      Response answer;
      try {
        answer = app.handle(request);
      } catch (const std::exception& e) {
        answer = service_error_response(ServiceError{500, "pirvo.internal", e.what()});
      }
      const bool keep_alive = parser.keep_alive() && parser.is_done() && !stopping.load();
      http::response<http::string_body> response{static_cast<http::status>(answer.status), header.version()};
      if (!answer.content_type.empty()) response.set(http::field::content_type, answer.content_type);
      response.body() = std::move(answer.body);
      response.keep_alive(keep_alive);
      response.prepare_payload();
      http::write(socket, response, ec);
      auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      log_at(kTargetHttp, LogLevel::debug, "finished processing request latency={} ms status={}", latency.count(),
             answer.status);
      if (answer.status >= 500)
        log_at(kTargetHttp, LogLevel::error, "response failed classification=Status code: {} latency={} ms",
               answer.status, latency.count());
      if (ec) break;
      if (!keep_alive) {
        if (!parser.is_done()) drain_and_close(socket);
        break;
      }
    }
    forget(connection);
  }

  void begin_stop() {
    stopping.store(true);
    beast::error_code ec;
    acceptor.close(ec);
    std::lock_guard lock(connections_mutex);
    for (const auto& connection : connections) {
      std::lock_guard connection_lock(connection->mutex);
      if (!connection->busy) ::shutdown(connection->socket.native_handle(), SHUT_RDWR);
    }
  }
};

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpServer::~HttpServer() = default;

std::expected<std::unique_ptr<HttpServer>, RunError> HttpServer::bind(const std::string& bind_addr,
                                                                      OcrServiceApp& app) {
  auto impl = std::make_unique<Impl>(app);
  auto failure = [&](std::string cause) {
    return std::unexpected(RunError{"bind " + bind_addr, {std::move(cause)}});
  };
  std::string host, port;
  if (!bind_addr.empty() && bind_addr.front() == '[') {
    size_t close = bind_addr.find("]:");
    if (close == std::string::npos) return failure("invalid socket address");
    host = bind_addr.substr(1, close - 1);
    port = bind_addr.substr(close + 2);
  } else {
    size_t colon = bind_addr.rfind(':');
    if (colon == std::string::npos) return failure("invalid socket address");
    host = bind_addr.substr(0, colon);
    port = bind_addr.substr(colon + 1);
  }
  if (host.empty() || port.empty() || port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5 ||
      std::stoul(port) > 65535)
    return failure("invalid socket address");

  tcp::resolver resolver(impl->io);
  beast::error_code ec;
  auto endpoints = resolver.resolve(host, port, tcp::resolver::numeric_service, ec);
  if (ec) return failure(ec.message());
  std::string last_error = "no address to bind";
  for (const auto& entry : endpoints) {
    tcp::acceptor& acceptor = impl->acceptor;
    beast::error_code step;
    acceptor.open(entry.endpoint().protocol(), step);
    if (!step) acceptor.set_option(asio::socket_base::reuse_address(true), step);
    if (!step) acceptor.bind(entry.endpoint(), step);
    if (!step) acceptor.listen(asio::socket_base::max_listen_connections, step);
    if (!step) return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
    last_error = step.message();
    beast::error_code ignored;
    acceptor.close(ignored);
  }
  return failure(last_error);
}

bool HttpServer::is_loopback() const {
  beast::error_code ec;
  auto endpoint = impl_->acceptor.local_endpoint(ec);
  return !ec && endpoint.address().is_loopback();
}

unsigned short HttpServer::port() const {
  beast::error_code ec;
  return impl_->acceptor.local_endpoint(ec).port();
}

std::expected<void, RunError> HttpServer::serve_until_signal() {
  Impl& impl = *impl_;
  asio::signal_set signals(impl.io);
  beast::error_code ec;
  signals.add(SIGINT, ec);
  if (!ec) signals.add(SIGTERM, ec);
  if (ec) {
    log_at(kTargetMain, LogLevel::error, "cannot watch the shutdown signal: {}", ec.message());
    return std::unexpected(RunError{"cannot watch the shutdown signal", {ec.message()}});
  }
  signals.async_wait([&impl](beast::error_code wait_error, int) {
    if (wait_error) return;
    log_at(kTargetMain, LogLevel::info, "shutdown signal received");
    impl.begin_stop();
  });
  impl.accept_next();
  impl.io.run();  // returns once the acceptor is closed and the signal handled
  std::unique_lock lock(impl.connections_mutex);
  impl.all_closed.wait(lock, [&impl] { return impl.connections.empty(); });
  return {};
}

}  // namespace pirvo
