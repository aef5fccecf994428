// The rule patterns, byte sets and lower-cased entry texts of bank matching.
#include "bank/match_text.h"

#include <array>
#include <cstring>
#include <utility>

#include "core/text_case.h"

namespace mendavor::bank {
namespace {

// Per ASCII byte, its lower case as a byte_set bit: an ASCII text's set of bytes after lower-casing
// without making the lower-cased text.
constexpr std::array<std::uint64_t, 128> kLowerBit = [] {
  std::array<std::uint64_t, 128> bits{};
  for (unsigned ch = 0; ch < 128; ++ch) {
    const unsigned lower = ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch;
    // The mask folds 128 values onto 64 bits, so 'a' (97) and '!' (33) share bit 33. Such a clash
    // can only let a candidate through to the full comparison, never turn down a real match.
    bits[ch] = std::uint64_t{1} << (lower & 63);
  }
  return bits;
}();

}  // namespace

void lower_into(std::string_view text, std::string& out) {
  for (char ch : text) {
    // One byte beyond ASCII sends the whole text through the Unicode path, since its characters
    // span several bytes.
    if (static_cast<unsigned char>(ch) >= 0x80) {
      out = lower_case_unicode(text);
      return;
    }
  }
  out.assign(text);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
}

// Eight bytes at a time, in two sums so that the table reads need not wait for each other.
void EntryText::make_bytes() {
  have_bytes_ = true;
  std::uint64_t even = 0, odd = 0;
  std::size_t at = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(text_.data());
  for (; at + 8 <= text_.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + at, 8);
    // Tests the top bit of all eight bytes at once. It must come before the table reads, as the
    // table ends at 127; the sums so far are dropped.
    if ((word & 0x8080808080808080u) != 0) return all_bytes();
    even |= kLowerBit[data[at]] | kLowerBit[data[at + 2]] | kLowerBit[data[at + 4]] | kLowerBit[data[at + 6]];
    odd |= kLowerBit[data[at + 1]] | kLowerBit[data[at + 3]] | kLowerBit[data[at + 5]] | kLowerBit[data[at + 7]];
  }
  for (; at < text_.size(); ++at) {
    if (data[at] >= 0x80) return all_bytes();
    even |= kLowerBit[data[at]];
  }
  bytes_ = even | odd;
}

std::uint64_t byte_set(std::string_view text) {
  std::uint64_t bytes = 0;
  for (char ch : text) bytes |= std::uint64_t{1} << (static_cast<unsigned char>(ch) & 63);
  return bytes;
}

WildcardPattern::WildcardPattern(std::string_view pattern) {
  if (pattern.empty()) {
    any_ = true;
    return;
  }
  std::string lower = lower_case_unicode(pattern);
  for (char ch : lower) {
    // "%" is left out because a value need not contain it; a pattern of "%" alone requires no
    // bytes.
    if (ch != '%') bytes_ |= std::uint64_t{1} << (static_cast<unsigned char>(ch) & 63);
  }
  if (lower.find('%') == std::string::npos) {
    exact_ = true;
    text_ = std::move(lower);
    return;
  }
  std::vector<std::string_view> pieces;
  std::string_view rest = lower;
  for (std::size_t at = rest.find('%'); at != std::string_view::npos; at = rest.find('%')) {
    pieces.push_back(rest.substr(0, at));
    rest.remove_prefix(at + 1);
  }
  // What follows the last "%" is the final piece: "a%b%%c" gives "a", "b", "" and "c", so head
  // "a", middle "b", tail "c". In "ab%" it is empty and no tail is set.
  pieces.push_back(rest);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].empty()) continue;
    if (i == 0) {
      head_ = std::string(pieces[i]);
    } else if (i + 1 == pieces.size()) {
      tail_ = std::string(pieces[i]);
    } else {
      middle_.emplace_back(pieces[i]);
    }
  }
}

bool WildcardPattern::matches(std::string_view value, std::uint64_t value_bytes) const {
  if (any_) return true;
  if ((value_bytes & bytes_) != bytes_) return false;
  if (exact_) return value == text_;
  std::size_t p = 0;
  if (head_) {
    if (!value.starts_with(*head_)) return false;
    p = head_->size();
  }
  for (const std::string& piece : middle_) {
    // Taking the earliest occurrence leaves the most text for the later pieces, so no other
    // position has to be tried.
    std::size_t found = value.find(piece, p);
    if (found == std::string_view::npos) return false;
    p = found + piece.size();
  }
  if (tail_) {
    // The tail may not overlap what is already matched: "ab%bc" against "abc" leaves "c", too
    // short for "bc", and fails.
    std::string_view remainder = value.substr(p);
    return remainder.size() >= tail_->size() && remainder.substr(remainder.size() - tail_->size()) == *tail_;
  }
  return true;
}

bool wildcard_match(std::string_view pattern, std::string_view value) {
  // The constructor lower-cases the pattern, so only the value is lowered here.
  return WildcardPattern(pattern).matches(lower_case_unicode(value));
}

}  // namespace mendavor::bank
