// What serving needs from the environment at start: the static and documentation folders,
// the port and the listen address, and the lines written before the listener is bound.
//
// The variables (each may come from config.env, which start-up loads first):
//   STATIC_DIR     taken unchanged when set; else `static` beside the executable when that
//                  folder exists; else "static" (below the working directory)
//   DOCS_DIR       the same with `docs`
//   PORT           decimal 0..65535 with an optional leading "+"; anything else gives 8080
//   MENDAVOR_BIND  an IPv4 or IPv6 address (no host name, port, brackets or spaces);
//                  default "127.0.0.1"; anything else is fatal
//   MENDAVOR_MAX_CONNECTIONS_PER_ADDRESS
//                  the connections one client address may hold (ServerOptions), 1 up to the
//                  connection cap; default 256; anything else is fatal
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "core/result.h"

namespace mendavor::http {

// Reads one environment variable: its value, or nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment (getenv).
EnvLookup process_environment();

// The folder of the running executable, or nullopt when it cannot be determined.
std::optional<std::filesystem::path> executable_dir();

std::filesystem::path resolve_static_dir(const EnvLookup& env, const std::optional<std::filesystem::path>& exe_dir);
std::filesystem::path resolve_docs_dir(const EnvLookup& env, const std::optional<std::filesystem::path>& exe_dir);

// PORT by the rule above.
std::uint16_t resolve_port(const EnvLookup& env);

struct ListenAddress {
  std::string ip;  // canonical text form ("127.0.0.1", "::1"); what the server binds
  std::uint16_t port = 8080;
  bool loopback = false;  // IPv4 127.x.x.x or IPv6 ::1

  // "127.0.0.1:8080", "[::1]:8080": the form of the listening lines.
  std::string socket_address() const;
};

inline constexpr std::string_view kBindAddressInvalid =
    "MENDAVOR_BIND must be a valid IP address (e.g. 127.0.0.1 or 0.0.0.0)";

// The address and port to listen on, from MENDAVOR_BIND and PORT.
// Failure: DomainError::internal with text() kBindAddressInvalid and the one cause
// "invalid IP address syntax"; start-up ends with "<text>: <cause>".
Result<ListenAddress> resolve_listen_address(const EnvLookup& env);

inline constexpr std::string_view kConnectionsPerAddressInvalid =
    "MENDAVOR_MAX_CONNECTIONS_PER_ADDRESS must be a whole number from 1 to the connection limit";

// MENDAVOR_MAX_CONNECTIONS_PER_ADDRESS by the rule above, for a server of `max_connections`.
// Failure: DomainError::internal with text() kConnectionsPerAddressInvalid and the value as its
// one cause.
Result<std::size_t> resolve_connections_per_address(const EnvLookup& env, std::size_t max_connections);

struct ListeningLine {
  log::Level level;
  std::string text;
};

// The lines written once the port is bound: for a loopback address INFO "Server listening on
// http://..." and INFO "API at http://.../api/v1, reference at http://.../docs-raw/"; for any other address one WARN
// line that the server is exposed to the network.
std::vector<ListeningLine> listening_lines(const ListenAddress& address);

// Writes listening_lines with the target "mendavor".
void log_listening(const ListenAddress& address);

}  // namespace mendavor::http
