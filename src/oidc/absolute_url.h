// Absolute web addresses as the sign-on needs them: the issuer, the redirect address and the
// provider's endpoints. Parsing follows the WHATWG URL rules for absolute addresses (no base), for
// the parts this system meets: the scheme and host are lower-cased, a default port is dropped, an
// empty path of an http(s) address becomes "/", dot segments are resolved, and characters that
// may not stand in a path or query are percent-encoded. International domain names are refused.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace mendavor::oidc {

struct AbsoluteUrl {
  std::string scheme;                 // lower case, without ':'
  bool has_authority = false;         // "//" followed by a host
  std::string userinfo;               // "user:pass" as written, empty when none
  std::string host;                   // lower case; IPv6 in brackets
  std::optional<std::uint16_t> port;  // none for the scheme's default port
  std::string path;                   // with its leading "/" when there is an authority
  std::optional<std::string> query;   // without '?'
  std::optional<std::string> fragment;

  // The text form: "http://localhost/cb" for "HTTP://LOCALHOST:80/cb".
  std::string serialize() const;
};

// Parses `text` as an absolute address. Failure, the reason as the parser words it: "relative URL
// without a base" (no scheme), "empty host", "invalid port number", "invalid domain character",
// "invalid IPv6 address", "international domain names are not supported".
std::expected<AbsoluteUrl, std::string> parse_absolute_url(std::string_view text);

// `value` form-encoded (application/x-www-form-urlencoded): letters, digits and "*-._" stay, a
// blank becomes "+", every other byte "%XX".
std::string form_encode(std::string_view value);

}  // namespace mendavor::oidc
