// The HTTP/1.1 transport on Boost.Beast and Asio: the listener, one Session per connection,
// the handler pool and the graceful stop.
//
// A client that opens with the HTTP/2 preface is handed to http2_connection.cc; its Session
// stays registered (connection count, graceful stop) until the HTTP/2 side lets go of it.
//
// Threads: the I/O threads run the io_context; each connection's work runs on its own strand,
// the listener's and the stop logic on the control strand. Handlers and body streams run on
// the handler pool (handler_threads.h), so a handler blocked on SQLite never holds up the
// network. The handler thread that made an answer of HTTP/1.1 in memory also writes what the
// socket takes of it at once, so a busy caller's writes run on its own (lowered) threads and not
// on the I/O thread every request's head waits for; what is left, and streamed bodies, are
// written on the strand.
#include "http/server.h"

#include <sched.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "core/cpus.h"
#include "core/log.h"
#include "http/handler_lanes.h"
#include "http/handler_threads.h"
#include "http/http2_connection.h"
#include "http/http_date.h"
#include "http/transport_rules.h"

namespace mendavor::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

using detail::is_framing_header;
using detail::kBodyTooLarge;
using detail::parse_length;
using detail::valid_header_name;
using detail::valid_header_value;

constexpr std::string_view kLogTarget = "mendavor::http";
constexpr std::size_t kFirstReadSize = 4096;
// After an answer that leaves request bytes unread (413, a cut body), the rest is read and
// dropped for a short while before closing, so that the close does not reset the connection
// and destroy the answer before the client has read it.
constexpr std::uint64_t kLingerBytes = 1024 * 1024;
constexpr std::chrono::seconds kLingerTime{2};
// A body over its limit whose length is announced is answered at once (a client that waits for the
// answer reads it), and then read and dropped up to this size before the close: a client still
// sending would otherwise meet a reset connection mid-upload and never read the answer. A chunked
// body is answered where it passes the limit and dropped the same way. Beyond this size, or for a
// client awaiting "100 Continue" (which sends no body), the usual short linger.
constexpr std::uint64_t kMaxDiscardBytes = 64ull * 1024 * 1024;

using Strand = asio::strand<asio::io_context::executor_type>;

std::string_view sv(beast::string_view text) {
  return std::string_view(text.data(), text.size());
}

// True when a `connection` header value lists the token "close".
bool lists_close(std::string_view value) {
  while (!value.empty()) {
    std::size_t comma = value.find(',');
    std::string_view token = value.substr(0, comma);
    while (!token.empty() && (token.front() == ' ' || token.front() == '\t')) token.remove_prefix(1);
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t')) token.remove_suffix(1);
    if (iequals(token, "close")) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

// The peer's address as text, an IPv4-mapped IPv6 address in its IPv4 form; empty when unknown.
std::string peer_address_of(const tcp::socket& socket) {
  error_code ec;
  tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return {};
  asio::ip::address address = peer.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address.to_string();
}

// The answer to a connection the cap leaves no room for. Written at once on the fresh socket (its
// send buffer takes it whole); what the client has sent already is read and dropped, so that the
// close is an orderly end and not a reset that could destroy the answer before it is read.
void refuse_connection(tcp::socket& socket) {
  static constexpr std::string_view kAnswer =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 20\r\n"
      "Retry-After: 1\r\nConnection: close\r\n\r\nToo many connections";
  constexpr int kDropReads = 16;  // at most 64 KiB: the accept loop never waits on one client
  error_code ignored;
  socket.non_blocking(true, ignored);
  socket.write_some(asio::buffer(kAnswer.data(), kAnswer.size()), ignored);
  std::array<char, 4096> dropped;
  for (int i = 0; i < kDropReads && socket.read_some(asio::buffer(dropped), ignored) > 0; ++i) {
  }
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

bool is_quiet_read_error(const error_code& ec) {
  return ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message || ec == asio::error::eof ||
         ec == beast::error::timeout || ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
         ec == asio::error::bad_descriptor;
}

class Session;

// Where a session goes on once a read or write of its connection completes. Beast and Asio
// instantiate their whole chain of operation templates for each completion type, so every read
// and write of a session completes through this one type rather than a lambda of its own.
struct SessionStep {
  std::shared_ptr<Session> session;
  void (Session::*step)(error_code, std::size_t);
  void operator()(error_code ec, std::size_t bytes) const;
};

// The threads of callers within their share ask for short slices: one that wakes preempts a
// thread of longer slices (a caller over its share, or the I/O thread) at once instead of at the
// next scheduler tick. Their share of the CPU stays what it was.
void prepare_normal_thread() {
  request_this_threads_slice(kPromptSlice);
}

void prepare_lowered_thread() {
  lower_this_threads_priority(kLoweredNiceSteps);  // refused: its turns run at the usual priority
}

// A lowered turn gives up its CPU when it ends, so that a thread that woke behind it meanwhile (the
// I/O thread, a quiet caller's) runs next instead of waiting out the rest of its slice, up to a
// scheduler tick: the kernel lets a waking thread preempt at once only when it is owed CPU time, and
// one that runs often and briefly often is not. With no one waiting the turn's thread goes on.
void run_lowered_turn(const HandlerLanes::Job& job) {
  job();
  ::sched_yield();
}

// Runs the io_context until it stops, as run() does, but after each piece of work it looks for more
// without blocking for a short while (kIdleSpin) before it sleeps in the kernel again: a request
// that comes in a burst, or the next one of a busy connection, is then read without the I/O
// thread first being woken, which on a virtual machine costs an interrupt to another CPU and
// can start the thread late. It looks only while some CPU is wanted by no other thread (`cpus`):
// on a busy server the looking would take a CPU from a handler thread with work.
void run_io_thread(asio::io_context& ioc, const CpuClaims& cpus) {
  while (ioc.run_one() > 0) {
    auto until = std::chrono::steady_clock::now() + kIdleSpin;
    while (cpus.spare() && std::chrono::steady_clock::now() < until) {
      if (ioc.poll() > 0) until = std::chrono::steady_clock::now() + kIdleSpin;
    }
  }
}

std::size_t handler_pool_size(const ServerOptions& options) {
  return options.handler_threads != 0 ? options.handler_threads : std::max<std::size_t>(4, usable_cpus());
}

}  // namespace

std::size_t caller_thread_count(const ServerOptions& options) {
  return options.threads_per_caller != 0
             ? options.threads_per_caller
             : threads_per_lane(usable_cpus(), options.io_threads, options.most_threads_per_caller);
}

struct Server::Impl {
  Impl(ServerOptions opts, Handler h)
      : options(std::move(opts)),
        handler(std::move(h)),
        control(asio::make_strand(ioc)),
        acceptor(control),
        accept_retry(control),
        drain_timer(control),
        lanes(
            [this](HandlerLanes::Job job, TurnPriority priority) {
              if (priority == TurnPriority::normal) return pool.post(std::move(job));
              lowered_pool.post([job = std::move(job)] { run_lowered_turn(job); });
            },
            caller_thread_count(options)),
        lowered_pool({.threads = handler_pool_size(options), .prepare = prepare_lowered_thread, .cpus = &cpu_claims}),
        pool({.threads = handler_pool_size(options), .prepare = prepare_normal_thread, .cpus = &cpu_claims}) {}

  ~Impl() { join_handler_threads(); }

  // The pools first: a handler still running may post back to the io_context. A turn that either
  // pool's last job gives the other after that one was joined is not run: the I/O threads that
  // would write its answer have ended.
  void join_handler_threads() {
    pool.join();
    lowered_pool.join();
  }

  void accept();
  // Registers a new connection from `address` when the cap, or a waiting connection closed for
  // it, leaves room; false when it must be refused.
  bool admit(const std::shared_ptr<Session>& session, const std::string& address);
  // Claims a connection waiting for a request and has it closed: of `address` when given, else
  // of the address that holds the most connections; the longest waiting first. False when none
  // waits.
  bool shed_waiting_locked(const std::string* address);
  void begin_stop();
  void finish();
  std::vector<std::shared_ptr<Session>> live_sessions();
  void forget(Session* session, const std::string& address);
  Response call_handler(Request& request);

  // Constant after start().
  const ServerOptions options;
  const Handler handler;
  std::uint16_t port = 0;

  std::atomic<bool> stopping{false};
  std::atomic<bool> finished{false};

  // Declared before the io_context: sessions destroyed with its queued handlers unregister here.
  std::mutex sessions_mutex;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;        // guarded by sessions_mutex
  std::unordered_map<std::string, std::size_t> connections_by_address;  // guarded by sessions_mutex

  asio::io_context ioc;
  Strand control;  // the listener, the timers below, the signal set and the stop logic
  tcp::acceptor acceptor;
  asio::steady_timer accept_retry;
  asio::steady_timer drain_timer;
  std::optional<asio::signal_set> signals;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::vector<std::thread> io_threads;
  bool waited = false;  // owner thread only

  // Handlers take turns by caller on the pools (body pieces of an answer go to the pool directly);
  // the turns of callers over their share run on the lowered pool.
  HandlerLanes lanes;
  // The I/O threads always want their CPUs.
  CpuClaims cpu_claims{usable_cpus(), std::max<std::size_t>(1, options.io_threads)};
  HandlerThreads lowered_pool;
  HandlerThreads pool;  // declared last: destroyed (joined) first
};

namespace {

// One HTTP/1.1 connection: read a request, run the handler on the pool, write the answer, and
// again while the connection is kept alive. Every member is used on the session's strand only,
// except `request_`, the answer's members (`answer_` to `sent_length_`, `keep_alive_`) and
// `body_stream_`, which the pool uses while the strand waits for it (the handler's turn, which
// also writes what the socket takes of its answer at once / the pull of a body piece).
class Session : public std::enable_shared_from_this<Session> {
  friend struct SessionStep;  // answers a step that ran out of memory (on_out_of_memory)

 public:
  using Clock = std::chrono::steady_clock;

  Session(Server::Impl& server, tcp::socket socket, std::string peer_address)
      : server_(server), stream_(std::move(socket)), peer_address_(std::move(peer_address)) {}
  ~Session() { server_.forget(this, peer_address_); }

  auto executor() { return stream_.get_executor(); }
  tcp::socket& socket() { return stream_.socket(); }
  const std::string& peer_address() const { return peer_address_; }

  // Since when the connection has been waiting for a request (idle, or its head still arriving);
  // nothing while a request is handled or answered. Read from the accepting thread.
  std::optional<Clock::time_point> waiting_since() const {
    if (waiting_.load() != Waiting::yes) return std::nullopt;
    return Clock::time_point(Clock::duration(waiting_since_.load()));
  }

  // Takes a waiting connection for closing to make room; false when its request has come
  // meanwhile. The connection then closes at its next step instead of reading on.
  bool claim_for_shedding() {
    auto expected = Waiting::yes;
    return waiting_.compare_exchange_strong(expected, Waiting::shed);
  }

  void start() {
    error_code ec;
    tcp::endpoint peer = stream_.socket().remote_endpoint(ec);
    if (!ec) peer_port_ = peer.port();
    stream_.socket().set_option(tcp::no_delay(true), ec);
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->wait_for_request(); });
  }

  // The server is stopping: an idle connection closes now; one with a request in progress
  // finishes it and closes after the answer (see write_response).
  void on_server_stop() {
    if (auto http2 = http2_.lock()) return http2->on_server_stop();
    if (state_ == State::idle) close();
  }

  void close() {
    if (auto http2 = http2_.lock()) return http2->close();
    std::lock_guard lock(socket_mutex_);
    if (closed_) return;
    closed_ = true;
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

 private:
  enum class State { idle, reading, handling, writing, closing };
  enum class Waiting { yes, no, shed };

  void begin_waiting() {
    // A new connection has waited since it was accepted, not since its strand first ran (which,
    // with several I/O threads, need not follow the order of accepting).
    if (waiting_.load() != Waiting::no) return;
    waiting_since_.store(Clock::now().time_since_epoch().count());
    auto expected = Waiting::no;
    waiting_.compare_exchange_strong(expected, Waiting::yes);  // a shed connection stays shed
  }
  // The head has come: the connection is no longer one to shed. False when it was shed already.
  bool end_waiting() {
    auto expected = Waiting::yes;
    return waiting_.compare_exchange_strong(expected, Waiting::no);
  }

  const ServerOptions& options() const { return server_.options; }
  SessionStep then(void (Session::*step)(error_code, std::size_t)) { return {shared_from_this(), step}; }

  void wait_for_request() {
    if (closed_) return;
    if (server_.stopping) return close();
    begin_waiting();
    if (buffer_.size() > 0) return read_head();  // a pipelined request is already here
    state_ = State::idle;
    stream_.expires_after(options().idle_timeout);
    stream_.async_read_some(buffer_.prepare(kFirstReadSize), then(&Session::on_first_bytes));
  }

  void on_first_bytes(error_code ec, std::size_t n) {
    buffer_.commit(n);
    if (ec) return close();
    if (first_request_) {
      std::string_view received(static_cast<const char*>(buffer_.data().data()), buffer_.size());
      std::size_t compared = std::min(received.size(), detail::kHttp2Preface.size());
      if (received.substr(0, compared) == detail::kHttp2Preface.substr(0, compared)) {
        if (compared == detail::kHttp2Preface.size()) return hand_over_http2();
        // Could still be the preface: read on, now as a request in progress.
        state_ = State::reading;
        stream_.expires_after(options().read_timeout);
        stream_.async_read_some(buffer_.prepare(kFirstReadSize), then(&Session::on_first_bytes));
        return;
      }
    }
    first_request_ = false;
    read_head();
  }

  void hand_over_http2() {
    if (!end_waiting()) return close();
    state_ = State::closing;
    std::string received(static_cast<const char*>(buffer_.data().data()), buffer_.size());
    buffer_.consume(buffer_.size());
    closed_ = true;  // the socket now belongs to the HTTP/2 side
    detail::Http2Host host{
        .options = server_.options,
        .pool = server_.pool,
        .lanes = server_.lanes,
        .call_handler = [server = &server_](Request& request) { return server->call_handler(request); },
        .peer_address = peer_address_,
        .peer_port = peer_port_,
        .registration = shared_from_this(),  // this session stays counted until the HTTP/2 side ends
    };
    auto http2 = detail::serve_http2(stream_.release_socket(), std::move(received), std::move(host));
    http2_ = http2;
    if (server_.stopping) http2->on_server_stop();
  }

  void read_head() {
    state_ = State::reading;
    first_request_ = false;
    parser_.emplace();
    parser_->header_limit(options().header_limit);
    parser_->body_limit(boost::none);  // decided from the head, in on_head
    stream_.expires_after(options().read_timeout);
    bhttp::async_read_header(stream_, buffer_, *parser_, then(&Session::on_head));
  }

  void on_head(error_code ec, std::size_t) {
    if (!end_waiting()) return close();
    if (ec) return on_read_error(ec);
    const auto& head = parser_->get();

    request_ = Request{};
    request_.method = std::string(sv(head.method_string()));
    request_.target = std::string(sv(head.target()));
    TargetParts parts = split_target(request_.target);
    request_.path = std::string(parts.path);
    request_.query = std::string(parts.query);
    request_.version = head.version() == 10 ? 10 : 11;
    for (const auto& field : head)
      request_.headers.add(std::string(sv(field.name_string())), std::string(sv(field.value())));
    request_.peer_address = peer_address_;
    request_.peer_port = peer_port_;
    keep_alive_ = head.keep_alive();
    if (!detail::is_trustworthy_head(request_.version, request_.headers)) return refuse_framing();

    limit_ = BodyLimit{};
    if (options().body_limit) {
      try {
        limit_ = options().body_limit(request_);
      } catch (const std::bad_alloc&) {
        return on_out_of_memory();
      } catch (const std::exception& e) {
        log::at(log::Level::error, kLogTarget, "body limit callback failed: {}", e.what());
        close_after_ = true;
        return write_response(Response::empty(500));
      }
    }
    auto expect = head.find(bhttp::field::expect);
    const bool awaits_continue =
        expect != head.end() && iequals(sv(expect->value()), "100-continue") && request_.version == 11;
    if (auto length = parser_->content_length(); length && *length > limit_.max_bytes) {
      if (!awaits_continue && *length <= kMaxDiscardBytes) announced_unread_ = *length;
      return on_over_limit();
    }
    parser_->body_limit(limit_.max_bytes);
    if (parser_->is_done()) return dispatch();
    if (awaits_continue) return send_continue();
    read_body();
  }

  // The interim answer goes out through the answer's own message and serializer (no fields, no
  // body), which the final answer takes over after it.
  void send_continue() {
    answer_.emplace(bhttp::status::continue_, 11);
    answer_->body().data = nullptr;
    answer_->body().size = 0;
    answer_->body().more = false;
    serializer_.emplace(*answer_);
    stream_.expires_after(options().write_timeout);
    bhttp::async_write(stream_, *serializer_, then(&Session::on_continue_sent));
  }

  void on_continue_sent(error_code ec, std::size_t) {
    serializer_.reset();
    answer_.reset();
    if (ec) return close();
    read_body();
  }

  void read_body() {
    stream_.expires_after(options().read_timeout);  // renewed per piece: an inactivity limit
    bhttp::async_read_some(stream_, buffer_, *parser_, then(&Session::on_body_read));
  }

  void on_body_read(error_code ec, std::size_t) {
    if (ec == bhttp::error::body_limit) return on_over_limit();
    if (ec) return on_read_error(ec);
    if (parser_->is_done()) return dispatch();
    read_body();
  }

  void on_over_limit() {
    close_after_ = true;  // what is left of the body is not read as a request
    linger_ = true;
    // A chunked body announces no length: the rest is dropped as it flows, as far as an announced one.
    if (parser_ && parser_->chunked() && announced_unread_ == 0) announced_unread_ = kMaxDiscardBytes;
    if (limit_.exceeded == BodyLimit::Exceeded::reject)
      return write_response(Response::text(413, std::string(kBodyTooLarge)));
    request_.body_over_limit = true;
    dispatch();
  }

  // A head that cannot frame its request: answered 400 and the connection closed after it, since
  // where this request ends, and so where a next one would begin, is unknown.
  // Memory ran out on this connection's own work (a head or body too large for what is left): a
  // request still being read is answered 503 and the connection closed, so that the client learns
  // to try again rather than seeing a reset; one being answered can only be closed.
  void on_out_of_memory() {
    log::at(log::Level::error, kLogTarget, "memory ran out while reading a request from {}", peer_address_);
    if (closed_ || state_ != State::reading) return close();
    parser_.reset();
    request_.body = std::string();
    close_after_ = true;
    linger_ = true;  // the rest of the request may still be on its way
    Response answer = Response::text(503, std::string(detail::kOutOfMemory));
    answer.headers.set("retry-after", "5");
    write_response(std::move(answer));
  }

  void refuse_framing() {
    close_after_ = true;
    linger_ = true;  // its body may still be on its way
    log::at(log::Level::debug, kLogTarget, "badly framed request from {}", peer_address_);
    write_response(Response::text(400, std::string(detail::kBadFraming)));
  }

  void on_read_error(const error_code& ec) {
    if (is_quiet_read_error(ec)) return close();
    close_after_ = true;
    linger_ = true;  // the rest of a bad request may still be on its way
    if (ec == bhttp::error::header_limit) {
      return write_response(Response::text(431, std::string(detail::kHeadTooLarge)));
    }
    log::at(log::Level::debug, kLogTarget, "bad request from {}: {}", peer_address_, ec.message());
    write_response(Response::text(400, "Bad request"));
  }

  void dispatch() {
    request_.body = std::move(parser_->get().body());
    parser_.reset();
    state_ = State::handling;
    stream_.expires_never();
    server_.lanes.post(lane_of(request_), [self = shared_from_this()] {
      self->answer_from_handler_thread(self->server_.call_handler(self->request_));
    });
  }

  // On the handler thread that made the answer, while the strand waits for it: the answer is
  // built and as much of it written as the socket takes at once (all of it, mostly), so that the
  // thread of the caller who asked pays for it, not the I/O thread that serves every connection.
  // The strand goes on with what is left: the rest of the answer, a streamed body, the next request.
  // An exchange that ends here is let go of here too: its answer's memory was allocated on this
  // thread, and freeing it on the I/O thread cost that thread about a tenth of its time beside a
  // busy caller (glibc frees another thread's memory under that thread's arena lock).
  void answer_from_handler_thread(Response response) {
    prepare_answer(std::move(response));
    error_code ec;
    const bool sent = !body_stream_ && send_without_waiting(ec);
    if (sent || ec) release_exchange();
    asio::post(stream_.get_executor(), [self = shared_from_this(), sent, ec] {
      if (sent || ec) return self->after_answer(ec);
      self->write_prepared();
    });
  }

  // Writes what the socket takes of the serializer's output without blocking; true once all of
  // it is out. The lock keeps close() on the strand from closing the socket meanwhile.
  bool send_without_waiting(error_code& ec) {
    std::lock_guard lock(socket_mutex_);
    if (closed_) return false;  // the strand's next step sees it
    const int socket = stream_.socket().native_handle();
    while (!serializer_->is_done()) {
      std::size_t sent = 0;
      serializer_->next(ec, [&](error_code& error, const auto& buffers) {
        std::array<iovec, 16> pieces;
        std::size_t count = 0;
        for (asio::const_buffer piece : beast::buffers_range_ref(buffers)) {
          if (count == pieces.size()) break;
          if (piece.size() > 0) pieces[count++] = {const_cast<void*>(piece.data()), piece.size()};
        }
        msghdr message{};
        message.msg_iov = pieces.data();
        message.msg_iovlen = count;
        const ssize_t written = ::sendmsg(socket, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (written >= 0) {
          sent = static_cast<std::size_t>(written);
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          error = error_code(errno, asio::error::get_system_category());
        }
      });
      if (ec || sent == 0) return false;
      serializer_->consume(sent);
    }
    return true;
  }

  // Builds the answer's head and its body's framing, and the serializer that writes them.
  void prepare_answer(Response response) {
    const bool head_request = request_.method == "HEAD";
    bool keep_alive = keep_alive_ && !close_after_ && !server_.stopping;

    int status = (response.status >= 100 && response.status <= 999) ? response.status : 500;
    answer_.emplace();
    answer_->version(request_.version);
    answer_->result(static_cast<unsigned>(status));
    if (bhttp::int_to_status(static_cast<unsigned>(status)) == bhttp::status::unknown) answer_->reason("Unknown");

    std::optional<std::uint64_t> declared_length;  // a handler's own content-length, for HEAD
    for (const Headers::Field& field : response.headers) {
      if (iequals(field.name, "connection") && lists_close(field.value)) keep_alive = false;
      if (iequals(field.name, "content-length")) declared_length = parse_length(field.value);
      if (is_framing_header(field.name)) continue;
      if (!valid_header_name(field.name) || !valid_header_value(field.value)) {
        log::at(log::Level::warn, kLogTarget, "dropped an invalid response header \"{}\"", field.name);
        continue;
      }
      answer_->insert(field.name, field.value);
    }
    if (answer_->find(bhttp::field::date) == answer_->end()) {
      answer_->set(bhttp::field::date, http_date_of(std::chrono::system_clock::now()));
    }

    body_ = std::move(response.body);
    body_stream_ = std::move(response.stream);
    expected_length_.reset();
    sent_length_ = 0;
    const bool no_body = status < 200 || status == 204 || status == 304;
    if (no_body) {
      body_.clear();
      body_stream_.reset();
    } else if (head_request) {
      if (declared_length) {
        answer_->content_length(*declared_length);
      } else if (!body_stream_) {
        answer_->content_length(body_.size());
      } else if (auto size = body_stream_->size()) {
        answer_->content_length(*size);
      }
      body_.clear();
      body_stream_.reset();
    } else if (body_stream_) {
      expected_length_ = body_stream_->size();
      if (expected_length_) {
        answer_->content_length(*expected_length_);
      } else if (request_.version == 11) {
        answer_->chunked(true);
      } else {
        keep_alive = false;  // HTTP/1.0 has no chunks: the end of the connection ends the body
      }
    } else {
      answer_->content_length(body_.size());
    }
    keep_alive_ = keep_alive;
    answer_->keep_alive(keep_alive);
    answer_->body().data = body_stream_ || body_.empty() ? nullptr : body_.data();
    answer_->body().size = body_stream_ ? 0 : body_.size();
    answer_->body().more = body_stream_ != nullptr;
    serializer_.emplace(*answer_);
  }

  void write_response(Response response) {
    if (closed_) return;
    prepare_answer(std::move(response));
    write_prepared();
  }

  void write_prepared() {
    if (closed_) return;
    state_ = State::writing;
    stream_.expires_after(options().write_timeout);
    if (!body_stream_) {
      bhttp::async_write(stream_, *serializer_, then(&Session::on_written));
      return;
    }
    bhttp::async_write_header(stream_, *serializer_, then(&Session::on_head_written));
  }

  void on_head_written(error_code ec, std::size_t) {
    if (ec) return close();
    pull_piece();
  }

  // Body pieces are produced on the pool (disk reads, compression), written on the strand.
  void pull_piece() {
    server_.pool.post([self = shared_from_this()] {
      Result<std::string_view> piece = self->body_stream_->next();
      asio::post(self->stream_.get_executor(),
                 [self, piece = std::move(piece)]() mutable { self->write_piece(std::move(piece)); });
    });
  }

  void write_piece(Result<std::string_view> piece) {
    if (closed_) return;
    if (!piece) {
      log::at(log::Level::warn, kLogTarget, "response body failed after {} bytes: {}", sent_length_,
              piece.error().message());
      return close();  // the status line is out: dropping the connection is the only signal left
    }
    std::string_view data = *piece;
    if (expected_length_ && data.size() > *expected_length_ - sent_length_) {
      data = data.substr(0, *expected_length_ - sent_length_);  // a stream longer than it said
    }
    if (data.empty()) return write_last_piece();
    sent_length_ += data.size();
    answer_->body().data = const_cast<char*>(data.data());
    answer_->body().size = data.size();
    answer_->body().more = true;
    stream_.expires_after(options().write_timeout);
    bhttp::async_write(stream_, *serializer_, then(&Session::on_piece_written));
  }

  void on_piece_written(error_code ec, std::size_t) {
    if (ec == bhttp::error::need_buffer) ec = {};
    if (ec) return close();
    if (expected_length_ && sent_length_ == *expected_length_) return write_last_piece();
    pull_piece();
  }

  void write_last_piece() {
    if (expected_length_ && sent_length_ != *expected_length_) {
      log::at(log::Level::warn, kLogTarget, "response body ended after {} of {} bytes", sent_length_,
              *expected_length_);
      return close();
    }
    answer_->body().data = nullptr;
    answer_->body().size = 0;
    answer_->body().more = false;
    stream_.expires_after(options().write_timeout);
    bhttp::async_write(stream_, *serializer_, then(&Session::on_written));
  }

  // The request and its answer, done with.
  void release_exchange() {
    serializer_.reset();
    answer_.reset();
    body_stream_.reset();
    body_ = std::string();
    request_ = Request{};
  }

  void on_written(error_code ec, std::size_t) {
    release_exchange();
    after_answer(ec);
  }

  // The answer is out (or failed), its exchange released: the next request, or the end.
  void after_answer(error_code ec) {
    if (ec) return close();
    if (!keep_alive_) return end_connection();
    wait_for_request();
  }

  // Closes after an answer: at once, or after dropping unread request bytes for a short while.
  void end_connection() {
    if (!linger_) {
      error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return close();
    }
    state_ = State::closing;
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    buffer_.consume(buffer_.size());
    linger_limit_ = std::max(kLingerBytes, announced_unread_);
    stream_.expires_after(std::min<std::chrono::milliseconds>(options().read_timeout, kLingerTime));
    drain_unread();
  }

  void drain_unread() { stream_.async_read_some(buffer_.prepare(16 * 1024), then(&Session::on_drained)); }

  void on_drained(error_code ec, std::size_t n) {
    lingered_ += n;  // prepared but never committed: the bytes are dropped
    if (ec || lingered_ >= linger_limit_) return close();
    // An announced body still arriving keeps the connection while it flows.
    if (announced_unread_ > 0) stream_.expires_after(options().read_timeout);
    drain_unread();
  }

  Server::Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  const std::string peer_address_;
  std::uint16_t peer_port_ = 0;
  // Whether the connection waits for a request, and since when (steady-clock ticks); the
  // accepting thread reads both.
  std::atomic<Waiting> waiting_{Waiting::yes};
  std::atomic<Clock::rep> waiting_since_{Clock::now().time_since_epoch().count()};

  State state_ = State::idle;
  std::mutex socket_mutex_;  // held by close(), which sets `closed_` under it, and by a handler thread's write
  bool closed_ = false;
  bool first_request_ = true;
  bool keep_alive_ = false;
  bool close_after_ = false;  // this connection ends after the current answer
  bool linger_ = false;       // ... and request bytes may still be unread
  std::uint64_t lingered_ = 0;
  std::uint64_t announced_unread_ = 0;  // an over-limit body's announced length, to drop after the answer
  std::uint64_t linger_limit_ = kLingerBytes;

  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  BodyLimit limit_;
  Request request_;

  std::optional<bhttp::response<bhttp::buffer_body>> answer_;
  std::optional<bhttp::response_serializer<bhttp::buffer_body>> serializer_;
  std::string body_;
  std::unique_ptr<BodyStream> body_stream_;
  std::optional<std::uint64_t> expected_length_;
  std::uint64_t sent_length_ = 0;

  std::weak_ptr<detail::Http2Connection> http2_;  // set once the connection speaks HTTP/2
};

void SessionStep::operator()(error_code ec, std::size_t bytes) const {
  try {
    ((*session).*step)(ec, bytes);
  } catch (const std::bad_alloc&) {
    session->on_out_of_memory();
  }
}

}  // namespace

Response Server::Impl::call_handler(Request& request) {
  try {
    return handler(request);
  } catch (const std::exception& e) {
    log::at(log::Level::error, kLogTarget, "handler failed on {} {}: {}", request.method, request.path, e.what());
  } catch (...) {
    log::at(log::Level::error, kLogTarget, "handler failed on {} {}: unknown exception", request.method, request.path);
  }
  return Response::empty(500);
}

void Server::Impl::accept() {
  acceptor.async_accept(asio::make_strand(ioc), [this](error_code ec, tcp::socket socket) {
    if (!acceptor.is_open() || ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors and the like: wait a moment instead of spinning on the error.
      log::at(log::Level::warn, kLogTarget, "accept failed: {}", ec.message());
      accept_retry.expires_after(std::chrono::milliseconds(100));
      accept_retry.async_wait([this](error_code e) {
        if (!e && acceptor.is_open()) accept();
      });
      return;
    }
    std::string address = peer_address_of(socket);
    auto session = std::make_shared<Session>(*this, std::move(socket), address);
    if (admit(session, address)) {
      session->start();
    } else {
      log::at(log::Level::warn, kLogTarget, "connection limit reached ({} in all, {} per address); refused {}",
              options.max_connections, options.max_connections_per_address, address);
      refuse_connection(session->socket());
    }
    accept();
  });
}

bool Server::Impl::admit(const std::shared_ptr<Session>& session, const std::string& address) {
  std::lock_guard lock(sessions_mutex);
  const bool shared = !options.unshared_address || !options.unshared_address(address);
  auto held = connections_by_address.find(address);
  if (shared && held != connections_by_address.end() && held->second >= options.max_connections_per_address) {
    if (!shed_waiting_locked(&address)) return false;
  } else if (sessions.size() >= options.max_connections) {
    if (!shed_waiting_locked(nullptr)) return false;
  }
  sessions.emplace(session.get(), session);
  ++connections_by_address[address];
  return true;
}

bool Server::Impl::shed_waiting_locked(const std::string* address) {
  // Raw pointers: a session being destroyed waits in forget() for this lock, so each one listed
  // is alive while it is held (and a shared_ptr let go here could run that destructor under it).
  struct Candidate {
    Session* session;
    std::size_t address_holds;
    Session::Clock::time_point since;
  };
  std::vector<Candidate> candidates;
  for (auto& [session, weak] : sessions) {
    if (address && session->peer_address() != *address) continue;
    if (auto since = session->waiting_since()) {
      candidates.push_back({session, connections_by_address[session->peer_address()], *since});
    }
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.address_holds != b.address_holds ? a.address_holds > b.address_holds : a.since < b.since;
  });
  for (const Candidate& candidate : candidates) {
    if (!candidate.session->claim_for_shedding()) continue;  // its request came meanwhile
    log::at(log::Level::debug, kLogTarget, "connection limit reached; closing a waiting connection of {}",
            candidate.session->peer_address());
    // A session that is ending already frees its place by itself.
    if (auto session = sessions[candidate.session].lock()) {
      auto executor = session->executor();
      asio::post(executor, [session = std::move(session)] { session->close(); });
    }
    return true;
  }
  return false;
}

std::vector<std::shared_ptr<Session>> Server::Impl::live_sessions() {
  std::vector<std::shared_ptr<Session>> live;
  std::lock_guard lock(sessions_mutex);
  for (auto& [raw, weak] : sessions) {
    if (auto session = weak.lock()) live.push_back(std::move(session));
  }
  return live;
}

void Server::Impl::forget(Session* session, const std::string& address) {
  bool drained;
  {
    std::lock_guard lock(sessions_mutex);
    if (sessions.erase(session) > 0) {
      auto held = connections_by_address.find(address);
      if (held != connections_by_address.end() && --held->second == 0) connections_by_address.erase(held);
    }
    drained = stopping && sessions.empty();
  }
  if (drained && !finished) asio::post(control, [this] { finish(); });
}

void Server::Impl::begin_stop() {
  error_code ignored;
  acceptor.close(ignored);
  accept_retry.cancel();
  if (signals) signals->cancel(ignored);
  auto live = live_sessions();
  if (live.empty()) return finish();
  for (auto& session : live) asio::post(session->executor(), [session] { session->on_server_stop(); });
  drain_timer.expires_after(options.drain_timeout);
  drain_timer.async_wait([this](error_code ec) {
    if (ec || finished) return;
    auto remaining = live_sessions();
    log::at(log::Level::warn, kLogTarget, "closing {} connection(s) still busy after the drain time", remaining.size());
    for (auto& session : remaining) asio::post(session->executor(), [session] { session->close(); });
    finish();
  });
}

void Server::Impl::finish() {
  if (finished.exchange(true)) return;
  error_code ignored;
  drain_timer.cancel();
  accept_retry.cancel();
  if (signals) signals->cancel(ignored);
  work.reset();  // the I/O threads end once the last connection's work is done
}

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() {
  stop();
  wait();
}

Result<std::unique_ptr<Server>> Server::start(ServerOptions options, Handler handler) {
  constexpr const char* kBindFailed = "Failed to bind address";
  auto impl = std::make_unique<Impl>(std::move(options), std::move(handler));

  error_code ec;
  asio::ip::address address = asio::ip::make_address(impl->options.address, ec);
  if (ec) return fail(DomainError::internal(kBindFailed, {"invalid IP address syntax"}));
  tcp::endpoint endpoint(address, impl->options.port);
  impl->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind(endpoint, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(DomainError::internal(kBindFailed, {ec.message()}));
  impl->port = impl->acceptor.local_endpoint(ec).port();

  impl->work.emplace(impl->ioc.get_executor());
  asio::post(impl->control, [raw = impl.get()] { raw->accept(); });
  for (std::size_t i = 0; i < std::max<std::size_t>(1, impl->options.io_threads); ++i) {
    impl->io_threads.emplace_back([raw = impl.get()] {
      // Every request's head is read here: the thread must not wait out a busy caller's slice.
      prepare_normal_thread();
      for (;;) {
        try {
          run_io_thread(raw->ioc, raw->cpu_claims);
          return;
        } catch (const std::exception& e) {
          log::at(log::Level::error, kLogTarget, "I/O thread caught: {}", e.what());
        }
      }
    });
  }
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

std::uint16_t Server::port() const {
  return impl_->port;
}

void Server::stop() {
  if (impl_->stopping.exchange(true)) return;
  asio::post(impl_->control, [impl = impl_.get()] { impl->begin_stop(); });
}

void Server::stop_on_signals(const std::vector<int>& signals) {
  // The signal handlers are installed here, synchronously; the wait starts on the control strand.
  impl_->signals.emplace(impl_->control);
  for (int signal : signals) {
    error_code ec;
    impl_->signals->add(signal, ec);
    if (ec) log::at(log::Level::warn, kLogTarget, "cannot watch signal {}: {}", signal, ec.message());
  }
  asio::post(impl_->control, [this] {
    if (impl_->stopping) return;
    impl_->signals->async_wait([this](error_code ec, int signal) {
      if (ec) return;
      log::at(log::Level::info, "mendavor", "Signal {} received, stopping", signal);
      stop();
    });
  });
}

void Server::wait() {
  if (impl_->waited) return;
  impl_->waited = true;
  for (std::thread& thread : impl_->io_threads) thread.join();
  impl_->join_handler_threads();
}

}  // namespace mendavor::http
