// libFuzzer target for the HTTP/2 side of the transport: each input is sent after a valid
// connection preface on a fresh loopback connection to one in-process server, followed by the
// end of the client's writes; the server must answer or close, never crash, hang or leak.
//
// The server has short time-outs and a handler with a small, a streamed and a large answer, so
// requests that get through the framing reach the stream, body and flow-control code.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "http/server.h"

namespace {

using namespace mendavor;

constexpr std::string_view kPreface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

class Pieces final : public http::BodyStream {
 public:
  explicit Pieces(std::size_t total) : total_(total) {}
  std::optional<std::uint64_t> size() const override { return std::nullopt; }
  Result<std::string_view> next() override {
    std::size_t n = std::min(piece_.size(), total_ - sent_);
    sent_ += n;
    return std::string_view(piece_.data(), n);
  }

 private:
  std::string piece_ = std::string(8192, 'p');
  std::size_t total_;
  std::size_t sent_ = 0;
};

http::Response handle(http::Request& request) {
  http::Response response;
  if (request.path == "/stream") {
    response.stream = std::make_unique<Pieces>(100000);
    return response;
  }
  if (request.path == "/big") return http::Response::text(200, std::string(200000, 'b'));
  response = http::Response::text(200, request.method + " " + request.target + " " + request.body);
  response.headers.add("X-Echo", std::string(request.header("x-echo").value_or("")));
  return response;
}

http::BodyLimit limit(const http::Request& head) {
  if (head.path == "/small") return {64, http::BodyLimit::Exceeded::reject};
  if (head.path == "/deliver") return {64, http::BodyLimit::Exceeded::deliver};
  return {4096, http::BodyLimit::Exceeded::reject};
}

http::Server& server() {
  static std::unique_ptr<http::Server> instance = [] {
    http::ServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    options.handler_threads = 2;
    options.idle_timeout = std::chrono::milliseconds(500);
    options.read_timeout = std::chrono::milliseconds(500);
    options.write_timeout = std::chrono::milliseconds(500);
    options.header_limit = 2048;
    options.body_limit = limit;
    auto started = http::Server::start(options, handle);
    if (!started) std::abort();
    return std::move(*started);
  }();
  return *instance;
}

// A connection to the server. Thousands of connections a second wear out loopback ports for a
// moment now and then: such a refusal is the test rig's, so it is retried, not reported.
int connect_to(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) std::abort();
    timeval tv{};
    tv.tv_sec = 10;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    const int error = errno;
    ::close(fd);
    if (attempt == 999) {
      std::fprintf(stderr, "connect failed: %s\n", std::strerror(error));
      std::abort();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = connect_to(server().port());

  std::string bytes(kPreface);
  bytes.append(reinterpret_cast<const char*>(data), size);
  std::string_view rest = bytes;
  while (!rest.empty()) {
    ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent <= 0) break;  // the server gave up on the input: allowed
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  ::shutdown(fd, SHUT_WR);
  // The server must end the connection: at the end of our bytes, or earlier on bad input.
  char chunk[16384];
  for (;;) {
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got > 0) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      std::fprintf(stderr, "the server neither answered nor closed within 10 s\n");
      std::abort();
    }
    break;
  }
  ::close(fd);
  return 0;
}
