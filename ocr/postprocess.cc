// Token repair by shape. Tokens are handled as code points, so lengths and positions count
// characters, not bytes.
#include "postprocess.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace pirvo {
namespace {

using Token = std::u32string;

bool is_letter(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}
bool is_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}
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

size_t count_digits(const Token& t) {
  size_t n = 0;
  for (char32_t c : t) n += is_digit(c) ? 1 : 0;
  return n;
}

// ISO 13616: the first four characters moved to the end, letters as 10..35, remainder 1 by 97.
bool iban_check_digits_hold(const Token& u) {
  unsigned remainder = 0;
  for (size_t i = 0; i < u.size(); ++i) {
    const char32_t c = u[(i + 4) % u.size()];
    if (is_digit(c)) {
      remainder = (remainder * 10 + static_cast<unsigned>(c - U'0')) % 97;
    } else if (c >= U'A' && c <= U'Z') {
      remainder = (remainder * 100 + static_cast<unsigned>(c - U'A' + 10)) % 97;
    } else {
      return false;
    }
  }
  return remainder == 1;
}

// A Dutch account: "NL", two check digits, a four-letter bank code, ten digits.
bool dutch_iban_shape(const Token& u) {
  if (u.size() != 18) return false;
  for (size_t i = 4; i < 8; ++i)
    if (!is_letter(u[i])) return false;
  return all_digits(u.substr(8));
}

// Two letters, two check digits, then the account part; for "NL" a bank code and ten digits.
// Only a candidate whose check digits hold is an account number, so a long word stays a word.
std::optional<Token> account_number(const Token& t) {
  if (t.size() < 15 || t.size() > 34 || !is_letter(t[0]) || !is_letter(t[1])) return std::nullopt;
  const Token u = upper(t);
  const bool dutch = u[0] == U'N' && u[1] == U'L';
  Token candidate = u;
  candidate[2] = letter_to_digit(u[2]);
  candidate[3] = letter_to_digit(u[3]);
  for (size_t i = 8; i < u.size(); ++i)
    if (dutch && is_letter(u[i])) candidate[i] = letter_to_digit(u[i]);
  if (dutch && !dutch_iban_shape(candidate)) return std::nullopt;
  if (count_letters(candidate) > count_digits(candidate)) return std::nullopt;
  if (!iban_check_digits_hold(candidate)) return std::nullopt;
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

unsigned value_of(const Token& digits) {
  unsigned value = 0;
  for (char32_t c : digits) value = value * 10 + static_cast<unsigned>(c - U'0');
  return value;
}

std::optional<Token> percentage(const Token& t) {
  if ((t.size() != 2 && t.size() != 3) || t.back() != U'%') return std::nullopt;
  const Token number(t.begin(), t.end() - 1);
  if (count_letters(number) == 0) return std::nullopt;
  const Token digits = mapped(number);
  if (!all_digits(digits) || value_of(digits) > 30) return std::nullopt;
  return digits + U"%";
}

// "NL", nine digits, "B", two digits.
std::optional<Token> dutch_vat_number(const Token& t) {
  if (t.size() != 14) return std::nullopt;
  const Token u = upper(t);
  if (u[0] != U'N' || u[1] != U'L' || (u[11] != U'B' && u[11] != U'8')) return std::nullopt;
  Token candidate = u;
  for (size_t i = 2; i < u.size(); ++i) {
    if (i == 11)
      candidate[i] = U'B';
    else if (is_letter(u[i]))
      candidate[i] = letter_to_digit(u[i]);
  }
  if (!all_digits(candidate.substr(2, 9)) || !all_digits(candidate.substr(12))) return std::nullopt;
  return candidate;
}

// Day, month and a year of two or four digits, or a four-digit year, month and day.
bool reads_as_date(const std::vector<Token>& parts) {
  auto short_part = [](const Token& p) { return p.size() == 1 || p.size() == 2; };
  if (short_part(parts[0]) && short_part(parts[1]) && (parts[2].size() == 2 || parts[2].size() == 4)) {
    const unsigned year = parts[2].size() == 2 ? 2000 + value_of(parts[2]) : value_of(parts[2]);
    return is_calendar_date(year, value_of(parts[1]), value_of(parts[0]));
  }
  if (parts[0].size() == 4 && short_part(parts[1]) && short_part(parts[2]))
    return is_calendar_date(value_of(parts[0]), value_of(parts[1]), value_of(parts[2]));
  return false;
}

std::vector<Token> split(const Token& t, char32_t separator) {
  std::vector<Token> parts;
  size_t start = 0;
  for (;;) {
    size_t at = t.find(separator, start);
    parts.push_back(t.substr(start, at == Token::npos ? Token::npos : at - start));
    if (at == Token::npos) break;
    start = at + 1;
  }
  return parts;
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
  std::vector<Token> parts = split(t, separator);
  if (parts.size() != 3) return std::nullopt;
  Token candidate;
  for (size_t i = 0; i < parts.size(); ++i) {
    Token& part = parts[i];
    const size_t letters = count_letters(part);
    if (letters >= 3 || (letters > 0 && letters == part.size())) return std::nullopt;  // a word, not a number
    if (letters > 0) part = mapped(part);
    if (part.empty() || !all_digits(part)) return std::nullopt;
    if (i > 0) candidate.push_back(separator);
    candidate += part;
  }
  if (!reads_as_date(parts)) return std::nullopt;
  return candidate;
}

// An optional "-", digits in groups split by "." or ",", the last separator before exactly two
// digits and every earlier one before exactly three ("1.234,56", "1234.56", "-0,50").
bool reads_as_amount(const Token& t) {
  const size_t start = !t.empty() && t[0] == U'-' ? 1 : 0;
  if (t.size() < start + 4 || !is_digit(t[start])) return false;
  size_t group = 0;
  bool first_group = true;
  for (size_t i = start; i < t.size(); ++i) {
    if (is_digit(t[i])) {
      ++group;
      continue;
    }
    if (t[i] != U'.' && t[i] != U',') return false;
    if (group == 0 || (!first_group && group != 3)) return false;
    first_group = false;
    group = 0;
  }
  return !first_group && group == 2;
}

// Letters read for digits anywhere in an amount ("l2,3S" is 12,35), as long as the token is not
// mostly letters and the result reads as an amount with two decimals.
std::optional<Token> amount(const Token& t) {
  const size_t n = t.size();
  if (n < 4 || (t[n - 3] != U'.' && t[n - 3] != U',')) return std::nullopt;
  if (count_letters(t) > count_digits(t)) return std::nullopt;
  Token candidate = mapped(t);
  if (!reads_as_amount(candidate)) return std::nullopt;
  return candidate;
}

// The units a size is written in ("1,5L", "500 g", "33cl", "2 st", "6x"), lower-cased.
bool is_unit(const Token& t) {
  Token lower = t;
  for (char32_t& c : lower)
    if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
  for (const char32_t* unit : {U"l", U"ml", U"cl", U"kg", U"g", U"m", U"cm", U"st", U"x"})
    if (lower == unit) return true;
  return false;
}

// A quantity as sizes are printed: one to four digits, with one to three decimals after a comma
// or point ("1,5", "500", "0.33").
bool is_quantity(const Token& t) {
  const size_t separator = t.find_first_of(U",.");
  const Token whole = t.substr(0, separator);
  if (whole.empty() || whole.size() > 4 || !all_digits(whole)) return false;
  if (separator == Token::npos) return true;
  const Token decimals = t.substr(separator + 1);
  return !decimals.empty() && decimals.size() <= 3 && all_digits(decimals);
}

// A quantity with its unit written on ("1,5L", "33cl", "6x").
bool is_quantity_with_unit(const Token& t) {
  size_t unit_start = t.size();
  while (unit_start > 0 && is_letter(t[unit_start - 1])) --unit_start;
  return unit_start > 0 && unit_start < t.size() && is_quantity(t.substr(0, unit_start)) &&
         is_unit(t.substr(unit_start));
}

// A product size: a quantity with its unit, or quantities joined by "x" ("6x33cl", "30x30",
// "3x2,5"). Its letters are units, never digits misread: "Appelsap 1,5L" is no amount of 1,51.
bool is_size(const Token& t) {
  if (is_quantity_with_unit(t)) return true;
  size_t start = 0;
  size_t parts = 0;
  for (;;) {
    const size_t cross = t.find_first_of(U"xX", start);
    const Token part = t.substr(start, cross == Token::npos ? Token::npos : cross - start);
    if (!is_quantity(part) && !is_quantity_with_unit(part)) return false;
    ++parts;
    if (cross == Token::npos) return parts > 1;
    start = cross + 1;
  }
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

// A line cut into tokens and the separators between them, in order.
struct Piece {
  Token token;            // empty for a separator
  std::string_view text;  // the separator's bytes
};

std::vector<Piece> pieces_of(std::string_view line) {
  std::vector<Piece> pieces;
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
    if (!token.empty()) pieces.push_back({std::move(token), {}});
    token.clear();
    pieces.push_back({{}, line.substr(static_cast<size_t>(start), static_cast<size_t>(i - start))});
  }
  if (!token.empty()) pieces.push_back({std::move(token), {}});
  return pieces;
}

// Whether the token at `at` is followed, past spaces, by a unit ("2,5 l", "500 g").
bool unit_follows(const std::vector<Piece>& pieces, size_t at) {
  size_t next = at + 1;
  while (next < pieces.size() && pieces[next].token.empty() && pieces[next].text == " ") ++next;
  return next > at + 1 && next < pieces.size() && is_unit(pieces[next].token);
}

// Repairs the tokens of one line (without its line break) and appends the result to `out`.
void process_line(std::string_view line, std::string& out) {
  const std::vector<Piece> pieces = pieces_of(line);
  for (size_t at = 0; at < pieces.size(); ++at) {
    const Piece& piece = pieces[at];
    if (piece.token.empty())
      out.append(piece.text);
    else if (is_size(piece.token) || unit_follows(pieces, at))
      append_utf8(out, piece.token);
    else
      append_utf8(out, repair(piece.token));
  }
}

// ---- a comma read as a digit ----
// Photographed in a narrow mono font, an amount's comma can read as a digit ("17,25" as "17525").
// A run of digits that ends a line is taken for such an amount only where the page proves it: the
// amount it would be is stated on another line (the total again beside "Pin", a base in a VAT
// line) or is a quantity times a price on its own line or the next ("3x 5,75").

using Cents = uint64_t;

// The value of an amount token ("1.234,56") in cents.
std::optional<Cents> cents_of(const Token& t) {
  if (!reads_as_amount(t) || t[0] == U'-' || t.size() > 16) return std::nullopt;
  Cents cents = 0;
  for (char32_t c : t)
    if (is_digit(c)) cents = cents * 10 + static_cast<Cents>(c - U'0');
  return cents;
}

// The amount a run of four to seven digits stands for when its third digit from the end is a
// misread comma ("17525" for 17,25).
std::optional<Cents> with_comma_restored(const Token& t) {
  if (t.size() < 4 || t.size() > 7 || !all_digits(t)) return std::nullopt;
  Token digits = t;
  digits.erase(digits.size() - 3, 1);
  return static_cast<Cents>(value_of(digits));
}

// Whether a word names a month ("sep", "maart", "Dec"): a number after it is a year.
bool is_month_word(const Token& t) {
  if (t.size() < 3 || count_letters(t) != t.size()) return false;
  const Token start = upper(t.substr(0, 3));
  for (const char32_t* month : {U"JAN", U"FEB", U"MRT", U"MAA", U"MAR", U"APR", U"MEI", U"MAY", U"JUN", U"JUL", U"AUG",
                                U"SEP", U"OKT", U"OCT", U"NOV", U"DEC"})
    if (start == month) return true;
  return false;
}

// The amounts a line states and the products of quantity and price it shows ("3x 5,75", "3 x 5,75").
struct LineAmounts {
  std::vector<Cents> stated;
  std::vector<Cents> products;
};

LineAmounts amounts_of(const std::vector<Token>& tokens) {
  LineAmounts amounts;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::optional<Cents> cents = cents_of(tokens[i]);
    if (!cents) continue;
    amounts.stated.push_back(*cents);
    Token quantity = i > 0 ? tokens[i - 1] : Token();
    if ((quantity == U"x" || quantity == U"X") && i > 1) quantity = tokens[i - 2] + U"x";
    if (quantity.size() < 2 || quantity.size() > 4 || (quantity.back() != U'x' && quantity.back() != U'X')) continue;
    quantity.pop_back();
    if (all_digits(quantity)) amounts.products.push_back(*cents * value_of(quantity));
  }
  return amounts;
}

std::vector<Token> tokens_of(std::string_view line) {
  std::vector<Token> tokens;
  for (Piece& piece : pieces_of(line))
    if (!piece.token.empty()) tokens.push_back(std::move(piece.token));
  return tokens;
}

bool holds(const std::vector<Cents>& values, Cents value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Whether the page proves `cents` for the digit run ending line `at`.
bool page_states(const std::vector<LineAmounts>& lines, size_t at, Cents cents) {
  for (size_t other = 0; other < lines.size(); ++other)
    if (other != at && holds(lines[other].stated, cents)) return true;
  return holds(lines[at].products, cents) || (at + 1 < lines.size() && holds(lines[at + 1].products, cents));
}

// The repaired lines with each comma read as a digit put back where the page proves it.
void restore_misread_commas(std::vector<std::string>& lines) {
  std::vector<std::vector<Token>> tokens;
  std::vector<LineAmounts> amounts;
  for (const std::string& line : lines) {
    tokens.push_back(tokens_of(line));
    amounts.push_back(amounts_of(tokens.back()));
  }
  for (size_t at = 0; at < lines.size(); ++at) {
    const std::vector<Token>& words = tokens[at];
    if (words.size() < 2 || is_month_word(words[words.size() - 2])) continue;
    const Token& last = words.back();
    const std::optional<Cents> cents = with_comma_restored(last);
    if (!cents || !page_states(amounts, at, *cents)) continue;
    std::string run, amount;
    append_utf8(run, last);
    if (!lines[at].ends_with(run)) continue;  // a separator after it: not the line's end
    amount = run.substr(0, run.size() - 3) + "," + run.substr(run.size() - 2);
    lines[at].replace(lines[at].size() - run.size(), run.size(), amount);
  }
}

}  // namespace

bool is_calendar_date(unsigned year, unsigned month, unsigned day) {
  static constexpr unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month != 2 || day < 29 || leap;
}

char32_t letter_to_digit(char32_t c) {
  switch (c) {
    case U'A':
    case U'a': return U'4';
    case U'B': return U'8';
    case U'D':
    case U'O':
    case U'Q':
    case U'o': return U'0';
    case U'G':
    case U'b':
    case U'g': return U'6';
    case U'I':
    case U'L':
    case U'i':
    case U'l': return U'1';
    case U'S':
    case U's': return U'5';
    case U'T':
    case U't': return U'7';
    case U'Z':
    case U'z': return U'2';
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
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos)
      end = text.size();
    else if (end > start && text[end - 1] == '\r')
      --end;  // "\r\n" is one line break
    process_line(text.substr(start, end - start), lines.emplace_back());
    start = next;
  }
  restore_misread_commas(lines);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

}  // namespace pirvo
