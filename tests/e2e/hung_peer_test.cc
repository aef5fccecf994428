// A hung outside service on the real binary: an OCR service on loopback that takes every
// connection and never answers. One session's receipt extracts wait on it in the caller's slots,
// which are fewer than the caller's handler threads: the extract after them is refused at once
// (429, "error.upload.busy", Retry-After) instead of queued, and a ledger read of the same session
// is answered while they still wait. Everything here is told by order, never by time.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <memory>
#include <vector>

#include <fmt/format.h>

#include "e2e/e2e_session.h"
#include "e2e/server_process.h"
#include "storage/pool.h"
#include "support/temp_dir.h"

namespace mendavor::testing {
namespace {

constexpr std::string_view kSession = "e2e-hung-peer-session-0123456789";
// More than any caller's lane has threads: the loop below ends at its first refusal long before.
constexpr int kMostExtracts = 16;

// A listening socket on 127.0.0.1 that accepts what the test lets it and never writes a byte.
class SilentPeer {
 public:
  SilentPeer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(fd_, 64) == 0 &&
          ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    port_ = ntohs(address.sin_port);
  }
  ~SilentPeer() {
    for (int connection : accepted_) ::close(connection);
    if (fd_ >= 0) ::close(fd_);
  }
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;

  bool ok() const { return ok_; }
  int fd() const { return fd_; }
  std::uint16_t port() const { return port_; }
  void accept_one() {
    if (int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); connection >= 0)
      accepted_.push_back(connection);
  }
  std::size_t accepted() const { return accepted_.size(); }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::uint16_t port_ = 0;
  std::vector<int> accepted_;
};

// What came first after a request was sent: the peer was called, or its client was answered.
enum class First { peer_called, answered, neither };

First first_of(const SilentPeer& peer, int client_fd) {
  pollfd fds[] = {{peer.fd(), POLLIN, 0}, {client_fd, POLLIN, 0}};
  // Only a guard against a hang of the code under test; the order decides, not the time.
  if (::poll(fds, 2, 60'000) <= 0) return First::neither;
  if (fds[1].revents != 0) return First::answered;
  return First::peer_called;
}

bool nothing_received(int client_fd) {
  char byte;
  return ::recv(client_fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

class HungPeerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer_.ok());
    port_ = free_port();
    database_ = (dir_ / "books.db").string();
    server_.emplace(dir_.path(), std::map<std::string, std::string>{{"DATABASE_URL", "sqlite:" + database_},
                                                                    {"PORT", std::to_string(port_)}});
    ASSERT_TRUE(server_->wait_until_listening(port_)) << server_->stderr_text();
    add_bookkeeper_session(database_, kSession);
    auto storage = ledger::open_books("sqlite:" + database_);
    ASSERT_TRUE(storage);
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"ocr_enabled", "true"},
                                     {"ocr_engine", "pirvo"},
                                     {"pirvo_service_url", fmt::format("http://127.0.0.1:{}", peer_.port())}}) {
      ASSERT_TRUE(storage->pool().execute(
          "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', ?1, ?2)", {key, value}));
    }
  }

  std::string head(std::string_view method, std::string_view target) const {
    return fmt::format("{} {} HTTP/1.1\r\nHost: localhost\r\nx-session-id: {}\r\n", method, target, kSession);
  }

  std::unique_ptr<RawClient> start_extract() {
    const std::string body =
        "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"bon.png\"\r\n"
        "Content-Type: image/png\r\n\r\nnot really an image\r\n--B--\r\n";
    auto client = std::make_unique<RawClient>(port_, std::chrono::seconds(60));
    client->send(
        head("POST", "/api/v1/ocr/extract?company_id=default") +
        fmt::format("Content-Type: multipart/form-data; boundary=B\r\nContent-Length: {}\r\n\r\n", body.size()) + body);
    return client;
  }

  TempDir dir_;
  std::uint16_t port_ = 0;
  std::string database_;
  std::optional<ServerProcess> server_;
  // Goes first: its closed connections end the waits, so the server then stops at once.
  SilentPeer peer_;
};

TEST_F(HungPeerEndToEnd, ACallersExtractsWaitInItsSlotsWhileItsOtherRequestsAreAnswered) {
  std::vector<std::unique_ptr<RawClient>> waiting;
  std::optional<RawResponse> refused;
  for (int i = 0; i < kMostExtracts && !refused; ++i) {
    auto client = start_extract();
    switch (first_of(peer_, client->fd())) {
      case First::peer_called:
        peer_.accept_one();
        waiting.push_back(std::move(client));
        break;
      case First::answered:
        refused = client->read_response();
        ASSERT_TRUE(refused);
        break;
      case First::neither: FAIL() << "extract " << i << " neither reached the OCR service nor was answered";
    }
  }
  ASSERT_TRUE(refused) << "every extract was let through to the hung service";
  EXPECT_EQ(refused->status, 429) << refused->body;
  EXPECT_NE(refused->body.find("\"error.upload.busy\""), std::string::npos) << refused->body;
  EXPECT_EQ(refused->headers.get("retry-after"), "1");
  // At least one wait, and fewer than the most threads one caller runs on.
  EXPECT_GE(waiting.size(), 1u);
  EXPECT_LT(waiting.size(), 4u);
  EXPECT_EQ(peer_.accepted(), waiting.size());

  RawClient ledger(port_, std::chrono::seconds(60));
  ledger.send(head("GET", "/api/v1/ledger?company_id=default") + "\r\n");
  auto read = ledger.read_response();
  ASSERT_TRUE(read) << "the session's ledger read waited behind its extracts";
  EXPECT_EQ(read->status, 200) << read->body;
  for (const auto& client : waiting) EXPECT_TRUE(nothing_received(client->fd()));  // still waiting on the peer
}

}  // namespace
}  // namespace mendavor::testing
