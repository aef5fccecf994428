// The client address of a request as far as the server can vouch for it.
//
// The socket peer is the client, unless the peer is a configured trusted proxy
// (MENDAVOR_TRUSTED_PROXIES, empty by default): then the client is the right-most address of
// `x-forwarded-for` that is not itself a trusted proxy (the left part of that header is whatever
// the client sent), else `x-real-ip`, else the peer. Forwarding headers from any other peer are
// ignored, so a client cannot choose the address its rate limits are counted under.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "http/request.h"

namespace mendavor::api {

class TrustedProxies {
 public:
  TrustedProxies() = default;  // trusts no one

  // A comma-separated list of IPv4 or IPv6 addresses and CIDR ranges ("10.0.0.1, 172.16.0.0/12,
  // ::1"); blanks around entries and empty entries are ignored.
  // Failure: Validation "not an IP address or CIDR range: `{entry}`".
  static Result<TrustedProxies> parse(std::string_view text);

  // True when `address` (IPv4, IPv6, or IPv4-mapped IPv6 text) lies in one of the ranges.
  bool contains(std::string_view address) const;
  bool empty() const { return ranges_.empty(); }

 private:
  struct Range {
    std::array<std::uint8_t, 16> bytes{};  // IPv4 in the IPv4-mapped IPv6 form
    unsigned prefix_bits = 128;
  };
  std::vector<Range> ranges_;
};

std::string client_address(const http::Request& request, const TrustedProxies& proxies);

}  // namespace mendavor::api
