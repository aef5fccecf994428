// Reading "sqlite:" URLs into connection options.
#include "storage/database_url.h"

#include <sqlite3.h>

#include <fmt/format.h>

namespace mendavor::storage {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]);
      int lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

DomainError config_error(std::string text) {
  return DomainError::storage(fmt::format("error with configuration: {}", text));
}

}  // namespace

Result<ConnectionOptions> parse_database_url(std::string_view url) {
  std::string_view rest = url;
  if (rest.starts_with("sqlite://")) {
    rest.remove_prefix(9);
  } else if (rest.starts_with("sqlite:")) {
    rest.remove_prefix(7);
  }
  std::string_view query;
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }

  ConnectionOptions options;
  options.path = percent_decode(rest);
  options.open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  if (options.path == ":memory:") options.memory = true;

  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    std::string key = percent_decode(pair.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string{} : percent_decode(pair.substr(eq + 1));
    if (key != "mode")
      return fail(config_error(fmt::format("unknown query parameter `{}` with value `{}`", key, value)));
    if (value == "ro") {
      options.open_flags = SQLITE_OPEN_READONLY;
    } else if (value == "rw") {
      options.open_flags = SQLITE_OPEN_READWRITE;
    } else if (value == "rwc") {
      options.open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    } else if (value == "memory") {
      options.memory = true;
    } else {
      return fail(config_error(fmt::format("unknown value \"{}\" for `mode`", value)));
    }
  }
  if (options.path.empty() && !options.memory) return fail(config_error("the database URL names no file"));
  return options;
}

std::string database_path_from_url(std::string_view url) {
  if (url.starts_with("sqlite:")) url.remove_prefix(7);
  return std::string(url);
}

}  // namespace mendavor::storage
