// The address ranges a request to a typed address may not reach.
#include "http_client/peer_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace mendavor::http_client {
namespace {

// Decides whether an address belongs to the public internet by comparing its leading bits with
// excluded ranges. Both entry points, one for a socket address and one for text, reduce their
// input to an IPv4 number in host byte order or to sixteen IPv6 bytes. The IPv6 check hands
// several forms that embed an IPv4 address back to the IPv4 check, so one table governs both.
// Input of neither family is answered as not public.
struct Ipv4Range {
  std::uint32_t first;
  int prefix;
};

constexpr std::uint32_t ipv4(unsigned a, unsigned b, unsigned c, unsigned d) {
  return a << 24 | b << 16 | c << 8 | d;
}

// Each first address must have zero bits beyond its prefix, or the masked comparison can never
// match. The array size must equal the number of entries: a zero-filled spare would have prefix 0
// and shift by 32, which is undefined.
constexpr std::array<Ipv4Range, 15> kInsideIpv4 = {{
    {ipv4(0, 0, 0, 0), 8},        // "this network", 0.0.0.0 reaches this machine
    {ipv4(10, 0, 0, 0), 8},       // private
    {ipv4(100, 64, 0, 0), 10},    // carrier-grade NAT: the provider's own network
    {ipv4(127, 0, 0, 0), 8},      // loopback
    {ipv4(169, 254, 0, 0), 16},   // link-local, cloud metadata services
    {ipv4(172, 16, 0, 0), 12},    // private
    {ipv4(192, 0, 0, 0), 24},     // protocol assignments
    {ipv4(192, 0, 2, 0), 24},     // documentation
    {ipv4(192, 88, 99, 0), 24},   // 6to4 relay anycast
    {ipv4(192, 168, 0, 0), 16},   // private
    {ipv4(198, 18, 0, 0), 15},    // benchmarking
    {ipv4(198, 51, 100, 0), 24},  // documentation
    {ipv4(203, 0, 113, 0), 24},   // documentation
    {ipv4(224, 0, 0, 0), 4},      // multicast
    {ipv4(240, 0, 0, 0), 4},      // reserved, broadcast
}};

bool is_public_ipv4(std::uint32_t address) {
  for (const Ipv4Range& range : kInsideIpv4) {
    const std::uint32_t mask = ~std::uint32_t{0} << (32 - range.prefix);
    if ((address & mask) == range.first) return false;
  }
  return true;
}

std::uint32_t ipv4_at(const std::uint8_t* bytes) {
  // The bytes are widened before the shift, because a plain byte promotes to signed int and 128 or
  // more shifted by 24 would reach the sign bit.
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

bool starts_with_bits(const std::uint8_t* bytes, std::initializer_list<std::uint8_t> prefix, int bits) {
  int index = 0;
  for (std::uint8_t want : prefix) {
    const int left = bits - index * 8;
    if (left <= 0) break;
    // For fe80::/10 the second byte has 2 bits left, so the mask is 0xC0 and 0x80 to 0xBF all
    // match.
    const std::uint8_t mask = left >= 8 ? 0xFF : static_cast<std::uint8_t>(0xFF << (8 - left));
    if ((bytes[index] & mask) != (want & mask)) return false;
    ++index;
  }
  return true;
}

bool is_public_ipv6(const std::uint8_t* b) {
  static constexpr std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  static constexpr std::uint8_t kNat64[12] = {0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
  static constexpr std::uint8_t kZeros[12] = {};
  // The forms that carry an IPv4 address are judged by it (this includes :: and ::1 under ::/96).
  if (std::memcmp(b, kMapped, 12) == 0 || std::memcmp(b, kNat64, 12) == 0) return is_public_ipv4(ipv4_at(b + 12));
  if (std::memcmp(b, kZeros, 12) == 0) return false;  // ::, ::1 and the old IPv4-compatible form
  if (starts_with_bits(b, {0x20, 0x02}, 16)) return is_public_ipv4(ipv4_at(b + 2));  // 6to4
  return !(starts_with_bits(b, {0xFC}, 7) ||                                         // unique local
           starts_with_bits(b, {0xFE, 0x80}, 10) ||                                  // link-local
           starts_with_bits(b, {0xFE, 0xC0}, 10) ||                                  // site-local (deprecated)
           starts_with_bits(b, {0xFF}, 8) ||                                         // multicast
           starts_with_bits(b, {0x01, 0, 0, 0, 0, 0, 0, 0}, 64) ||                   // discard
           starts_with_bits(b, {0x20, 0x01, 0x0D, 0xB8}, 32));                       // documentation
}

}  // namespace

bool is_public_socket_address(const sockaddr* address) {
  if (address == nullptr) return false;
  if (address->sa_family == AF_INET) {
    sockaddr_in v4{};
    // Copied into a local of the right type, so the caller's pointer needs no particular
    // alignment, but it must point to a complete sockaddr_in.
    std::memcpy(&v4, address, sizeof v4);
    return is_public_ipv4(ntohl(v4.sin_addr.s_addr));
  }
  if (address->sa_family == AF_INET6) {
    sockaddr_in6 v6{};
    std::memcpy(&v6, address, sizeof v6);
    return is_public_ipv6(v6.sin6_addr.s6_addr);
  }
  return false;
}

bool is_public_address(std::string_view literal) {
  if (literal.size() > 2 && literal.front() == '[' && literal.back() == ']')
    literal = literal.substr(1, literal.size() - 2);
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string text(literal);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return is_public_ipv4(ntohl(v4.s_addr));
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return is_public_ipv6(v6.s6_addr);
  return false;
}

}  // namespace mendavor::http_client
