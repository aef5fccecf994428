// Token repair by shape. Tokens are handled as code points, so lengths and positions count
// characters, not bytes.
#include "postprocess.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <optional>
#include <vector>

namespace pirvo {
namespace {

using Token = std::u32string;

bool is_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }
bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool all_digits(const Token& t) {
  for (char32_t c : t)
    if (!is_digit(c)) return false;
  return true;
}

bool is_token_char(UChar32 c) {
  if (c < 0x80) {
    return is_letter(static_cast<char32_t>(c)) || is_digit(static_cast<char32_t>(c)) || c == '%' || c == ',' ||
           c == '-' || c == '.' || c == '/';
  }
  if (u_isUAlphabetic(c)) return true;
  const int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

Token upper(const Token& t) {
  Token u = t;
  for (char32_t& c : u)
    if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
  return u;
}

Token mapped(const Token& t) {
  Token out = t;
  for (char32_t& c : out) c = letter_to_digit(c);
  return out;
}

size_t count_letters(const Token& t) {
  size_t n = 0;
  for (char32_t c : t) n += is_letter(c) ? 1 : 0;
  return n;
}

// Two letters, two check digits, then the account part; for "NL" a bank code and ten digits.
std::optional<Token> account_number(const Token& t) {
  if (t.size() < 15 || t.size() > 34 || !is_letter(t[0]) || !is_letter(t[1])) return std::nullopt;
  const Token u = upper(t);
  const bool dutch = u[0] == U'N' && u[1] == U'L';
  Token candidate = u;
  candidate[2] = letter_to_digit(u[2]);
  candidate[3] = letter_to_digit(u[3]);
  for (size_t i = 8; i < u.size(); ++i)
    if (dutch && is_letter(u[i])) candidate[i] = letter_to_digit(u[i]);
  return candidate;
}

std::optional<Token> eight_digits(const Token& t) {
  if (t.size() != 8) return std::nullopt;
  for (char32_t c : t)
    if (!is_letter(c) && !is_digit(c)) return std::nullopt;
  if (count_letters(t) > 2) return std::nullopt;
  Token candidate = mapped(t);
  if (!all_digits(candidate)) return std::nullopt;
  return candidate;
}

std::optional<Token> percentage(const Token& t) {
  if ((t.size() != 2 && t.size() != 3) || t.back() != U'%') return std::nullopt;
  const Token number(t.begin(), t.end() - 1);
  if (count_letters(number) == 0) return std::nullopt;
  const Token digits = mapped(number);
  if (!all_digits(digits)) return std::nullopt;
  unsigned value = 0;
  for (char32_t c : digits) value = value * 10 + static_cast<unsigned>(c - U'0');
  if (value > 30) return std::nullopt;
  return digits + U"%";
}

// "NL", nine digits, "B", two digits.
std::optional<Token> dutch_vat_number(const Token& t) {
  if (t.size() != 14) return std::nullopt;
  const Token u = upper(t);
  if (u[0] != U'N' || u[1] != U'L' || (u[11] != U'B' && u[11] != U'8')) return std::nullopt;
  Token candidate = u;
  for (size_t i = 2; i < u.size(); ++i) {
    if (i == 11) candidate[i] = U'B';
    else if (is_letter(u[i])) candidate[i] = letter_to_digit(u[i]);
  }
  return candidate;
}

std::optional<Token> date(const Token& t) {
  if (t.size() < 8 || t.size() > 10) return std::nullopt;
  char32_t separator = 0;
  for (char32_t s : {U'-', U'/', U'.'}) {
    if (t.find(s) != Token::npos) {
      separator = s;
      break;
    }
  }
  if (separator == 0) return std::nullopt;
  std::vector<Token> parts;
  size_t start = 0;
  for (;;) {
    size_t at = t.find(separator, start);
    parts.push_back(t.substr(start, at == Token::npos ? Token::npos : at - start));
    if (at == Token::npos) break;
    start = at + 1;
  }
  if (parts.size() != 3) return std::nullopt;
  Token candidate;
  for (size_t i = 0; i < parts.size(); ++i) {
    Token part = parts[i];
    const size_t letters = count_letters(part);
    if (letters >= 3 || (letters > 0 && letters == part.size())) return std::nullopt;  // a word, not a number
    if (letters > 0) part = mapped(part);
    if (part.empty() || !all_digits(part)) return std::nullopt;
    if (i > 0) candidate.push_back(separator);
    candidate += part;
  }
  return candidate;
}

std::optional<Token> amount(const Token& t) {
  const size_t n = t.size();
  if (n < 4 || (t[n - 3] != U'.' && t[n - 3] != U',')) return std::nullopt;
  if (!is_letter(t[n - 2]) && !is_letter(t[n - 1])) return std::nullopt;
  for (size_t i = 0; i + 3 < n; ++i)
    if (!is_digit(t[i]) && !is_letter(t[i]) && t[i] != U'.' && t[i] != U',') return std::nullopt;
  Token candidate = t;
  candidate[n - 2] = letter_to_digit(t[n - 2]);
  candidate[n - 1] = letter_to_digit(t[n - 1]);
  return candidate;
}

Token repair(const Token& t) {
  using Rule = std::optional<Token> (*)(const Token&);
  for (Rule rule : {account_number, eight_digits, percentage, dutch_vat_number, date, amount}) {
    std::optional<Token> candidate = rule(t);
    if (candidate && *candidate != t) return *candidate;
  }
  return t;
}

void append_utf8(std::string& out, const Token& t) {
  for (char32_t c : t) {
    char buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
    (void)error;  // token characters are valid code points
    out.append(buffer, static_cast<size_t>(length));
  }
}

// Repairs the tokens of one line (without its line break) and appends the result to `out`.
void process_line(std::string_view line, std::string& out) {
  Token token;
  const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
  const int32_t length = static_cast<int32_t>(line.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && is_token_char(c)) {
      token.push_back(static_cast<char32_t>(c));
      continue;
    }
    if (!token.empty()) {
      append_utf8(out, repair(token));
      token.clear();
    }
    out.append(line.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
  }
  if (!token.empty()) append_utf8(out, repair(token));
}

}  // namespace

char32_t letter_to_digit(char32_t c) {
  switch (c) {
    case U'A': case U'a': return U'4';
    case U'B': return U'8';
    case U'D': case U'O': case U'Q': case U'o': return U'0';
    case U'G': case U'b': case U'g': return U'6';
    case U'I': case U'L': case U'i': case U'l': return U'1';
    case U'S': case U's': return U'5';
    case U'T': case U't': return U'7';
    case U'Z': case U'z': return U'2';
    case U'q': return U'9';
    default: return c;
  }
}

std::string repair_token(std::string_view token) {
  std::string out;
  process_line(token, out);
  return out;
}

std::string postprocess_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    else if (end > start && text[end - 1] == '\r') --end;  // "\r\n" is one line break
    if (!first) out.push_back('\n');
    first = false;
    process_line(text.substr(start, end - start), out);
    start = next;
  }
  return out;
}

}  // namespace pirvo
