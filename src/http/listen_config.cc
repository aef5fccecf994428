// Folders, port, listen address and the listening lines.
#include "http/listen_config.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>

#include "core/numbers.h"

namespace mendavor::http {

namespace fs = std::filesystem;

namespace {

// Turns environment variables into the folders, port, listen address and per-address connection
// cap that serving starts with. Each resolver reads through the EnvLookup it is given, so another
// lookup can stand in for process_environment(). A bad port falls back to the default, while a bad
// address or cap comes back as a failure. The resolved ListenAddress then decides, through its
// loopback flag, which lines log_listening writes.
constexpr std::uint16_t kDefaultPort = 8080;
constexpr std::string_view kDefaultBind = "127.0.0.1";
constexpr std::size_t kDefaultConnectionsPerAddress = 256;

fs::path resolve_folder(const EnvLookup& env, std::string_view variable, std::string_view name,
                        const std::optional<fs::path>& exe_dir) {
  // A set variable wins even when it is empty or names no existing folder; nothing is checked
  // here.
  if (auto value = env(variable)) return fs::path(*value);
  if (exe_dir) {
    std::error_code ec;
    fs::path beside = *exe_dir / name;
    // With the error_code form, a path that cannot be examined counts as no folder instead of
    // throwing.
    if (fs::is_directory(beside, ec)) return beside;
  }
  return fs::path(name);
}

}  // namespace

EnvLookup process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // A string_view need not end in a null byte, which getenv requires, hence the temporary
    // string.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::optional<fs::path> executable_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path();
}

fs::path resolve_static_dir(const EnvLookup& env, const std::optional<fs::path>& exe_dir) {
  return resolve_folder(env, "STATIC_DIR", "static", exe_dir);
}

fs::path resolve_docs_dir(const EnvLookup& env, const std::optional<fs::path>& exe_dir) {
  return resolve_folder(env, "DOCS_DIR", "docs", exe_dir);
}

std::uint16_t resolve_port(const EnvLookup& env) {
  std::optional<std::string> value = env("PORT");
  if (!value) return kDefaultPort;
  return static_cast<std::uint16_t>(parse_unsigned(*value, 65535).value_or(kDefaultPort));
}

Result<std::size_t> resolve_connections_per_address(const EnvLookup& env, std::size_t max_connections) {
  std::optional<std::string> value = env("MENDAVOR_MAX_CONNECTIONS_PER_ADDRESS");
  // The default is capped too: a server of 100 connections gets 100, not 256.
  if (!value) return std::min(kDefaultConnectionsPerAddress, max_connections);
  auto count = parse_unsigned(*value, max_connections);
  if (!count || *count == 0) {
    return fail(DomainError::internal(std::string(kConnectionsPerAddressInvalid), {fmt::format("`{}`", *value)}));
  }
  return static_cast<std::size_t>(*count);
}

std::string ListenAddress::socket_address() const {
  if (ip.find(':') != std::string::npos) return fmt::format("[{}]:{}", ip, port);
  return fmt::format("{}:{}", ip, port);
}

Result<ListenAddress> resolve_listen_address(const EnvLookup& env) {
  // Only an unset variable gives the default; an empty one goes on to inet_pton and fails.
  std::string text = env("MENDAVOR_BIND").value_or(std::string(kDefaultBind));
  ListenAddress address;
  address.port = resolve_port(env);

  // inet_pton takes exactly the textual forms: dotted quad without leading zeros, or an IPv6
  // address without zone or brackets.
  char canonical[INET6_ADDRSTRLEN] = {};
  in_addr v4{};
  in6_addr v6{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    ::inet_ntop(AF_INET, &v4, canonical, sizeof canonical);
    // s_addr is in network byte order, so its first byte in memory is the first octet on any host.
    address.loopback = (reinterpret_cast<const unsigned char*>(&v4.s_addr)[0] == 127);
  } else if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    ::inet_ntop(AF_INET6, &v6, canonical, sizeof canonical);
    address.loopback = IN6_IS_ADDR_LOOPBACK(&v6);
  } else {
    return fail(DomainError::internal(std::string(kBindAddressInvalid), {"invalid IP address syntax"}));
  }
  // The rewritten text, not the input: 0:0:0:0:0:0:0:1 becomes ::1.
  address.ip = canonical;
  return address;
}

std::vector<ListeningLine> listening_lines(const ListenAddress& address) {
  std::string socket = address.socket_address();
  if (address.loopback) {
    return {{log::Level::info, fmt::format("Server listening on http://{}", socket)},
            {log::Level::info, fmt::format("API at http://{0}/api/v1, reference at http://{0}/docs-raw/", socket)}};
  }
  return {
      {log::Level::warn,
       fmt::format("Server bound on {} (not loopback) — exposed to network. Use a reverse proxy with TLS for remote "
                   "access. Set MENDAVOR_BIND=127.0.0.1 to restrict to localhost-only.",
                   socket)}};
}

void log_listening(const ListenAddress& address) {
  // The text goes in as an argument, so braces in it are not read as a format.
  for (const ListeningLine& line : listening_lines(address)) log::at(line.level, log::kDefaultTarget, "{}", line.text);
}

}  // namespace mendavor::http
