// The TLS transport of the mailbox on non-blocking sockets: every wait is a poll() bounded by the
// caller's deadline, so a server that stops answering fails the call instead of holding it.
#include "mailbox/tls_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace mendavor::mailbox {
namespace {

// Opens a TCP connection, runs a TLS handshake with certificate and host checks over it, and hands
// the result out as a ByteStream. connect_tls gets a socket from connect_tcp, prepares the OpenSSL
// context and session, moves all three into a TlsStream and returns it only after handshake has
// succeeded. Handshake, reads and writes share drive, which repeats an SSL call until it
// completes, fails or runs into the deadline.
struct SslCtxFree {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct AddrFree {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

// Sole owner of a descriptor, with -1 for none. Declaring the moves removes the copies, so two
// objects cannot close the same descriptor.
class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Socket& operator=(Socket&& other) noexcept {
    // The old descriptor passes to `other` and is closed when that object is destroyed.
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Keeps a write to a socket the peer closed from killing the process with SIGPIPE: the signal is
// blocked on this thread while the guard lives, and one it raised is taken before unblocking.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending before the guard was not raised under it, so the destructor must
    // leave it alone.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeGuard() {
    sigset_t pending;
    sigpending(&pending);
    if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
      // The zero time-out takes the signal without waiting. If it were still pending when the mask
      // is restored, it would be delivered, and its default action ends the process.
      timespec zero{};
      sigtimedwait(&pipe_, nullptr, &zero);
    }
    // Restores the earlier mask instead of just unblocking, so a thread that had SIGPIPE blocked
    // before keeps it blocked.
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool was_pending_ = false;
};

// Milliseconds left until `deadline`, at least 0.
int remaining_ms(Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // A deadline passed 200 ms ago gives -200, and poll() takes a negative time-out as no limit at
  // all, hence the floor of 0. The ceiling of one hour keeps the value within int.
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60 * 60 * 1000));
}

// Waits until `fd` is ready for `events`; false on time-out.
bool wait_for(int fd, short events, Deadline deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, remaining_ms(deadline));
    // poll() also reports POLLERR and POLLHUP, which were not asked for. They count as ready, and
    // the caller's next step on the socket brings out the error.
    if (n > 0) return true;
    if (n == 0) return false;
    // After EINTR the loop asks for the remaining time again, so signals do not lengthen the wait.
    if (errno != EINTR) return true;  // let the next call report the error
  }
}

std::string openssl_error_text() {
  // Takes the oldest queued error and drops the rest, so that nothing is left over to be blamed on
  // a later call.
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "TLS failure";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  // "error:0A000086:SSL routines::certificate verify failed" -> the reason after the last colon.
  std::string_view whole(text);
  std::size_t colon = whole.rfind(':');
  return std::string(colon == std::string_view::npos ? whole : whole.substr(colon + 1));
}

std::expected<Socket, std::string> connect_tcp(std::string_view host, std::uint16_t port, Deadline deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string name(host);
  std::string service = std::to_string(port);
  if (::getaddrinfo(name.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
    return std::unexpected("could not resolve to any address");
  }
  std::unique_ptr<addrinfo, AddrFree> addresses(found);
  std::string last_error = "could not resolve to any address";
  for (addrinfo* a = addresses.get(); a != nullptr; a = a->ai_next) {
    // Non-blocking from the start, so connect() returns at once and the wait for it can be
    // bounded. SOCK_CLOEXEC keeps the descriptor out of programs the process starts.
    Socket socket(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (socket.fd() < 0) {
      last_error = std::strerror(errno);
      continue;
    }
    if (::connect(socket.fd(), a->ai_addr, a->ai_addrlen) == 0) return socket;
    if (errno != EINPROGRESS) {
      last_error = std::strerror(errno);
      continue;
    }
    // A time-out ends the whole search, not just this address: the deadline is shared, so the next
    // address would have no time left.
    if (!wait_for(socket.fd(), POLLOUT, deadline)) return std::unexpected("timed out");
    // Being writable only says that the attempt is over. SO_ERROR tells how: 0 means connected,
    // while a refused connection leads on to the next address.
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length);
    if (error == 0) return socket;
    last_error = std::strerror(error);
  }
  return std::unexpected(last_error);
}

class TlsStream final : public ByteStream {
 public:
  TlsStream(Socket socket, std::unique_ptr<SSL_CTX, SslCtxFree> ctx, std::unique_ptr<SSL, SslFree> ssl)
      : socket_(std::move(socket)), ctx_(std::move(ctx)), ssl_(std::move(ssl)) {}

  // Runs one SSL call until it completes, waiting on the socket as OpenSSL asks.
  template <class F>
  std::expected<int, std::string> drive(F&& call, Deadline deadline) {
    // Held for reads as well, because TLS may have to send records of its own during a read.
    SigpipeGuard no_sigpipe;
    for (;;) {
      // SSL_get_error also looks at this thread's error queue, so an old entry there could make a
      // mere "want read" look like a failure.
      ERR_clear_error();
      int rc = call();
      if (rc > 0) return rc;
      int error = SSL_get_error(ssl_.get(), rc);
      // The direction follows what OpenSSL asks for, not the kind of call: a read may have to wait
      // until the socket is writable, and a write until it is readable.
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        // The clock is checked in addition to wait_for, which reports a ready socket even with 0
        // ms left. Otherwise a peer trickling in bytes could keep the loop going past the
        // deadline.
        if (std::chrono::steady_clock::now() >= deadline ||
            !wait_for(socket_.fd(), error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline)) {
          return std::unexpected("timed out");
        }
        continue;
      }
      // From here on 0 stands for a connection ended by the peer; each caller decides whether that
      // is an ordinary end or a failure.
      if (error == SSL_ERROR_ZERO_RETURN) return 0;
      if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
        if (errno == 0 || rc == 0) return 0;  // the peer closed without a TLS close
        return std::unexpected(std::string(std::strerror(errno)));
      }
      return std::unexpected(verify_or_openssl_error());
    }
  }

  std::string verify_or_openssl_error() {
    // A rejected certificate shows up in OpenSSL's queue only in general terms, so the verify
    // result adds the cause, as in "certificate verify failed: certificate has expired".
    long verify = SSL_get_verify_result(ssl_.get());
    std::string text = openssl_error_text();
    if (verify != X509_V_OK) text += std::string(": ") + X509_verify_cert_error_string(verify);
    return text;
  }

  std::expected<void, std::string> handshake(Deadline deadline) {
    auto done = drive([&] { return SSL_connect(ssl_.get()); }, deadline);
    if (!done) return std::unexpected(done.error());
    // The end of the connection is an error here, unlike in read_some, which reports it as 0
    // bytes.
    if (*done == 0) return std::unexpected("connection closed during the handshake");
    return {};
  }

  std::expected<std::size_t, std::string> read_some(char* data, std::size_t size, Deadline deadline) override {
    std::size_t n = 0;
    auto done = drive([&] { return SSL_read_ex(ssl_.get(), data, size, &n); }, deadline);
    if (!done) return std::unexpected(done.error());
    return *done == 0 ? 0 : n;
  }

  std::expected<void, std::string> write_all(std::string_view data, Deadline deadline) override {
    while (!data.empty()) {
      std::size_t n = 0;
      // OpenSSL wants an interrupted write repeated with the same data. `data` is advanced only
      // after drive returns, so each retry passes the same pointer and length.
      auto done = drive([&] { return SSL_write_ex(ssl_.get(), data.data(), data.size(), &n); }, deadline);
      if (!done) return std::unexpected(done.error());
      if (*done == 0) return std::unexpected("connection closed");
      data.remove_prefix(n);
    }
    return {};
  }

 private:
  // The order matters: members are destroyed from last to first, so the session is freed before
  // its context, and the descriptor is closed last.
  Socket socket_;
  std::unique_ptr<SSL_CTX, SslCtxFree> ctx_;
  std::unique_ptr<SSL, SslFree> ssl_;
};

bool is_ip_literal(const std::string& host) {
  // Sized for an IPv6 address, which also has room for the 4 bytes of an IPv4 one. Only the
  // success of the parse is used, not the bytes.
  unsigned char buffer[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

std::expected<std::unique_ptr<ByteStream>, ConnectError> connect_tls(std::string_view host, std::uint16_t port,
                                                                     Deadline deadline) {
  auto socket = connect_tcp(host, port, deadline);
  if (!socket) return std::unexpected(ConnectError{ConnectStage::Tcp, socket.error()});

  auto tls_error = [](std::string text) { return std::unexpected(ConnectError{ConnectStage::Tls, std::move(text)}); };
  // A context per connection: the trust store is read afresh, so a changed SSL_CERT_FILE counts.
  std::unique_ptr<SSL_CTX, SslCtxFree> ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) return tls_error(openssl_error_text());
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  // Without this flag a client handshake would go on even when the certificate chain does not
  // verify.
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  if (SSL_CTX_set_default_verify_paths(ctx.get()) != 1) return tls_error(openssl_error_text());
  std::unique_ptr<SSL, SslFree> ssl(SSL_new(ctx.get()));
  if (!ssl) return tls_error(openssl_error_text());

  // A host name is set twice: as SNI, so the server can choose the matching certificate, and with
  // SSL_set1_host, so a valid certificate issued for another host is refused.
  std::string name(host);
  if (is_ip_literal(name)) {
    // An address is checked against the certificate's IP entries and is never sent as SNI.
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), name.c_str()) != 1) {
      return tls_error(openssl_error_text());
    }
  } else if (SSL_set_tlsext_host_name(ssl.get(), name.c_str()) != 1 || SSL_set1_host(ssl.get(), name.c_str()) != 1) {
    return tls_error(openssl_error_text());
  }
  // SSL_set_fd does not take over the closing of the descriptor, which stays with Socket. Moving
  // the Socket below keeps the descriptor's number, so the session still refers to the right one.
  if (SSL_set_fd(ssl.get(), socket->fd()) != 1) return tls_error(openssl_error_text());

  auto stream = std::make_unique<TlsStream>(std::move(*socket), std::move(ctx), std::move(ssl));
  // On failure the stream goes out of scope here, which frees the session and closes the socket.
  if (auto shaken = stream->handshake(deadline); !shaken) return tls_error(shaken.error());
  return stream;
}

}  // namespace mendavor::mailbox
