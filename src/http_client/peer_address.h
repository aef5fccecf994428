// Which network addresses a request to an address typed by a user may reach: the public internet
// only, never this machine, the local network or a cloud's metadata service.
//
//   is_public_address("93.184.216.34")  -> true
//   is_public_address("[::ffff:10.0.0.1]") -> false (an IPv4 address written as IPv6 counts as itself)
//
// Pure functions, thread-safe.
#pragma once

#include <string_view>

struct sockaddr;

namespace mendavor::http_client {

// False for the addresses that lead inside: IPv4 0/8 ("this network", 0.0.0.0 included), 10/8,
// 100.64/10 (carrier-grade NAT), 127/8, 169.254/16, 172.16/12, 192.0.0/24, the documentation
// ranges, 192.168/16, 198.18/15, 224/4 (multicast) and 240/4 (reserved and broadcast); IPv6 ::,
// ::1, fc00::/7, fe80::/10, fec0::/10, ff00::/8, 100::/64, 2001:db8::/32, and the IPv6 forms that
// carry an IPv4 address (::ffff:0:0/96, ::/96, 64:ff9b::/96, 2002::/16) judged by that address.
// Anything that is not an IPv4 or IPv6 address is not public either.
bool is_public_socket_address(const sockaddr* address);

// The same for an address written as text (IPv6 with or without brackets); false for a name.
bool is_public_address(std::string_view literal);

}  // namespace mendavor::http_client
