#include "api/request_readers.h"

#include "core/validation.h"
#include "http/multipart.h"
#include "json/utf8.h"

namespace mendavor::api {
namespace {

// RFC 7230 token characters.
bool is_token(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~': return true;
    default: return false;
  }
}

bool equals_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != lower[i]) return false;
  }
  return true;
}

// The parameters after a media type's ';' (at `pos`): `name=value` pieces separated by ';', the
// value a token or a quoted string, blanks before a name and after a quoted value.
bool valid_parameters(std::string_view s, std::size_t pos) {
  std::size_t n = s.size();
  std::size_t start = pos;
  while (start < n) {
    // name
    std::size_t j = start;
    bool restart = false;
    for (;; ++j) {
      if (j == n) return false;
      auto c = static_cast<unsigned char>(s[j]);
      if (c == ' ' && j == start) {
        start = j + 1;
        restart = true;
        break;
      }
      if (c == '=' && j > start) break;
      if (!is_token(c)) return false;
    }
    if (restart) continue;
    start = j + 1;
    // value
    bool quoted = false;
    for (j = start;; ++j) {
      if (j == n) {
        if (quoted) return false;
        start = n;
        break;
      }
      auto c = static_cast<unsigned char>(s[j]);
      if (quoted) {
        if (c == '"' && j > start) break;
        if (c > 31 && c != 127) continue;
        return false;
      }
      if (c == '"' && j == start) {
        quoted = true;
        start = j + 1;
        continue;
      }
      if (c == ';' && j > start) {
        start = j + 1;
        break;
      }
      if (!is_token(c)) return false;
    }
    if (quoted) {
      for (++j;; ++j) {
        if (j == n) {
          start = n;
          break;
        }
        if (s[j] == ';') {
          start = j + 1;
          break;
        }
        if (s[j] != ' ') return false;
      }
    }
  }
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes into bytes (a '%' without two hex digits stays as it is); '+' into a blank when
// `plus_is_blank`.
std::string percent_decode(std::string_view text, bool plus_is_blank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      int hi = hex_digit(text[i + 1]);
      int lo = hex_digit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_is_blank && c == '+' ? ' ' : c);
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- JSON bodies

bool is_json_content_type(std::string_view value) {
  // The transport's header value, without the optional white space around it.
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if (!(c == '\t' || (c >= 32 && c < 127))) return false;
  }
  std::size_t n = value.size();
  std::size_t i = 0;
  while (i < n && is_token(static_cast<unsigned char>(value[i]))) ++i;
  if (i == 0 || i == n || value[i] != '/') return false;
  std::string_view type = value.substr(0, i);
  std::size_t start = ++i;
  std::size_t plus = std::string_view::npos;
  std::size_t subtype_end = n;
  for (; i < n; ++i) {
    auto c = static_cast<unsigned char>(value[i]);
    if (c == '+' && i > start) {
      plus = i;
    } else if (c == ';' && i > start) {
      subtype_end = i;
      break;
    } else if (!is_token(c)) {
      return false;
    }
  }
  if (subtype_end != n && !valid_parameters(value, subtype_end + 1)) return false;
  if (!equals_lower(type, "application")) return false;
  std::string_view subtype = value.substr(start, subtype_end - start);
  if (equals_lower(subtype, "json")) return true;
  return plus != std::string_view::npos && equals_lower(value.substr(plus + 1, subtype_end - plus - 1), "json");
}

std::optional<Refusal> check_json_body(std::optional<std::string_view> content_type, std::size_t body_size,
                                       std::size_t max_bytes) {
  if (!content_type || !is_json_content_type(*content_type)) {
    return Refusal{415, "Expected request with `Content-Type: application/json`"};
  }
  if (body_size > max_bytes) return body_too_large();
  return std::nullopt;
}

Refusal body_too_large() {
  return Refusal{413, "Failed to buffer the request body: length limit exceeded"};
}

Refusal body_receive_failure(std::string_view cause) {
  return Refusal{400, "Failed to buffer the request body: " + std::string(cause)};
}

Refusal json_refusal(const json::Error& error) {
  if (error.is_syntax()) return Refusal{400, "Failed to parse the request body as JSON: " + error.text()};
  return Refusal{422, "Failed to deserialize the JSON body into the target type: " + error.text()};
}

// ---------------------------------------------------------------- query strings

std::string_view query_of_target(std::string_view target) {
  std::size_t q = target.find('?');
  return q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
}

std::vector<std::pair<std::string, std::string>> parse_form_pairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (piece.empty()) continue;
    std::size_t eq = piece.find('=');
    std::string_view key = piece.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    pairs.emplace_back(json::utf8_lossy(percent_decode(key, true)), json::utf8_lossy(percent_decode(value, true)));
  }
  return pairs;
}

Refusal query_refusal(std::string_view message) {
  return Refusal{400, "Failed to deserialize query string: " + std::string(message)};
}

ReadResult<std::uint32_t> checked_page_number(std::optional<std::uint32_t> page) {
  if (page == 0u) return std::unexpected(query_refusal("number would be zero for non-zero type"));
  return page.value_or(1);
}

// ---------------------------------------------------------------- path segments

std::optional<std::string> decode_path_segment(std::string_view raw) {
  std::string text = percent_decode(raw, false);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

Refusal path_refusal(std::string_view message) {
  return Refusal{400, "Invalid URL: " + std::string(message)};
}

Refusal path_parse_refusal(const PathPlaceholder& placeholder, std::string_view text, std::string_view kind) {
  std::string message;
  switch (placeholder.style) {
    case PathPlaceholder::Style::Single:
      message = "Cannot parse `" + std::string(text) + "` to a `" + std::string(kind) + "`";
      break;
    case PathPlaceholder::Style::ByName:
      message = "Cannot parse `" + std::string(placeholder.name) + "` with value `" + std::string(text) + "` to a `" +
                std::string(kind) + "`";
      break;
    case PathPlaceholder::Style::ByIndex:
      message = "Cannot parse value at index " + std::to_string(placeholder.index) + " with value `" +
                std::string(text) + "` to a `" + std::string(kind) + "`";
      break;
  }
  return path_refusal(message);
}

ReadResult<std::string> read_form_boundary(std::optional<std::string_view> content_type) {
  auto boundary = http::multipart_boundary(content_type);
  if (!boundary) return std::unexpected(Refusal{400, std::string(http::kMultipartRefusal)});
  return std::move(*boundary);
}

}  // namespace mendavor::api
