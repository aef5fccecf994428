// A small blocking HTTP/1.1 client over a raw loopback socket, for the transport tests: it sends
// exactly the bytes a test gives and parses answers strictly, so framing faults show.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/headers.h"

namespace mendavor::testing {

struct RawResponse {
  int status = 0;
  http::Headers headers;
  std::string body;
};

class RawClient {
 public:
  // Connects to 127.0.0.1:port from `from` (another loopback address, such as 127.0.0.2, is
  // another client to the server); every later read waits at most `timeout`.
  explicit RawClient(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                     const char* from = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Reads one answer. `head_request`: the answer to a HEAD has no body whatever its headers say.
  // nullopt when the connection ends or times out before a whole answer arrived.
  std::optional<RawResponse> read_response(bool head_request = false) {
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return std::nullopt;
    }
    std::string head = buffer_.substr(0, end);
    buffer_.erase(0, end + 4);

    RawResponse response;
    std::size_t line_end = head.find("\r\n");
    std::string status_line = head.substr(0, line_end);
    if (status_line.size() < 12 || !status_line.starts_with("HTTP/1.")) return std::nullopt;
    response.status = std::stoi(status_line.substr(9, 3));
    std::size_t at = line_end == std::string::npos ? head.size() : line_end + 2;
    while (at < head.size()) {
      std::size_t next = head.find("\r\n", at);
      std::string line = head.substr(at, next == std::string::npos ? std::string::npos : next - at);
      std::size_t colon = line.find(':');
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      response.headers.add(line.substr(0, colon), value);
      at = next == std::string::npos ? head.size() : next + 2;
    }

    bool no_body = head_request || response.status < 200 || response.status == 204 || response.status == 304;
    if (no_body) return response;
    if (auto length = response.headers.get("content-length")) {
      std::size_t size = std::stoul(std::string(*length));
      while (buffer_.size() < size) {
        if (!fill()) return std::nullopt;
      }
      response.body = buffer_.substr(0, size);
      buffer_.erase(0, size);
    } else if (auto coding = response.headers.get("transfer-encoding"); coding && http::iequals(*coding, "chunked")) {
      for (;;) {
        std::size_t line;
        while ((line = buffer_.find("\r\n")) == std::string::npos) {
          if (!fill()) return std::nullopt;
        }
        std::size_t size = std::stoul(buffer_.substr(0, line), nullptr, 16);
        while (buffer_.size() < line + 2 + size + 2) {
          if (!fill()) return std::nullopt;
        }
        response.body.append(buffer_, line + 2, size);
        buffer_.erase(0, line + 2 + size + 2);  // the last chunk has no trailers here
        if (size == 0) break;
      }
    } else {
      while (fill()) {
      }
      response.body = std::move(buffer_);
      buffer_.clear();
    }
    return response;
  }

  // True when the server ends the connection (orderly close or reset) before the read
  // time-out, with no further bytes (any bytes received are kept in `unread`).
  // Reads until the server ends the connection or the read time-out passes; true when it ended
  // (orderly or by reset). Every byte received so far is in `received` either way.
  bool read_until_closed(std::string& received) {
    for (;;) {
      char chunk[16384];
      ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got > 0) {
        buffer_.append(chunk, static_cast<std::size_t>(got));
        continue;
      }
      received = buffer_;
      return got == 0 || errno == ECONNRESET;
    }
  }

  // Reads at least `count` bytes more (or until the time-out or the end); all bytes so far.
  std::string read_some(std::size_t count) {
    std::size_t wanted = buffer_.size() + count;
    while (buffer_.size() < wanted && fill()) {
    }
    return buffer_;
  }

  bool closed_by_peer(std::string* unread = nullptr) {
    std::string received;
    const bool closed = read_until_closed(received);
    if (unread) *unread = received;
    return closed && received.empty();
  }

 private:
  bool fill() {
    char chunk[16384];
    ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

}  // namespace mendavor::testing
