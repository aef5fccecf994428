// A TLS client connection over TCP, the only transport of the mailbox: TLS from the first byte,
// the server certificate checked against OpenSSL's default trust store (SSL_CERT_FILE and
// SSL_CERT_DIR are honoured) and against the host name (or IP address), and the name sent as
// SNI. Neither check can be switched off.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "mailbox/imap_wire.h"

namespace mendavor::mailbox {

enum class ConnectStage { Tcp, Tls };

struct ConnectError {
  ConnectStage stage;
  std::string text;  // "could not resolve to any address", "Connection refused", "timed out", ...
};

// Resolves `host`, tries its addresses in order until one connects, then runs the handshake; all
// of it within `deadline`. The stream is used by one thread at a time.
std::expected<std::unique_ptr<ByteStream>, ConnectError> connect_tls(std::string_view host, std::uint16_t port,
                                                                     Deadline deadline);

}  // namespace mendavor::mailbox
