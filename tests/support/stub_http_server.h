// A stub HTTP/1.1 peer on 127.0.0.1 (a free port chosen by the system) for tests of outbound
// calls: it records every request it is sent (with its body, by its content-length) and answers
// each with the one reply it is given, or with what a handler makes of the request, or stays
// silent until it is stopped. One thread; one connection at a time, closed after its answer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace mendavor::testing {

struct StubReply {
  int status = 200;
  std::string reason = "Stub Says";  // deliberately not the standard phrase
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool content_length = true;  // false: the body runs until the connection closes
  bool silent = false;         // read the request, never answer
};

struct StubRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
      if (n == name) return v;
    }
    return std::nullopt;
  }
};

class StubHttpServer {
 public:
  using Handler = std::function<StubReply(const StubRequest&)>;

  explicit StubHttpServer(StubReply reply = {}) : StubHttpServer(Handler{}, std::move(reply)) {}
  // Answers every request with what `handler` makes of it (called on the serving thread).
  explicit StubHttpServer(Handler handler) : StubHttpServer(std::move(handler), StubReply{}) {}
  StubHttpServer(Handler handler, StubReply reply) : handler_(std::move(handler)), reply_(std::move(reply)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (::pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
    thread_ = std::thread([this] { serve(); });
  }
  ~StubHttpServer() {
    if (stop_[1] >= 0) (void)!::write(stop_[1], "x", 1);
    thread_.join();
    for (int fd : held_) ::close(fd);
    for (int fd : {listener_, stop_[0], stop_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  StubHttpServer(const StubHttpServer&) = delete;
  StubHttpServer& operator=(const StubHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  std::vector<StubRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Waits for `fd` to become readable, or for the stop signal (false).
  bool wait_readable(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    while (true) {
      if (::poll(fds, 2, -1) < 0) return false;
      if (fds[1].revents != 0) return false;
      if (fds[0].revents != 0) return true;
    }
  }

  void serve() {
    while (wait_readable(listener_)) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      auto request = read_request(fd);
      const StubReply reply = handler_ && request ? handler_(*request) : reply_;
      if (request) {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(*request));
      }
      if (reply.silent) {
        held_.push_back(fd);  // closed when the stub stops
        continue;
      }
      send_reply(fd, reply);
      ::close(fd);
    }
  }

  std::optional<StubRequest> read_request(int fd) {
    std::string data;
    std::size_t head_end = std::string::npos;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      if (!wait_readable(fd)) return std::nullopt;
      char buffer[4096];
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return std::nullopt;
      data.append(buffer, static_cast<std::size_t>(n));
    }
    StubRequest request;
    std::string_view head(data.data(), head_end);
    std::size_t line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    std::size_t first = line.find(' ');
    std::size_t second = line.find(' ', first + 1);
    request.method = std::string(line.substr(0, first));
    request.target = std::string(line.substr(first + 1, second - first - 1));
    std::size_t content_length = 0;
    while (line_end != std::string_view::npos) {
      head.remove_prefix(line_end + 2);
      line_end = head.find("\r\n");
      std::string_view header = head.substr(0, line_end);
      std::size_t colon = header.find(':');
      if (colon == std::string_view::npos) continue;
      std::string name(header.substr(0, colon));
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      std::string_view value = header.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      if (name == "content-length") content_length = std::strtoul(std::string(value).c_str(), nullptr, 10);
      request.headers.emplace_back(std::move(name), std::string(value));
    }
    while (data.size() < head_end + 4 + content_length) {
      if (!wait_readable(fd)) return std::nullopt;
      char buffer[4096];
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return std::nullopt;
      data.append(buffer, static_cast<std::size_t>(n));
    }
    request.body = data.substr(head_end + 4, content_length);
    return request;
  }

  static void send_reply(int fd, const StubReply& reply) {
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\nConnection: close\r\n";
    if (reply.content_length) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    out += "\r\n" + reply.body;
    for (std::size_t sent = 0; sent < out.size();) {
      ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  const Handler handler_;
  const StubReply reply_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::vector<int> held_;  // silent connections; only the serving thread touches it until join
  mutable std::mutex mutex_;
  std::vector<StubRequest> requests_;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace mendavor::testing
