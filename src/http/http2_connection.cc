// HTTP/2 connections on libnghttp2: framing, HPACK, flow control and the protocol's flood limits
// are nghttp2's; this file turns streams into Requests, runs them on the handler pool, writes
// the answers (BodyStreams as DATA frames under flow control) and keeps the time-outs.
//
// Threads: everything here runs on the connection's strand, except the handler and the pull of
// a body piece, which run on the handler pool holding a shared_ptr to their stream; the strand
// leaves that stream's request or body stream alone until the pool posts back.
#include "http/http2_connection.h"

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "core/log.h"
#include "core/text_case.h"
#include "http/http_date.h"
#include "http/transport_rules.h"

namespace mendavor::http::detail {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kLogTarget = "mendavor::http";
constexpr std::size_t kReadSize = 16 * 1024;
constexpr std::size_t kWriteBatch = 64 * 1024;
// Request bodies waiting for their handler, summed over the streams of one connection. A single
// stream may always fill its own route's limit; further streams may not push the sum past this.
constexpr std::uint64_t kConnectionBodyBudget = 64 * 1024 * 1024;
// After an early answer (413, a handler that did not wait for the body) the rest of a request
// body is read and dropped up to this much, so a client that is still sending gets to finish and
// read its answer; beyond it the stream is reset. Some clients report a reset that arrives while
// they still send as a failed transfer, even with NO_ERROR.
constexpr std::uint64_t kEarlyAnswerDrain = 1024 * 1024;

// Fields HTTP/2 forbids in a message besides the HTTP/1.1 framing ones.
bool is_http2_forbidden(std::string_view name) {
  return is_framing_header(name) || iequals(name, "proxy-connection") || iequals(name, "upgrade") ||
         iequals(name, "te");
}

struct Stream {
  explicit Stream(std::int32_t stream_id) : id(stream_id) {}

  const std::int32_t id;
  Request request;  // the pool owns it while `dispatched` and the handler has not returned
  std::string authority;
  std::vector<std::string> cookies;  // HTTP/2 may split `cookie`; joined with "; " for the handler
  BodyLimit limit;
  std::uint64_t head_bytes = 0;
  bool head_too_large = false;
  bool head_done = false;
  bool dispatched = false;     // handed to the handler
  bool answered = false;       // a response was submitted
  bool response_sent = false;  // the frame ending our side went out
  bool closed = false;
  std::uint64_t dropped_after_answer = 0;  // request body bytes read after the answer
  bool reset_after_answer = false;

  // The answer's body: `body` from `offset`, or the pieces of `body_stream`.
  std::string body;
  std::size_t offset = 0;
  std::unique_ptr<BodyStream> body_stream;  // the pool owns it while `piece_pending`
  std::string_view piece;                   // the unsent rest of the last piece
  bool piece_pending = false;
  bool stream_done = false;
  std::optional<std::uint64_t> expected_length;
  std::uint64_t sent_length = 0;
};

class Connection final : public Http2Connection, public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, Http2Host host)
      : socket_(std::move(socket)), host_(std::move(host)), tick_(socket_.get_executor()) {}

  ~Connection() override {
    if (session_ != nullptr) nghttp2_session_del(session_);
  }

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Creates the nghttp2 session and queues our SETTINGS. False when nghttp2 is out of memory.
  bool init() {
    nghttp2_session_callbacks* callbacks = nullptr;
    if (nghttp2_session_callbacks_new(&callbacks) != 0) return false;
    nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, &Connection::on_begin_headers);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, &Connection::on_header);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &Connection::on_frame_recv);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &Connection::on_data_chunk);
    nghttp2_session_callbacks_set_on_frame_send_callback(callbacks, &Connection::on_frame_send);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &Connection::on_stream_close);
    // nghttp2's own limits (outbound control-frame queue, SETTINGS entries, resets per second,
    // CONTINUATION frames per header block, HTTP messaging checks) stay at their defaults.
    int rv = nghttp2_session_server_new(&session_, callbacks, this);
    nghttp2_session_callbacks_del(callbacks);
    if (rv != 0) return false;
    const nghttp2_settings_entry settings[] = {
        {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, kHttp2MaxConcurrentStreams},
        {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, host_.options.header_limit},
    };
    return nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, std::size(settings)) == 0;
  }

  void start(std::string received) {
    error_code ignored;
    socket_.set_option(tcp::no_delay(true), ignored);
    last_read_ = last_write_ = Clock::now();
    arm_tick();
    if (!receive(received.data(), received.size())) return;
    pump();
    read();
  }

  void on_server_stop() override {
    if (closed_ || stopping_) return;
    stopping_ = true;
    nghttp2_submit_goaway(session_, NGHTTP2_FLAG_NONE, nghttp2_session_get_last_proc_stream_id(session_),
                          NGHTTP2_NO_ERROR, nullptr, 0);
    pump();
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    error_code ignored;
    tick_.cancel();
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

 private:
  const ServerOptions& options() const { return host_.options; }

  static Connection& self(void* user_data) { return *static_cast<Connection*>(user_data); }

  Stream* find(std::int32_t id) {
    auto it = streams_.find(id);
    return it == streams_.end() ? nullptr : it->second.get();
  }

  // ---- reading ----

  void read() {
    if (closed_) return;
    socket_.async_read_some(asio::buffer(read_buffer_),
                            [self = shared_from_this()](error_code ec, std::size_t n) { self->on_read(ec, n); });
  }

  void on_read(error_code ec, std::size_t n) {
    if (closed_) return;
    if (ec) return close();  // the peer went away (or reset): nothing left to answer to
    last_read_ = Clock::now();
    if (!receive(read_buffer_.data(), n)) return;
    pump();
    if (!closed_) read();
  }

  // Feeds bytes to nghttp2. On a protocol error nghttp2 has queued GOAWAY: flush it and close.
  bool receive(const char* data, std::size_t size) {
    ssize_t rv = nghttp2_session_mem_recv(session_, reinterpret_cast<const std::uint8_t*>(data), size);
    if (rv < 0) {
      log::at(log::Level::debug, kLogTarget, "HTTP/2 connection from {} failed: {}", host_.peer_address,
              nghttp2_strerror(static_cast<int>(rv)));
      // A flood leaves a queue we must not send; anything else gets its GOAWAY out first.
      if (rv == NGHTTP2_ERR_FLOODED) {
        close();
        return false;
      }
      closing_ = true;
      nghttp2_session_terminate_session(session_, NGHTTP2_PROTOCOL_ERROR);
      pump();
      return false;
    }
    return true;
  }

  // ---- writing ----

  // Writes what nghttp2 has to send, one batch at a time; closes once nothing is left to do.
  void pump() {
    if (closed_ || writing_) return;
    out_.clear();
    while (out_.size() < kWriteBatch) {
      const std::uint8_t* data = nullptr;
      ssize_t n = nghttp2_session_mem_send(session_, &data);
      if (n < 0) {
        log::at(log::Level::debug, kLogTarget, "HTTP/2 send to {} failed: {}", host_.peer_address,
                nghttp2_strerror(static_cast<int>(n)));
        return close();
      }
      if (n == 0) break;
      out_.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
    }
    if (out_.empty()) {
      const bool done = nghttp2_session_want_read(session_) == 0 && nghttp2_session_want_write(session_) == 0;
      if (done || closing_) close();
      return;
    }
    writing_ = true;
    write_started_ = Clock::now();
    asio::async_write(socket_, asio::buffer(out_), [self = shared_from_this()](error_code ec, std::size_t) {
      self->writing_ = false;
      if (ec) return self->close();
      self->last_write_ = Clock::now();
      self->pump();
    });
  }

  // ---- time-outs ----

  void arm_tick() {
    auto shortest = std::min({options().idle_timeout, options().read_timeout, options().write_timeout});
    auto interval = std::clamp<std::chrono::milliseconds>(shortest / 4, std::chrono::milliseconds(20),
                                                          std::chrono::milliseconds(1000));
    tick_.expires_after(interval);
    tick_.async_wait([self = shared_from_this()](error_code ec) {
      if (ec || self->closed_) return;
      self->check_timeouts();
      if (!self->closed_) self->arm_tick();
    });
  }

  // The HTTP/1.1 rules, per connection: a write that does not progress, a request that stops
  // arriving, or a connection with nothing open for the idle time is closed. While handlers run
  // (and nothing else is owed or awaited) no clock runs.
  void check_timeouts() {
    const auto now = Clock::now();
    if (writing_) {
      if (now - write_started_ > options().write_timeout) return timed_out("write");
      return;
    }
    bool owing = false;      // an answer is ready but held back (the peer's window is shut)
    bool receiving = false;  // a request is still arriving
    for (const auto& [id, stream] : streams_) {
      if (stream->answered && !stream->response_sent && !stream->piece_pending) owing = true;
      if (!stream->dispatched && !stream->answered) receiving = true;
    }
    if (owing && now - std::max(last_write_, last_answer_) > options().write_timeout) return timed_out("write");
    if (receiving && now - last_read_ > options().read_timeout) return timed_out("read");
    if (streams_.empty() && handlers_running_ == 0) {
      auto last_activity = std::max({last_read_, last_write_, last_answer_});
      if (closing_) return close();  // the closing GOAWAY is out; pump() would have closed already
      if (now - last_activity > options().idle_timeout) {
        closing_ = true;
        nghttp2_session_terminate_session(session_, NGHTTP2_NO_ERROR);
        last_answer_ = now;
        pump();
      }
    }
  }

  void timed_out(std::string_view what) {
    log::at(log::Level::debug, kLogTarget, "HTTP/2 connection from {}: {} time-out", host_.peer_address, what);
    close();
  }

  // ---- nghttp2 callbacks (on the strand, inside mem_recv / mem_send) ----

  static int on_begin_headers(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
    if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
    Connection& c = self(user_data);
    c.streams_.emplace(frame->hd.stream_id, std::make_shared<Stream>(frame->hd.stream_id));
    return 0;
  }

  static int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name_data,
                       std::size_t name_size, const std::uint8_t* value_data, std::size_t value_size, std::uint8_t,
                       void* user_data) {
    // Trailers (a second HEADERS frame) carry nothing a handler reads; nghttp2 bounds their size.
    if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
    Connection& c = self(user_data);
    Stream* stream = c.find(frame->hd.stream_id);
    if (stream == nullptr || stream->head_too_large) return 0;
    // The size the peer was told it may send: names and values plus 32 bytes a field.
    stream->head_bytes += name_size + value_size + 32;
    if (stream->head_bytes > c.options().header_limit) {
      stream->head_too_large = true;
      stream->request.headers = Headers{};
      stream->cookies.clear();
      return 0;
    }
    std::string_view name(reinterpret_cast<const char*>(name_data), name_size);
    std::string value(reinterpret_cast<const char*>(value_data), value_size);
    Request& request = stream->request;
    if (name == ":method") {
      request.method = std::move(value);
    } else if (name == ":path") {
      request.target = std::move(value);
    } else if (name == ":authority") {
      stream->authority = std::move(value);
    } else if (name.starts_with(':')) {
      // :scheme (and :protocol) are checked by nghttp2 and mean nothing to a handler.
    } else if (name == "cookie") {
      stream->cookies.push_back(std::move(value));
    } else {
      request.headers.add(std::string(name), std::move(value));
    }
    return 0;
  }

  static int on_frame_recv(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
    Connection& c = self(user_data);
    if (frame->hd.type != NGHTTP2_HEADERS && frame->hd.type != NGHTTP2_DATA) return 0;
    Stream* stream = c.find(frame->hd.stream_id);
    if (stream == nullptr) return 0;
    if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST) c.on_head(*stream);
    if ((frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0 && !stream->dispatched && !stream->answered) {
      c.dispatch(*stream);
    }
    return 0;
  }

  static int on_data_chunk(nghttp2_session*, std::uint8_t, std::int32_t stream_id, const std::uint8_t* data,
                           std::size_t size, void* user_data) {
    Connection& c = self(user_data);
    Stream* stream = c.find(stream_id);
    if (stream != nullptr && stream->answered) {
      c.drop_after_answer(*stream, size);
      return 0;
    }
    if (stream == nullptr || !stream->head_done || stream->dispatched || stream->answered) return 0;
    if (stream->request.body.size() + size > stream->limit.max_bytes) {
      c.over_limit(*stream);
      return 0;
    }
    if (c.buffered_body_bytes_ + size > kConnectionBodyBudget && c.buffered_body_bytes_ > stream->request.body.size()) {
      log::at(log::Level::debug, kLogTarget, "HTTP/2 connection from {}: request bodies over the connection budget",
              c.host_.peer_address);
      c.forget_body(*stream);
      nghttp2_submit_rst_stream(c.session_, NGHTTP2_FLAG_NONE, stream_id, NGHTTP2_REFUSED_STREAM);
      stream->answered = true;  // nothing more is read or sent on it
      return 0;
    }
    stream->request.body.append(reinterpret_cast<const char*>(data), size);
    c.buffered_body_bytes_ += size;
    return 0;
  }

  static int on_frame_send(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
    if (frame->hd.type != NGHTTP2_HEADERS && frame->hd.type != NGHTTP2_DATA) return 0;
    if ((frame->hd.flags & NGHTTP2_FLAG_END_STREAM) == 0) return 0;
    Stream* stream = self(user_data).find(frame->hd.stream_id);
    if (stream == nullptr) return 0;
    stream->response_sent = true;
    self(user_data).reset_if_over_drain(*stream);
    return 0;
  }

  // Answered before the request ended: the rest of the body is dropped; past the allowance the
  // client is asked to stop sending, which ends the stream without an error.
  void drop_after_answer(Stream& stream, std::size_t size) {
    stream.dropped_after_answer += size;
    reset_if_over_drain(stream);
  }

  // The reset waits for the answer's last frame, which it would otherwise cut off.
  void reset_if_over_drain(Stream& stream) {
    if (stream.reset_after_answer || !stream.response_sent || stream.dropped_after_answer <= kEarlyAnswerDrain) return;
    if (nghttp2_session_get_stream_remote_close(session_, stream.id) != 0) return;
    stream.reset_after_answer = true;
    nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, stream.id, NGHTTP2_NO_ERROR);
  }

  static int on_stream_close(nghttp2_session*, std::int32_t stream_id, std::uint32_t, void* user_data) {
    Connection& c = self(user_data);
    auto it = c.streams_.find(stream_id);
    if (it == c.streams_.end()) return 0;
    Stream& stream = *it->second;
    stream.closed = true;
    if (!stream.dispatched) c.forget_body(stream);
    c.streams_.erase(it);  // a handler or piece pull still running holds its own reference
    return 0;
  }

  // Reads a body for a response from the string or the stream; defers while a piece is pulled.
  static ssize_t read_body(nghttp2_session*, std::int32_t, std::uint8_t* buffer, std::size_t length,
                           std::uint32_t* flags, nghttp2_data_source* source, void* user_data) {
    Connection& c = self(user_data);
    Stream& stream = *static_cast<Stream*>(source->ptr);
    if (!stream.body_stream) {
      std::size_t n = std::min(length, stream.body.size() - stream.offset);
      std::copy_n(stream.body.data() + stream.offset, n, buffer);
      stream.offset += n;
      if (stream.offset == stream.body.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
      return static_cast<ssize_t>(n);
    }
    if (!stream.piece.empty()) {
      std::size_t n = std::min(length, stream.piece.size());
      std::copy_n(stream.piece.data(), n, buffer);
      stream.piece.remove_prefix(n);
      stream.sent_length += n;
      if (stream.piece.empty() && stream.stream_done) *flags |= NGHTTP2_DATA_FLAG_EOF;
      return static_cast<ssize_t>(n);
    }
    if (stream.stream_done) {
      if (stream.expected_length && stream.sent_length != *stream.expected_length) {
        log::at(log::Level::warn, kLogTarget, "response body ended after {} of {} bytes", stream.sent_length,
                *stream.expected_length);
        return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;  // resets the stream
      }
      *flags |= NGHTTP2_DATA_FLAG_EOF;
      return 0;
    }
    if (!stream.piece_pending) c.pull_piece(stream);
    return NGHTTP2_ERR_DEFERRED;
  }

  // ---- streams ----

  void forget_body(Stream& stream) {
    buffered_body_bytes_ -= std::min(buffered_body_bytes_, static_cast<std::uint64_t>(stream.request.body.size()));
    stream.request.body.clear();
    stream.request.body.shrink_to_fit();
  }

  // The whole head is in: the Request takes shape and its body limit is chosen.
  void on_head(Stream& stream) {
    stream.head_done = true;
    if (stream.head_too_large) return answer(stream, Response::text(431, std::string(kHeadTooLarge)));
    Request& request = stream.request;
    TargetParts parts = split_target(request.target);
    request.path = std::string(parts.path);
    request.query = std::string(parts.query);
    request.version = 20;
    if (!stream.authority.empty() && !request.headers.contains("host")) {
      request.headers.add("host", std::move(stream.authority));
    }
    if (!stream.cookies.empty()) {
      std::string joined;
      for (const std::string& cookie : stream.cookies) {
        if (!joined.empty()) joined += "; ";
        joined += cookie;
      }
      request.headers.add("cookie", std::move(joined));
      stream.cookies.clear();
    }
    request.peer_address = host_.peer_address;
    request.peer_port = host_.peer_port;
    if (options().body_limit) {
      try {
        stream.limit = options().body_limit(request);
      } catch (const std::exception& e) {
        log::at(log::Level::error, kLogTarget, "body limit callback failed: {}", e.what());
        return answer(stream, Response::empty(500));
      }
    }
    if (auto declared = request.header("content-length")) {
      auto length = parse_length(*declared);
      if (length && *length > stream.limit.max_bytes) over_limit(stream);
    }
  }

  void over_limit(Stream& stream) {
    forget_body(stream);
    if (stream.limit.exceeded == BodyLimit::Exceeded::reject) {
      return answer(stream, Response::text(413, std::string(kBodyTooLarge)));
    }
    stream.request.body_over_limit = true;  // the handler answers; the rest of the body is dropped
    dispatch(stream);
  }

  void dispatch(Stream& stream) {
    stream.dispatched = true;
    buffered_body_bytes_ -= std::min(buffered_body_bytes_, static_cast<std::uint64_t>(stream.request.body.size()));
    // Streams reset by the peer leave their handlers running; those count too, so resets
    // cannot pile up work on the pool.
    if (handlers_running_ >= kHttp2MaxConcurrentStreams) {
      nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, stream.id, NGHTTP2_REFUSED_STREAM);
      return;
    }
    ++handlers_running_;
    std::shared_ptr<Stream> held = streams_.at(stream.id);
    host_.lanes.post(lane_of(held->request), [self = shared_from_this(), held] {
      Response response = self->host_.call_handler(held->request);
      asio::post(self->socket_.get_executor(), [self, held, response = std::move(response)]() mutable {
        --self->handlers_running_;
        if (self->closed_) return;
        if (!held->closed) self->answer(*held, std::move(response));
        self->pump();
      });
    });
  }

  // Submits the status, the headers and the body of an answer on `stream`.
  void answer(Stream& stream, Response response) {
    stream.answered = true;
    last_answer_ = Clock::now();
    const bool head_request = stream.request.method == "HEAD";
    const int status = (response.status >= 200 && response.status <= 999) ? response.status : 500;

    std::vector<std::pair<std::string, std::string>> fields;
    fields.reserve(response.headers.size() + 3);
    fields.emplace_back(":status", std::to_string(status));
    std::optional<std::uint64_t> declared_length;  // a handler's own content-length, for HEAD
    bool has_date = false;
    for (const Headers::Field& field : response.headers) {
      if (iequals(field.name, "content-length")) declared_length = parse_length(field.value);
      if (is_http2_forbidden(field.name)) continue;
      if (!valid_header_name(field.name) || !valid_header_value(field.value)) {
        log::at(log::Level::warn, kLogTarget, "dropped an invalid response header \"{}\"", field.name);
        continue;
      }
      if (iequals(field.name, "date")) has_date = true;
      fields.emplace_back(ascii_lower(field.name), field.value);
    }
    if (!has_date) fields.emplace_back("date", http_date_of(std::chrono::system_clock::now()));

    stream.body = std::move(response.body);
    stream.body_stream = std::move(response.stream);
    std::optional<std::uint64_t> length;
    if (status == 204 || status == 304) {
      stream.body.clear();
      stream.body_stream.reset();
    } else if (head_request) {
      if (declared_length) {
        length = declared_length;
      } else if (!stream.body_stream) {
        length = stream.body.size();
      } else {
        length = stream.body_stream->size();
      }
      stream.body.clear();
      stream.body_stream.reset();
    } else if (stream.body_stream) {
      stream.expected_length = stream.body_stream->size();
      length = stream.expected_length;
      if (stream.expected_length == 0) stream.body_stream.reset();
    } else {
      length = stream.body.size();
    }
    if (length) fields.emplace_back("content-length", std::to_string(*length));

    std::vector<nghttp2_nv> nva;
    nva.reserve(fields.size());
    for (auto& [name, value] : fields) {
      nva.push_back({reinterpret_cast<std::uint8_t*>(name.data()), reinterpret_cast<std::uint8_t*>(value.data()),
                     name.size(), value.size(), NGHTTP2_NV_FLAG_NONE});
    }
    const bool has_body = !head_request && (stream.body_stream || !stream.body.empty());
    nghttp2_data_provider provider{};
    provider.source.ptr = &stream;
    provider.read_callback = &Connection::read_body;
    // nghttp2 copies the fields; the stream outlives its data provider (closed before erased).
    int rv = nghttp2_submit_response(session_, stream.id, nva.data(), nva.size(), has_body ? &provider : nullptr);
    if (rv != 0) {
      log::at(log::Level::warn, kLogTarget, "HTTP/2 answer on stream {} failed: {}", stream.id, nghttp2_strerror(rv));
      nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, stream.id, NGHTTP2_INTERNAL_ERROR);
    }
  }

  // Body pieces are produced on the pool (disk reads, compression), sent from the strand.
  void pull_piece(Stream& stream) {
    stream.piece_pending = true;
    std::shared_ptr<Stream> held = streams_.at(stream.id);
    host_.pool.post([self = shared_from_this(), held] {
      Result<std::string_view> piece = held->body_stream->next();
      asio::post(self->socket_.get_executor(), [self, held, piece = std::move(piece)]() mutable {
        held->piece_pending = false;
        if (self->closed_ || held->closed) return;
        self->take_piece(*held, std::move(piece));
        self->pump();
      });
    });
  }

  void take_piece(Stream& stream, Result<std::string_view> piece) {
    if (!piece) {
      log::at(log::Level::warn, kLogTarget, "response body failed after {} bytes: {}", stream.sent_length,
              piece.error().message());
      nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, stream.id, NGHTTP2_INTERNAL_ERROR);
      return;
    }
    std::string_view data = *piece;
    if (stream.expected_length) {
      std::uint64_t left = *stream.expected_length - stream.sent_length;
      if (data.size() > left) data = data.substr(0, left);  // a stream longer than it said
      if (data.size() == left) stream.stream_done = true;
    }
    if (data.empty()) stream.stream_done = true;
    stream.piece = data;
    nghttp2_session_resume_data(session_, stream.id);
  }

  tcp::socket socket_;
  Http2Host host_;
  nghttp2_session* session_ = nullptr;
  asio::steady_timer tick_;

  std::map<std::int32_t, std::shared_ptr<Stream>> streams_;  // the open request streams
  std::uint64_t buffered_body_bytes_ = 0;                    // request bodies not yet dispatched
  std::size_t handlers_running_ = 0;

  std::array<char, kReadSize> read_buffer_{};
  std::string out_;  // the batch being written
  bool writing_ = false;
  bool closing_ = false;   // close once the queued frames are out
  bool stopping_ = false;  // GOAWAY for the server's stop went out
  bool closed_ = false;
  Clock::time_point last_read_;
  Clock::time_point last_write_;
  Clock::time_point last_answer_;
  Clock::time_point write_started_;
};

}  // namespace

std::shared_ptr<Http2Connection> serve_http2(tcp::socket socket, std::string received, Http2Host host) {
  auto connection = std::make_shared<Connection>(std::move(socket), std::move(host));
  if (!connection->init()) {
    log::at(log::Level::error, kLogTarget, "HTTP/2 session could not be created");
    connection->close();
    return connection;
  }
  connection->start(std::move(received));
  return connection;
}

}  // namespace mendavor::http::detail
