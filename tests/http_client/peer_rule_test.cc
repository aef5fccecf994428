// Requests to addresses that users type (PeerRule::PublicOnly): never to this machine, the local
// network, link-local or multicast addresses, whatever form the address or the name takes, and
// refused before any connection is made.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "http_client/http_client.h"
#include "http_client/peer_address.h"

namespace mendavor::http_client {
namespace {

// A listening socket on a loopback address that nobody accepts from: a connection attempt shows
// as a pending connection. Port 0 when the address family is not available here.
class QuietListener {
 public:
  explicit QuietListener(int family) {
    fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
      v4->sin_family = AF_INET;
      v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof *v4;
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
      v6->sin6_family = AF_INET6;
      v6->sin6_addr = in6addr_loopback;
      length = sizeof *v6;
    }
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                    : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  }
  ~QuietListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  QuietListener(const QuietListener&) = delete;
  QuietListener& operator=(const QuietListener&) = delete;

  std::uint16_t port() const { return port_; }
  bool was_connected() const {
    pollfd watched{fd_, POLLIN, 0};
    return port_ != 0 && ::poll(&watched, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

const std::string kLeadsInside = " leads to a loopback, private, link-local or multicast address";

TEST(PeerRuleTest, AddressesInsideAreRefusedBeforeAnyConnection) {
  QuietListener v4(AF_INET);
  QuietListener v6(AF_INET6);
  ASSERT_NE(v4.port(), 0);
  const std::uint16_t p4 = v4.port();
  const std::uint16_t p6 = v6.port() != 0 ? v6.port() : 9;
  struct Case {
    std::string url;
    std::string host;  // as the refusal names it
  };
  const Case cases[] = {
      {fmt::format("https://127.0.0.1:{}/wp-json", p4), "127.0.0.1"},
      {fmt::format("https://127.8.9.10:{}/", p4), "127.8.9.10"},
      {fmt::format("https://localhost:{}/", p4), "localhost"},  // a name: judged by what it resolves to
      {fmt::format("https://[::ffff:127.0.0.1]:{}/", p4), "[::ffff:127.0.0.1]"},
      {fmt::format("https://0.0.0.0:{}/", p4), "0.0.0.0"},
      {fmt::format("https://2130706433:{}/", p4), "127.0.0.1"},  // 127.0.0.1 as one number
      {fmt::format("https://[::1]:{}/", p6), "[::1]"},
      {fmt::format("https://[::]:{}/", p6), "[::]"},
      {"https://10.20.30.40/", "10.20.30.40"},
      {"https://172.16.0.1/", "172.16.0.1"},
      {"https://192.168.1.1/admin", "192.168.1.1"},
      {"https://169.254.169.254/latest/meta-data/", "169.254.169.254"},
      {"https://100.64.0.1/", "100.64.0.1"},
      {"https://224.0.0.1/", "224.0.0.1"},
      {"https://255.255.255.255/", "255.255.255.255"},
      {"https://[fe80::1]/", "[fe80::1]"},
      {"https://[fd00::1]/", "[fd00::1]"},
      {"https://[ff02::1]/", "[ff02::1]"},
      {"https://[::ffff:a9fe:a9fe]/", "[::ffff:a9fe:a9fe]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto answer =
        send_request({.url = c.url, .headers = {{"Authorization", "Bearer geheim"}}, .peers = PeerRule::PublicOnly},
                     {.time_limit = std::chrono::seconds(3)});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), std::string(kAddressRefused) + c.host + kLeadsInside);
    EXPECT_TRUE(is_address_refusal(answer.error()));
  }
  EXPECT_FALSE(v4.was_connected());
  EXPECT_FALSE(v6.was_connected());
}

TEST(PeerRuleTest, PlainHttpIsRefusedEvenToALoopbackStub) {
  QuietListener v4(AF_INET);
  for (std::string url : {fmt::format("http://127.0.0.1:{}/", v4.port()), std::string("http://shop.example/"),
                          std::string("ftp://shop.example/"), std::string("not a url")}) {
    auto answer = send_request({.url = url, .peers = PeerRule::PublicOnly});
    ASSERT_FALSE(answer) << url;
    EXPECT_EQ(answer.error(), "address refused: only https may be used") << url;
  }
  EXPECT_FALSE(v4.was_connected());
  // The same stub address from the installation's own configuration stays reachable.
  EXPECT_FALSE(is_address_refusal(send_request({.url = fmt::format("http://127.0.0.1:{}/", v4.port())},
                                               {.time_limit = std::chrono::milliseconds(200)})
                                      .error()));
  EXPECT_TRUE(v4.was_connected());
}

TEST(PeerRuleTest, OnlyPublicAddressesPass) {
  const std::pair<std::string_view, bool> cases[] = {
      {"8.8.8.8", true},
      {"93.184.216.34", true},
      {"100.63.255.255", true},
      {"100.128.0.0", true},
      {"172.32.0.1", true},
      {"192.169.0.1", true},
      {"2606:4700:4700::1111", true},
      {"[2a00:1450::1]", true},
      {"2002:808:808::1", true},  // 6to4 of a public address
      {"64:ff9b::808:808", true},
      {"0.1.2.3", false},
      {"10.255.255.255", false},
      {"100.127.255.255", false},
      {"127.0.0.1", false},
      {"169.254.0.1", false},
      {"172.31.255.255", false},
      {"192.0.0.8", false},
      {"192.0.2.1", false},
      {"192.168.0.1", false},
      {"198.18.0.1", false},
      {"203.0.113.5", false},
      {"239.255.255.250", false},
      {"240.0.0.1", false},
      {"::", false},
      {"::1", false},
      {"::127.0.0.1", false},
      {"::ffff:10.0.0.1", false},
      {"::ffff:8.8.8.8", true},
      {"64:ff9b::7f00:1", false},
      {"2002:7f00:1::", false},  // 6to4 of loopback
      {"2002:c0a8:101::1", false},
      {"fc00::1", false},
      {"fdff:ffff::1", false},
      {"fe80::1", false},
      {"febf::1", false},
      {"fec0::1", false},
      {"ff02::1", false},
      {"100::1", false},
      {"2001:db8::1", false},
      {"localhost", false},
      {"shop.example", false},
      {"", false},
  };
  for (const auto& [address, is_public] : cases) EXPECT_EQ(is_public_address(address), is_public) << address;
}

}  // namespace
}  // namespace mendavor::http_client
