// Server: the HTTP/1.1 transport. It listens on one address, reads requests on a few I/O
// threads, runs the handler on a fixed pool of handler threads (handlers may block on SQLite)
// and writes the answers, keeping connections alive between requests.
//
// What the transport decides on its own, before any handler:
//   - the request-body limit, chosen per request from its head by ServerOptions::body_limit;
//     a longer body is answered 413 "Failed to buffer the request body: length limit exceeded"
//     (plain text) unless the limit asks for the request to be delivered anyway;
//   - a malformed request is answered 400, an oversized head 431, and the connection closed;
//   - time-outs: a connection that sends nothing, or stalls while sending a request or reading
//     an answer, is closed;
//   - the connection cap: at most max_connections at once, of which one client address holds at
//     most max_connections_per_address. When a new connection finds the cap (or its address's
//     share) taken, a connection that is waiting for a request (idle between requests, or still
//     sending its head) is closed to make room: of the same address when the address is at its
//     share, else of the address that holds the most connections, the longest waiting first. When
//     none waits, the new connection is answered 503 "Too many connections" (plain text, written
//     at once without reading the request; a client whose request is still arriving may see the
//     connection reset instead) and closed;
//   - handlers take turns by caller: requests wait in a lane per client address and credential
//     (see handler_lanes.h) and the pool runs one of each lane in turn, each lane on at most
//     threads_per_caller threads at once, so one client's many requests do not hold back
//     another's; the turns of a client over that share run on handler threads of a lower CPU
//     priority, which give up their core after each turn, so another client's handler thread
//     that wakes takes a core from them at once or after that turn; the handler thread that made
//     an answer writes what the socket takes of it at once (the rest is written by the I/O
//     threads, within write_timeout);
//   - a client that opens with the HTTP/2 connection preface is served HTTP/2 without TLS
//     (prior knowledge), with the same handler, pool, body limits, time-outs, connection count
//     and graceful stop; at most 100 streams of a connection are open at once and a stream's
//     head is held to header_limit.
//
// Beast and Asio stay inside server.cc and the HTTP/2 files; this header is plain C++.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "http/request.h"
#include "http/response.h"

namespace mendavor::http {

// The body limit of one request, decided from its head.
struct BodyLimit {
  enum class Exceeded {
    reject,   // answer 413 with the plain-text message and close the connection
    deliver,  // run the handler with Request::body_over_limit set (multipart routes answer
              // their own error); the connection is closed after the answer
  };
  std::uint64_t max_bytes = 2 * 1024 * 1024;
  Exceeded exceeded = Exceeded::reject;
};

// Chooses the body limit from the request head (method, target, path, query, headers, peer;
// the body is still empty). Runs on an I/O thread: it must be quick and must not block.
using BodyLimitFn = std::function<BodyLimit(const Request& head)>;

struct ServerOptions {
  std::string address = "127.0.0.1";  // an IPv4 or IPv6 address in text form
  std::uint16_t port = 0;             // 0: any free port (see Server::port)
  // 0: the number of CPUs the process may run on (its affinity, which a container or taskset
  // may make fewer than the machine has), at least 4. Started twice: once at the process's CPU
  // priority and once lowered, for the turns of callers over their share (see handler_lanes.h).
  std::size_t handler_threads = 0;
  std::size_t io_threads = 1;
  // The handler threads one caller's requests may use at once. 0: the CPUs the process may run on
  // less io_threads, at least 1, so that a caller running flat out leaves a core for the others,
  // and at most most_threads_per_caller when that is not 0: the server sets it to one less than
  // the database pool's connections. A caller's threads beyond those would only queue for one (on
  // a machine with many CPUs their hand-over cost one caller two thirds of its rate), and with one
  // connection always left, another caller's request never waits for a busy caller's statements.
  std::size_t threads_per_caller = 0;
  std::size_t most_threads_per_caller = 0;
  // Waiting for the first byte of a request, on a new connection and between requests.
  std::chrono::milliseconds idle_timeout{std::chrono::seconds(75)};
  // Reading a whole request head, and each piece of a body once it has started.
  std::chrono::milliseconds read_timeout{std::chrono::seconds(30)};
  // Each write of an answer or of a piece of a streamed body.
  std::chrono::milliseconds write_timeout{std::chrono::seconds(30)};
  // After stop(): how long requests in progress may take to finish before their connections
  // are closed.
  std::chrono::milliseconds drain_timeout{std::chrono::seconds(10)};
  std::uint32_t header_limit = 64 * 1024;  // bytes of a request head (request line and fields)
  std::size_t max_connections = 1024;      // see "the connection cap" above
  // A quarter of the cap by default: an office behind one NAT address (a browser keeps up to six
  // connections to a server, so some forty people at once) works, and three other addresses
  // always find room although one client opens connections without end.
  std::size_t max_connections_per_address = 256;
  // Addresses whose connections the share does not limit: a reverse proxy carries every client's
  // connections from its own address. Runs on the accepting thread: it must be quick. Null: none.
  std::function<bool(const std::string& address)> unshared_address;
  BodyLimitFn body_limit;  // null: 2 MiB for every request, refused with 413
};

// The handler threads one caller's requests run on at once under `options` (threads_per_caller,
// else as described there).
std::size_t caller_thread_count(const ServerOptions& options);

class Server {
 public:
  // Binds and listens on options.address:options.port, starts the I/O and handler threads and
  // begins accepting. `handler` answers every request; it is shared by all handler threads and
  // must be thread-safe.
  // Failure: DomainError::internal("Failed to bind address", {cause}) when the address cannot
  // be parsed or bound (in use, not local, not permitted); nothing keeps running then.
  static Result<std::unique_ptr<Server>> start(ServerOptions options, Handler handler);

  // Stops (stop()) and waits (wait()).
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The bound port (the chosen one when options.port was 0). Thread-safe.
  std::uint16_t port() const;

  // Begins a graceful stop: the listener closes, idle connections close, requests in progress
  // finish (within drain_timeout) on connections that then close. Returns at once.
  // Thread-safe and idempotent; not async-signal-safe (use stop_on_signals for signals).
  void stop();

  // Calls stop() when one of `signals` (e.g. SIGINT, SIGTERM) arrives. Call at most once, from
  // the thread that owns the server, before wait().
  void stop_on_signals(const std::vector<int>& signals);

  // Blocks until the server has stopped and every thread has ended. Call from one thread.
  void wait();

  struct Impl;

 private:
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mendavor::http
