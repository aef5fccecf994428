// Beast/Asio transport of the OCR service.
#include "http_transport.h"

#include "http_types.h"
#include "log.h"
#include "server.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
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
// The threads that read request bodies and answer; a connection holds one only while a request of
// it is in progress. Heads still arriving wait on the I/O thread, and complete requests beyond
// the threads wait in arrival order for one.
constexpr unsigned kRequestThreads = 64;
// A request head must arrive whole within this (or within the read time-out, when shorter): a
// client that sends half a head holds a connection, never a thread, and not for long.
constexpr std::chrono::milliseconds kHeadTimeout = std::chrono::seconds(10);
// The pause after a failed accept (out of descriptors) before the next try.
constexpr std::chrono::milliseconds kAcceptPause{50};

struct Connection {
  explicit Connection(tcp::socket s) : socket(std::move(s)), head_deadline(socket.get_executor()) {}
  tcp::socket socket;
  beast::flat_buffer buffer;  // bytes read past a head stay here for its body
  std::optional<http::request_parser<http::buffer_body>> parser;
  asio::steady_timer head_deadline;
  std::mutex mutex;
  bool busy = false;  // guarded by mutex: a request is queued, being read or answered
};

// The connection's socket for Beast's blocking reads and writes, with a time-out: each read (or
// write) waits at most `timeout` for the client, and while a deadline is set (the request
// header) no read goes past it. A blocking socket option would not do: Asio waits again without
// a limit when the kernel's time-out strikes.
class TimedSocket {
 public:
  using executor_type = tcp::socket::executor_type;

  TimedSocket(tcp::socket& socket, std::chrono::milliseconds timeout) : socket_(socket), timeout_(timeout) {}

  executor_type get_executor() { return socket_.get_executor(); }
  void set_deadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }
  void clear_deadline() { deadline_.reset(); }

  template <typename Buffers>
  size_t read_some(const Buffers& buffers, beast::error_code& ec) {
    if (!wait_until_ready(POLLIN, ec)) return 0;
    return socket_.read_some(buffers, ec);
  }
  template <typename Buffers>
  size_t write_some(const Buffers& buffers, beast::error_code& ec) {
    if (!wait_until_ready(POLLOUT, ec)) return 0;
    return socket_.write_some(buffers, ec);
  }
  // The throwing forms the stream concepts ask for (the transport itself uses the ones above).
  template <typename Buffers>
  size_t read_some(const Buffers& buffers) {
    return or_throw([&](beast::error_code& ec) { return read_some(buffers, ec); });
  }
  template <typename Buffers>
  size_t write_some(const Buffers& buffers) {
    return or_throw([&](beast::error_code& ec) { return write_some(buffers, ec); });
  }

 private:
  bool wait_until_ready(short events, beast::error_code& ec) {
    using clock = std::chrono::steady_clock;
    const clock::time_point now = clock::now();
    clock::time_point until = now + timeout_;
    if (deadline_) until = std::min(until, *deadline_);
    for (;;) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(until - clock::now());
      if (left.count() <= 0) {
        ec = asio::error::timed_out;
        return false;
      }
      pollfd entry{socket_.native_handle(), events, 0};
      int ready = ::poll(&entry, 1, static_cast<int>(std::min<int64_t>(left.count(), 60000)));
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) {
        ec = beast::error_code(errno, boost::system::system_category());
        return false;
      }
    }
  }

  template <typename Op>
  static size_t or_throw(Op op) {
    beast::error_code ec;
    size_t n = op(ec);
    if (ec) throw beast::system_error(ec);
    return n;
  }

  tcp::socket& socket_;
  const std::chrono::milliseconds timeout_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
};

// Pulls body bytes through the parser into the caller's buffer, counting them against the limit.
class ParserBody : public BodySource {
 public:
  ParserBody(TimedSocket& socket, beast::flat_buffer& buffer, http::request_parser<http::buffer_body>& parser,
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
  TimedSocket& socket_;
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
  Impl(OcrServiceApp& a, std::chrono::milliseconds timeout)
      : app(a),
        read_timeout(timeout),
        head_timeout(std::min<std::chrono::milliseconds>(timeout, kHeadTimeout)),
        acceptor(io),
        accept_pause(io),
        keep_running(io.get_executor()) {}

  OcrServiceApp& app;
  const std::chrono::milliseconds read_timeout;
  const std::chrono::milliseconds head_timeout;
  asio::io_context io;  // run by serve_until's thread: the accepts and every head still arriving
  tcp::acceptor acceptor;
  asio::steady_timer accept_pause;
  asio::executor_work_guard<asio::io_context::executor_type> keep_running;  // until the last connection ends
  std::atomic<bool> stopping{false};

  std::mutex connections_mutex;
  std::condition_variable all_closed;
  std::set<std::shared_ptr<Connection>> connections;  // guarded by connections_mutex

  std::mutex queue_mutex;
  std::condition_variable queued;
  std::deque<std::shared_ptr<Connection>> ready;  // heads arrived, waiting for a thread; guarded by queue_mutex
  bool threads_done = false;                      // guarded by queue_mutex
  std::vector<std::thread> request_threads;

  void accept_next() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (stopping.load()) return;
      if (ec) {
        if (ec == asio::error::operation_aborted) return;
        // Out of descriptors and the like: the connection waits in the listen queue; try again
        // after a short pause, while the heads already arriving go on.
        log_at(kTargetServer, LogLevel::warn, "accept failed: {}", ec.message());
        accept_pause.expires_after(kAcceptPause);
        accept_pause.async_wait([this](beast::error_code) { accept_next(); });
        return;
      }
      auto connection = std::make_shared<Connection>(std::move(socket));
      {
        std::lock_guard lock(connections_mutex);
        connections.insert(connection);
      }
      read_head(connection);
      accept_next();
    });
  }

  // Waits on the I/O thread, holding no request thread, for the next request head of the
  // connection; a head that has not arrived whole within head_timeout closes the connection.
  void read_head(const std::shared_ptr<Connection>& connection) {
    if (!go_idle(*connection)) return forget(connection);
    connection->parser.emplace();
    connection->parser->body_limit(std::numeric_limits<std::uint64_t>::max());  // the routes count the body
    connection->head_deadline.expires_after(head_timeout);
    connection->head_deadline.async_wait([connection](beast::error_code ec) {
      if (ec) return;  // the head arrived first
      log_at(kTargetServer, LogLevel::debug, "connection closed: request head not arrived in time");
      beast::error_code ignored;
      connection->socket.close(ignored);
    });
    http::async_read_header(connection->socket, connection->buffer, *connection->parser,
                            [this, connection](beast::error_code ec, size_t) {
                              connection->head_deadline.cancel();
                              if (ec) return forget(connection);
                              queue_for_a_thread(connection);
                            });
  }

  void queue_for_a_thread(const std::shared_ptr<Connection>& connection) {
    {
      std::lock_guard lock(connection->mutex);
      connection->busy = true;
    }
    {
      std::lock_guard lock(queue_mutex);
      ready.push_back(connection);
    }
    queued.notify_one();
  }

  void run_request_thread() {
    for (;;) {
      std::shared_ptr<Connection> connection;
      {
        std::unique_lock lock(queue_mutex);
        queued.wait(lock, [this] { return threads_done || !ready.empty(); });
        if (ready.empty()) return;
        connection = std::move(ready.front());
        ready.pop_front();
      }
      if (serve_request(*connection))
        asio::post(io, [this, connection] { read_head(connection); });
      else
        forget(connection);
    }
  }

  void start_request_threads() {
    for (unsigned i = 0; i < kRequestThreads; ++i) request_threads.emplace_back([this] { run_request_thread(); });
  }

  void stop_request_threads() {
    {
      std::lock_guard lock(queue_mutex);
      threads_done = true;
    }
    queued.notify_all();
    for (std::thread& thread : request_threads) thread.join();
  }

  void forget(const std::shared_ptr<Connection>& connection) {
    beast::error_code ec;
    connection->socket.close(ec);
    std::lock_guard lock(connections_mutex);
    connections.erase(connection);
    if (connections.empty()) {
      all_closed.notify_all();
      if (stopping.load()) asio::post(io, [this] { keep_running.reset(); });
    }
  }

  // Marks the connection idle unless the server is stopping; false means: close it now.
  bool go_idle(Connection& connection) {
    std::lock_guard lock(connection.mutex);
    if (stopping.load()) return false;
    connection.busy = false;
    return true;
  }

  // Reads the body of the request whose head has arrived, answers it and tells whether the
  // connection stays open for the next request.
  bool serve_request(Connection& connection) {
    tcp::socket& socket = connection.socket;
    TimedSocket stream(socket, read_timeout);
    http::request_parser<http::buffer_body>& parser = *connection.parser;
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
    ParserBody body(stream, connection.buffer, parser, app.max_upload_bytes());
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
    beast::error_code ec;
    http::write(stream, response, ec);
    auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    log_at(kTargetHttp, LogLevel::debug, "finished processing request latency={} ms status={}", latency.count(),
           answer.status);
    if (answer.status >= 500)
      log_at(kTargetHttp, LogLevel::error, "response failed classification=Status code: {} latency={} ms",
             answer.status, latency.count());
    if (ec) return false;
    if (!keep_alive && !parser.is_done()) drain_and_close(socket);
    return keep_alive;
  }

  // On the I/O thread: no more accepts; connections waiting for a head are closed, those with a
  // request in progress (or queued for a thread) finish it first.
  void begin_stop() {
    stopping.store(true);
    beast::error_code ec;
    acceptor.close(ec);
    accept_pause.cancel();
    std::lock_guard lock(connections_mutex);
    for (const auto& connection : connections) {
      std::lock_guard connection_lock(connection->mutex);
      if (!connection->busy) connection->socket.close(ec);
    }
    if (connections.empty()) keep_running.reset();
  }
};

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpServer::~HttpServer() = default;

std::expected<std::unique_ptr<HttpServer>, RunError> HttpServer::bind(const std::string& bind_addr, OcrServiceApp& app,
                                                                      std::chrono::milliseconds read_timeout) {
  auto impl = std::make_unique<Impl>(app, read_timeout);
  auto failure = [&](std::string cause) { return std::unexpected(RunError{"bind " + bind_addr, {std::move(cause)}}); };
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

std::expected<void, RunError> HttpServer::serve_until(const StopSignal& stop,
                                                      const std::function<void()>& on_watching) {
  Impl& impl = *impl_;
  asio::signal_set signals(impl.io);
  beast::error_code ec;
  for (int signal_number : stop.signals) {
    if (!ec) signals.add(signal_number, ec);
  }
  if (ec) {
    log_at(kTargetMain, LogLevel::error, "cannot watch the shutdown signal: {}", ec.message());
    return std::unexpected(RunError{"cannot watch the shutdown signal", {ec.message()}});
  }
  signals.async_wait([&impl, &stop](beast::error_code wait_error, int) {
    if (wait_error) return;
    log_at(stop.log_target, LogLevel::info, "{}", stop.log_line);
    if (stop.on_stop) stop.on_stop();
    impl.begin_stop();
  });
  if (on_watching) on_watching();
  impl.start_request_threads();
  impl.accept_next();
  impl.io.run();  // returns once stopped, the signal handled and the last connection closed
  {
    std::unique_lock lock(impl.connections_mutex);
    impl.all_closed.wait(lock, [&impl] { return impl.connections.empty(); });
  }
  impl.stop_request_threads();
  return {};
}

}  // namespace pirvo
