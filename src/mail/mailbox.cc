// Reading and writing one mailbox.
#include "mail/mailbox.h"

#include "core/validation.h"
#include "mail/header_text.h"

namespace mendavor::mail {
namespace {

using Failure = std::unexpected<std::string>;

constexpr std::string_view kSpecials = "()<>[]:;@\\,.\"";

bool is_atext(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

bool is_space_or_tab(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space_or_tab(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space_or_tab(text.back())) text.remove_suffix(1);
  return text;
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::expected<void, std::string> check_local_part(std::string_view local) {
  if (local.empty()) return Failure("missing user name before '@'");
  if (local.size() > 64) return Failure("the user name before '@' is longer than 64 characters");
  if (local.front() == '"') {
    if (local.size() < 2 || local.back() != '"') return Failure("unterminated quoted user name");
    for (std::size_t i = 1; i + 1 < local.size(); ++i) {
      char c = local[i];
      if (c == '\\') {
        if (++i + 1 >= local.size()) return Failure("unterminated quoted user name");
      } else if (c == '"') {
        return Failure("stray '\"' in the user name");
      }
    }
    return {};
  }
  if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) {
    return Failure("misplaced '.' in the user name");
  }
  for (char c : local) {
    if (c != '.' && !is_atext(c)) return Failure(std::string("invalid character '") + c + "' in the user name");
  }
  return {};
}

std::expected<void, std::string> check_domain(std::string_view domain) {
  if (domain.empty()) return Failure("missing domain after '@'");
  if (domain.front() == '[') {
    if (domain.size() < 3 || domain.back() != ']') return Failure("unterminated address literal in the domain");
    for (char c : domain.substr(1, domain.size() - 2)) {
      bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' || c == ':' ||
                (c >= 'g' && c <= 'z') || (c >= 'G' && c <= 'Z');
      if (!ok) return Failure(std::string("invalid character '") + c + "' in the address literal");
    }
    return {};
  }
  if (domain.size() > 253) return Failure("the domain is longer than 253 characters");
  std::size_t start = 0;
  while (true) {
    std::size_t dot = domain.find('.', start);
    std::string_view label = domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty()) return Failure("empty label in the domain");
    if (label.size() > 63) return Failure("a label of the domain is longer than 63 characters");
    if (label.front() == '-' || label.back() == '-') return Failure("a label of the domain starts or ends with '-'");
    for (char c : label) {
      bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
      if (!ok) return Failure(std::string("invalid character '") + c + "' in the domain");
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return {};
}

std::expected<std::string, std::string> parse_address(std::string_view text) {
  if (text.empty()) return Failure("missing address");
  if (!is_ascii(text)) return Failure("addresses with non-ASCII characters are not supported");
  if (text.size() > 254) return Failure("the address is longer than 254 characters");
  std::size_t at = text.rfind('@');
  if (at == std::string_view::npos) return Failure("missing '@' in the address");
  auto local = check_local_part(text.substr(0, at));
  if (!local) return Failure(local.error());
  auto domain = check_domain(text.substr(at + 1));
  if (!domain) return Failure(domain.error());
  return std::string(text);
}

std::expected<std::string, std::string> parse_display_name(std::string_view text) {
  if (text.empty()) return std::string();
  if (!is_valid_utf8(text)) return Failure("the display name is not valid UTF-8");
  if (text.front() == '"') {
    if (text.size() < 2 || text.back() != '"') return Failure("unterminated quoted display name");
    std::string name;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
      char c = text[i];
      if (c == '\\') {
        if (++i + 1 >= text.size()) return Failure("unterminated quoted display name");
        c = text[i];
      } else if (c == '"') {
        return Failure("stray '\"' in the display name");
      }
      name.push_back(c);
    }
    return name;
  }
  for (char c : text) {
    if (c == ',') return Failure("a list of mailboxes is not accepted");
    if (c == '.') continue;  // common in names ("J. Smith"); it is quoted when written
    if (kSpecials.find(c) != std::string_view::npos) {
      return Failure(std::string("invalid character '") + c + "' in the display name");
    }
  }
  return std::string(text);
}

// Scans for the first '<' outside a quoted string; npos when none. Fails on an open quote.
std::expected<std::size_t, std::string> find_angle(std::string_view text) {
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted && c == '\\') {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '<') {
      return i;
    }
  }
  if (quoted) return Failure("unterminated quoted string");
  return std::string_view::npos;
}

}  // namespace

std::expected<Mailbox, std::string> parse_mailbox(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) return Failure("control character in the mailbox");
  }
  text = trim(text);
  if (text.empty()) return Failure("empty mailbox");

  auto angle = find_angle(text);
  if (!angle) return Failure(angle.error());

  Mailbox mailbox;
  if (*angle == std::string_view::npos) {
    if (text.find(',') != std::string_view::npos) return Failure("a list of mailboxes is not accepted");
    if (text.find('>') != std::string_view::npos) return Failure("'>' without '<'");
    auto address = parse_address(text);
    if (!address) return Failure(address.error());
    mailbox.address = std::move(*address);
    return mailbox;
  }

  std::size_t close = text.find('>', *angle);
  if (close == std::string_view::npos) return Failure("missing '>' after the address");
  std::string_view after = trim(text.substr(close + 1));
  if (!after.empty()) {
    if (after.front() == ',') return Failure("a list of mailboxes is not accepted");
    return Failure("unexpected text after '>'");
  }
  std::string_view inner = text.substr(*angle + 1, close - *angle - 1);
  if (inner.find('<') != std::string_view::npos) return Failure("'<' inside the address");
  auto address = parse_address(inner);
  if (!address) return Failure(address.error());
  auto name = parse_display_name(trim(text.substr(0, *angle)));
  if (!name) return Failure(name.error());
  mailbox.display_name = std::move(*name);
  mailbox.address = std::move(*address);
  return mailbox;
}

std::string format_mailbox(const Mailbox& mailbox) {
  if (mailbox.display_name.empty()) return mailbox.address;
  const std::string& name = mailbox.display_name;
  std::string phrase;
  bool printable = is_plain_header_text(name) && name.size() <= 200;
  bool atoms_only = printable;
  for (char c : name) {
    if (!is_atext(c) && c != ' ') atoms_only = false;
  }
  if (atoms_only && name.front() != ' ' && name.back() != ' ') {
    phrase = name;
  } else if (printable) {
    phrase.push_back('"');
    for (char c : name) {
      if (c == '"' || c == '\\') phrase.push_back('\\');
      phrase.push_back(c);
    }
    phrase.push_back('"');
  } else {
    phrase = encode_words(name);
  }
  return phrase + " <" + mailbox.address + ">";
}

}  // namespace mendavor::mail
