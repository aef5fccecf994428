// Small helpers the statement readers share: trimming, the "," to "." turn of bank amounts, and
// room for a file's entries.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bank/bank_statement.h"

namespace mendavor::bank {

// The UTF-8 byte-order mark some programs write before a text file.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Trims ASCII white space (space, tab, CR, LF, VT, FF) from both ends.
std::string_view trim_ascii(std::string_view text);

namespace detail {
std::string_view trim_unicode_spaces(std::string_view text);
}

// Trims ASCII white space and the Unicode white space characters U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000 (UTF-8 encoded) from both ends.
// Inline for the usual text, which starts and ends with an ASCII character from '!' to DEL (a
// line perhaps with a CR after it) and so has nothing else to trim: the readers trim every line
// and every field.
inline std::string_view trim_unicode(std::string_view text) {
  auto visible = [](char c) { return static_cast<unsigned char>(c - 0x21) < 0x5F; };
  std::string_view kept = text.ends_with('\r') ? text.substr(0, text.size() - 1) : text;
  if (!kept.empty() && visible(kept.front()) && visible(kept.back())) return kept;
  return detail::trim_unicode_spaces(text);
}

// `text` with every "," replaced by ".".
std::string comma_to_point(std::string_view text);

// comma_to_point(text) without a heap allocation for the short texts amounts are: the readers
// turn one per entry. Neither copyable nor movable, since the view may point into the object.
class PointText {
 public:
  explicit PointText(std::string_view text);
  PointText(const PointText&) = delete;
  PointText& operator=(const PointText&) = delete;

  std::string_view view() const { return view_; }

 private:
  char short_[48];
  std::string long_;  // only for texts longer than short_
  std::string_view view_;
};

// The usual bank amount, read without the general decimal reader: optionally a sign (only where
// `sign_allowed`), then at most 19 digits in all with at most one "." or "," among them ("1234,56",
// "-12.50", "7", ",5"). Gives the same value Decimal::parse gives for the text with its "," turned
// into "."; any other text gives nothing, and the caller takes the general reader with its reasons.
struct PlainAmount {
  Decimal magnitude;      // without sign
  bool negative = false;  // a "-" before a value other than zero
};
std::optional<PlainAmount> plain_amount(std::string_view text, bool sign_allowed);

// Reserves room for `count` entries in `entries` and, where the system can, maps the pages of a
// large room in one call: the reader writes (nearly) every one of them anyway, and one call costs
// far less than a page fault per page (an entry takes nearly 200 bytes). Contents and size are
// unchanged; `count` is bounded by the caller (at most kMaxFileEntries).
void reserve_entries(std::vector<BankEntry>& entries, std::size_t count);

}  // namespace mendavor::bank
