// A loopback port that was free a moment ago, for tests that start a real server on it.
//
// Tests run side by side, and a port merely closed again could be handed to another test's
// bind(0) before this test's server takes it; that test's server then answers here. So one
// connection is made through the port and its accepted end closed first: the port stays in
// TIME_WAIT for a minute, which keeps the kernel from handing it out again, while a server that
// binds with SO_REUSEADDR (ours, the OCR service, Dovecot) can still take it at once.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace mendavor::testing {

inline std::uint16_t free_port() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // After the bind, so that the draw itself passes over ports other tests hold in TIME_WAIT; the
  // accepted end inherits it, so that its own TIME_WAIT lets the server's reusing bind through.
  int reuse = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  ::listen(listener, 1);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  int client = ::socket(AF_INET, SOCK_STREAM, 0);
  if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    int accepted = ::accept(listener, nullptr, nullptr);
    if (accepted >= 0) ::close(accepted);  // the port's own end closes first: it keeps the TIME_WAIT
  }
  ::close(client);
  ::close(listener);
  return ntohs(address.sin_port);
}

}  // namespace mendavor::testing
