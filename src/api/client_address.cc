// Trusted proxies and the client address.
#include "api/client_address.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>
#include <optional>

#include "api/request_headers.h"

namespace mendavor::api {
namespace {

using Bytes = std::array<std::uint8_t, 16>;

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The address in the 16-byte form (IPv4 as ::ffff:a.b.c.d); nullopt when it is no address.
std::optional<Bytes> parse_address(std::string_view text) {
  std::string s(text);
  Bytes bytes{};
  in_addr v4{};
  if (inet_pton(AF_INET, s.c_str(), &v4) == 1) {
    bytes[10] = 0xFF;
    bytes[11] = 0xFF;
    std::memcpy(bytes.data() + 12, &v4, 4);
    return bytes;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
    std::memcpy(bytes.data(), &v6, 16);
    return bytes;
  }
  return std::nullopt;
}

bool is_v4_mapped(const Bytes& bytes) {
  for (int i = 0; i < 10; ++i) {
    if (bytes[i] != 0) return false;
  }
  return bytes[10] == 0xFF && bytes[11] == 0xFF;
}

}  // namespace

Result<TrustedProxies> TrustedProxies::parse(std::string_view text) {
  TrustedProxies proxies;
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    std::string_view entry = trim_blanks(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (entry.empty()) continue;

    auto refuse = [&] {
      return fail(DomainError::validation("not an IP address or CIDR range: `" + std::string(entry) + "`"));
    };
    std::string_view address = entry;
    std::optional<unsigned> bits;
    if (std::size_t slash = entry.find('/'); slash != std::string_view::npos) {
      address = entry.substr(0, slash);
      std::string_view digits = entry.substr(slash + 1);
      unsigned value = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return refuse();
      bits = value;
    }
    auto bytes = parse_address(address);
    if (!bytes) return refuse();
    const bool v4 = address.find(':') == std::string_view::npos;
    Range range{*bytes, 128};
    if (bits) {
      if (*bits > (v4 ? 32u : 128u)) return refuse();
      range.prefix_bits = v4 ? 96 + *bits : *bits;
    }
    proxies.ranges_.push_back(range);
  }
  return proxies;
}

bool TrustedProxies::contains(std::string_view address) const {
  if (ranges_.empty()) return false;
  auto bytes = parse_address(address);
  if (!bytes) return false;
  for (const Range& range : ranges_) {
    unsigned full = range.prefix_bits / 8;
    unsigned rest = range.prefix_bits % 8;
    if (std::memcmp(bytes->data(), range.bytes.data(), full) != 0) continue;
    if (rest != 0) {
      auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
      if (((*bytes)[full] & mask) != (range.bytes[full] & mask)) continue;
    }
    return true;
  }
  return false;
}

std::string client_address(const http::Request& request, const TrustedProxies& proxies) {
  if (!proxies.contains(request.peer_address)) return request.peer_address;
  auto normalised = [](std::string_view text) -> std::optional<std::string> {
    auto bytes = parse_address(text);
    if (!bytes) return std::nullopt;
    char out[INET6_ADDRSTRLEN] = {};
    if (is_v4_mapped(*bytes)) {
      inet_ntop(AF_INET, bytes->data() + 12, out, sizeof out);
    } else {
      inet_ntop(AF_INET6, bytes->data(), out, sizeof out);
    }
    return std::string(out);
  };
  if (auto forwarded = readable_header(request, "x-forwarded-for")) {
    std::string_view rest = *forwarded;
    while (!rest.empty()) {
      std::size_t comma = rest.rfind(',');
      std::string_view entry = trim_blanks(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(0, comma);
      if (entry.empty()) continue;
      auto address = normalised(entry);
      if (!address) break;  // not an address: nothing further left can be trusted
      if (!proxies.contains(*address)) return *address;
    }
  }
  if (auto real_ip = readable_header(request, "x-real-ip")) {
    if (auto address = normalised(trim_blanks(*real_ip))) return *address;
  }
  return request.peer_address;
}

}  // namespace mendavor::api
