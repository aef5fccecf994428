// The absolute-address parser of the sign-on.
#include "oidc/absolute_url.h"

#include <fmt/format.h>

#include <vector>

#include "core/text_case.h"

namespace mendavor::oidc {
namespace {

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
char to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special(std::string_view scheme) {
  return default_port(scheme).has_value() || scheme == "file";
}

// The text without leading and trailing C0 controls and blanks, and without tabs and newlines.
std::string cleaned(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

void percent_encode_into(std::string& out, char c) {
  out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
}

// Copies `text`, percent-encoding controls, non-ASCII bytes and the characters in `extra`.
std::string encode_set(std::string_view text, std::string_view extra) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7f || extra.find(c) != std::string_view::npos) {
      percent_encode_into(out, c);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool is_single_dot(std::string_view s) {
  return s == "." || s == "%2e" || s == "%2E";
}
bool is_double_dot(std::string_view s) {
  if (s.size() < 2) return false;
  std::string l = ascii_lower(s);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// The path with its dot segments resolved, as the WHATWG path state leaves it.
std::string normalize_path(std::string_view raw) {
  std::vector<std::string> segments;
  std::size_t start = 1;  // raw starts with '/'
  while (true) {
    std::size_t end = raw.find('/', start);
    std::string_view segment = raw.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const bool last = end == std::string_view::npos;
    if (is_double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      segments.emplace_back(encode_set(segment, " \"#<>?`{}"));
    }
    if (last) break;
    start = end + 1;
  }
  std::string out;
  for (const std::string& segment : segments) out += "/" + segment;
  return out.empty() ? "/" : out;
}

std::expected<std::string, std::string> parse_host(std::string_view raw) {
  if (raw.empty()) return std::unexpected("empty host");
  if (raw.front() == '[') {
    if (raw.size() < 3 || raw.back() != ']') return std::unexpected("invalid IPv6 address");
    for (char c : raw.substr(1, raw.size() - 2)) {
      if (!(is_digit(c) || (to_lower(c) >= 'a' && to_lower(c) <= 'f') || c == ':' || c == '.')) {
        return std::unexpected("invalid IPv6 address");
      }
    }
    return ascii_lower(raw);
  }
  std::string host;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%' && i + 2 < raw.size()) {
      auto hex = [](char h) -> int {
        if (is_digit(h)) return h - '0';
        h = to_lower(h);
        return h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
      };
      int hi = hex(raw[i + 1]);
      int lo = hex(raw[i + 2]);
      if (hi >= 0 && lo >= 0) {
        c = static_cast<char>(hi * 16 + lo);
        i += 2;
      }
    }
    host.push_back(to_lower(c));
  }
  for (char c : host) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) return std::unexpected("international domain names are not supported");
    if (b <= 0x20 || b == 0x7f || std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos) {
      return std::unexpected("invalid domain character");
    }
  }
  if (host.empty()) return std::unexpected("empty host");
  return host;
}

}  // namespace

std::expected<AbsoluteUrl, std::string> parse_absolute_url(std::string_view text) {
  const std::string input = cleaned(text);
  std::string_view rest = input;

  std::size_t colon = 0;
  if (rest.empty() || !is_alpha(rest.front())) return std::unexpected("relative URL without a base");
  while (colon < rest.size() && (is_alpha(rest[colon]) || is_digit(rest[colon]) || rest[colon] == '+' ||
                                 rest[colon] == '-' || rest[colon] == '.')) {
    ++colon;
  }
  if (colon >= rest.size() || rest[colon] != ':') return std::unexpected("relative URL without a base");

  AbsoluteUrl url;
  url.scheme = ascii_lower(rest.substr(0, colon));
  rest.remove_prefix(colon + 1);

  // The fragment and the query end the address wherever they start.
  if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = encode_set(rest.substr(hash + 1), " \"<>`");
    rest = rest.substr(0, hash);
  }
  const bool special = is_special(url.scheme);
  if (std::size_t question = rest.find('?'); question != std::string_view::npos) {
    url.query = encode_set(rest.substr(question + 1), special ? " \"#<>'" : " \"#<>");
    rest = rest.substr(0, question);
  }

  if (!special) {
    // Opaque addresses ("urn:...", "mailto:...") keep their text; only a "//" authority is read.
    if (!rest.starts_with("//")) {
      url.path = encode_set(rest, "");
      return url;
    }
  }

  std::string path_text(rest);
  if (special) {
    for (char& c : path_text) {
      if (c == '\\') c = '/';
    }
  }
  std::string_view after(path_text);
  std::size_t slashes = 0;
  while (slashes < after.size() && after[slashes] == '/') ++slashes;
  if (special && url.scheme != "file") {
    after.remove_prefix(slashes);
  } else if (slashes >= 2) {
    after.remove_prefix(2);
  }
  url.has_authority = true;
  std::size_t authority_end = after.find('/');
  std::string_view authority = after.substr(0, authority_end);
  std::string_view path = authority_end == std::string_view::npos ? std::string_view() : after.substr(authority_end);

  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    url.userinfo = encode_set(authority.substr(0, at), " \"#<>?`{}/:;=@[\\]^|");
    // A ':' separating user and password must stay.
    std::string_view raw_user = authority.substr(0, at);
    if (std::size_t sep = raw_user.find(':'); sep != std::string_view::npos) {
      url.userinfo = encode_set(raw_user.substr(0, sep), " \"#<>?`{}/:;=@[\\]^|") + ":" +
                     encode_set(raw_user.substr(sep + 1), " \"#<>?`{}/:;=@[\\]^|");
    }
    authority.remove_prefix(at + 1);
  }

  std::string_view host_text = authority;
  std::optional<std::string_view> port_text;
  const std::size_t bracket = authority.rfind(']');
  const std::size_t port_colon = authority.rfind(':');
  if (port_colon != std::string_view::npos && (bracket == std::string_view::npos || port_colon > bracket)) {
    host_text = authority.substr(0, port_colon);
    port_text = authority.substr(port_colon + 1);
  }
  if (url.scheme == "file" && host_text.empty() && !port_text) {
    url.host.clear();
  } else {
    auto host = parse_host(host_text);
    if (!host) return std::unexpected(host.error());
    url.host = *host;
  }
  if (port_text && !port_text->empty()) {
    std::uint32_t port = 0;
    for (char c : *port_text) {
      if (!is_digit(c)) return std::unexpected("invalid port number");
      port = port * 10 + static_cast<std::uint32_t>(c - '0');
      if (port > 65535) return std::unexpected("invalid port number");
    }
    if (default_port(url.scheme) != std::optional<std::uint16_t>(static_cast<std::uint16_t>(port))) {
      url.port = static_cast<std::uint16_t>(port);
    }
  }
  if (path.empty()) {
    url.path = special ? "/" : "";
  } else {
    url.path = normalize_path(path);
  }
  return url;
}

std::string AbsoluteUrl::serialize() const {
  std::string out = scheme + ":";
  if (has_authority) {
    out += "//";
    if (!userinfo.empty()) out += userinfo + "@";
    out += host;
    if (port) out += ":" + std::to_string(*port);
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string form_encode(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (is_alpha(c) || is_digit(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      percent_encode_into(out, c);
    }
  }
  return out;
}

}  // namespace mendavor::oidc
