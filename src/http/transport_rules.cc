// The wire rules shared by the HTTP/1.1 and HTTP/2 transports.
#include "http/transport_rules.h"

#include "http/headers.h"

namespace mendavor::http::detail {

namespace {

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

bool valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

bool valid_header_value(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == value.npos;
}

bool is_framing_header(std::string_view name) {
  return iequals(name, "content-length") || iequals(name, "transfer-encoding") || iequals(name, "connection") ||
         iequals(name, "keep-alive");
}

bool is_trustworthy_head(int version, const Headers& headers) {
  std::size_t hosts = 0;
  bool transfer_encoding = false;
  for (const Headers::Field& field : headers) {
    if (iequals(field.name, "host")) ++hosts;
    if (iequals(field.name, "transfer-encoding")) transfer_encoding = true;
  }
  return hosts == 1 && !(version == 10 && transfer_encoding);
}

std::optional<std::uint64_t> parse_length(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

}  // namespace mendavor::http::detail
