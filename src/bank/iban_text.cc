// The IBAN check and the scan of a text for IBANs.
#include "bank/iban_text.h"

namespace mendavor::bank {
namespace {

bool is_iban_capital(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_iban_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_word_character(char c) {
  return is_iban_capital(c) || is_iban_digit(c) || (c >= 'a' && c <= 'z');
}

constexpr std::size_t kShortest = 15;  // Norway
constexpr std::size_t kLongest = 34;

// The number mod 97 of the IBAN with its first four characters moved to the end and each letter
// written as two digits (A = 10 ... Z = 35), taken digit by digit.
unsigned check_remainder(std::string_view iban) {
  unsigned remainder = 0;
  auto take = [&](char c) {
    if (is_iban_digit(c)) {
      remainder = (remainder * 10 + static_cast<unsigned>(c - '0')) % 97;
    } else {
      remainder = (remainder * 100 + static_cast<unsigned>(c - 'A' + 10)) % 97;
    }
  };
  for (char c : iban.substr(4)) take(c);
  for (char c : iban.substr(0, 4)) take(c);
  return remainder;
}

}  // namespace

bool is_iban(std::string_view text) {
  if (text.size() < kShortest || text.size() > kLongest) return false;
  if (!is_iban_capital(text[0]) || !is_iban_capital(text[1]) || !is_iban_digit(text[2]) || !is_iban_digit(text[3]))
    return false;
  for (char c : text.substr(4)) {
    if (!is_iban_capital(c) && !is_iban_digit(c)) return false;
  }
  return check_remainder(text) == 1;
}

std::optional<std::string_view> only_iban_in(std::string_view text) {
  std::optional<std::string_view> found;
  for (std::size_t at = 0; at < text.size();) {
    if (!is_word_character(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && is_word_character(text[end])) ++end;
    std::string_view word = text.substr(at, end - at);
    if (is_iban(word)) {
      if (found && *found != word) return std::nullopt;
      found = word;
    }
    at = end;
  }
  return found;
}

}  // namespace mendavor::bank
