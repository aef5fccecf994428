// Structural validation of bookings and relations.
#include "core/validation.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstring>

namespace mendavor {
namespace {

// Decodes one UTF-8 code point at s[i]; advances i. Invalid bytes decode as themselves (never
// White_Space), so malformed text is never "blank".
char32_t next_code_point(std::string_view s, std::size_t& i) {
  // The cast matters where char is signed: without it, bytes from 0x80 up would turn negative and
  // fail the shifts and comparisons below.
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (extra == 0) {
    ++i;
    return c;
  }
  // A stray continuation byte, an impossible lead byte or a sequence cut off by the end of the
  // text uses up one byte and gives U+FFFD. Since i moves forward on every path, the callers'
  // loops end.
  if (extra < 0 || i + extra >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 extra bytes. For E2 80
  // 83, extra is 2 and the mask 0x0F, so cp goes 0x2, 0x80, 0x2003, an em space.
  char32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char cc = byte(i + k);
    if ((cc & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh on
      // the next call.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += extra + 1;
  return cp;
}

// U+FFFD is not in this list, so a byte that could not be decoded counts as text when trimming or
// splitting.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  // Eight bytes of ASCII at a time: an upload of many megabytes is nearly all ASCII.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::size_t i = 0;
  while (i < s.size()) {
    if (std::uint64_t word = 0; s.size() - i >= sizeof word) {
      // memcpy reads the word at any alignment. The mask is the same in every byte, so byte order
      // plays no part.
      std::memcpy(&word, s.data() + i, sizeof word);
      if ((word & kHighBits) == 0) {
        i += sizeof word;
        continue;
      }
    }
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra;
    char32_t min;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      min = 0x10000;
    } else {
      return false;
    }
    // i is below the size here, so the subtraction cannot wrap; the sequence needs extra + 1
    // bytes.
    if (s.size() - i <= extra) return false;
    char32_t cp = c & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // min is the lowest value that needs this length: C0 AF decodes to 0x2F, below 0x80, and is
    // refused as overlong. F4 90 80 80 gives 0x110000, past the last code point.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  // Front: advance past white space code points.
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(next_code_point(text, next))) break;
    begin = next;
  }
  // Back: scan forward, remembering where the last non-white code point ended.
  std::size_t end = begin;
  // Going forward avoids decoding UTF-8 backwards. For " a b ", begin is 1 and end moves to 2,
  // then 4, giving "a b". All-blank text leaves end at begin and gives an empty view.
  std::size_t i = begin;
  while (i < text.size()) {
    char32_t cp = next_code_point(text, i);
    if (!is_white_space(cp)) end = i;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) {
  return trim_white_space(text).empty();
}

std::vector<std::string_view> split_at_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;  // where the word in progress began; == i when there is none
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = i;
    if (is_white_space(next_code_point(text, i))) {
      // In "ab  cd" the first space pushes "ab" and sets start to 3; the second finds start equal
      // to at and pushes nothing, so runs of spaces yield no empty words.
      if (start < at) words.push_back(text.substr(start, at - start));
      start = i;
    }
  }
  if (start < text.size()) words.push_back(text.substr(start));
  return words;
}

Result<void> validate_transaction(const Transaction& transaction) {
  if (transaction.lines.empty()) return fail(DomainError::validation("Transaction must have at least one line"));
  BookingLineTotals totals;
  for (const auto& line : transaction.lines) {
    // The sign is tested before the line is added, because add() accepts negative amounts. A line
    // with both a negative amount and a blank account is therefore reported for its amount.
    if (line.amount.is_negative()) {
      return fail(DomainError::validation(
          fmt::format("Line {} has negative amount {}", line.line_nr, line.amount.to_string())));
    }
    TRY(totals.add(line.line_nr, line.account_id, line.amount, line.debit_credit));
  }
  return totals.require_balanced();
}

Result<void> BookingLineTotals::add(std::int64_t line_nr, std::string_view account_id, const Decimal& amount,
                                    DebitCredit side) {
  if (is_blank(account_id)) return fail(DomainError::validation(fmt::format("Line {} has empty account_id", line_nr)));
  Decimal& total = side == DebitCredit::Credit ? credit_ : debit_;
  auto sum = total.checked_add(amount);
  if (!sum) return fail(DomainError::validation(fmt::format("Line {} overflows the booking total", line_nr)));
  // The total changes only after the account and overflow checks pass, so a failed add leaves both
  // totals as they were.
  total = *sum;
  return {};
}

Result<void> BookingLineTotals::require_balanced() const {
  // With nothing added both totals are equal and this succeeds, which is why validate_transaction
  // refuses an empty booking itself.
  if (debit_ != credit_) return fail(DomainError::not_balanced(debit_, credit_));
  return {};
}

Result<void> validate_relation(const Relation& relation) {
  if (is_blank(relation.name)) return fail(DomainError::validation("Relation name cannot be empty"));
  if (is_blank(relation.id)) return fail(DomainError::validation("Relation ID cannot be empty"));
  return {};
}

Result<void> validate_ledger_account(const LedgerAccount& account) {
  if (is_blank(account.id)) return fail(DomainError::validation("Account ID cannot be empty"));
  if (is_blank(account.description)) return fail(DomainError::validation("Account description cannot be empty"));
  return {};
}

void append_debug_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

std::string debug_optional(const std::optional<std::string>& value) {
  // An absent value and a present but empty one stay distinct: None against Some("").
  if (!value) return "None";
  std::string text = "Some(";
  append_debug_quoted(text, *value);
  return text + ")";
}

}  // namespace mendavor
