// The texts of bank matching: the rule patterns with "%" (`WildcardPattern`, `wildcard_match`),
// byte sets that turn most patterns down without a search, and an entry's text lower-cased on
// first use (`EntryText`). Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::bank {

// True when `value` fits `pattern`: "%" stands for any run of characters, both texts compared in
// full Unicode lower case; an empty pattern fits everything, a pattern without "%" only the equal
// text. Pure.
bool wildcard_match(std::string_view pattern, std::string_view value);

// The bytes of a text as a 64-bit set (byte & 63): a text holds a piece only when its set covers
// the piece's, which rejects most rule patterns without a search.
std::uint64_t byte_set(std::string_view text);

// A rule pattern lower-cased and cut at its "%" once, tested against lower-cased values.
class WildcardPattern {
 public:
  explicit WildcardPattern(std::string_view pattern);
  // REQUIRES: `lower_value` is lower_case_unicode of the value.
  bool matches(std::string_view lower_value) const { return matches(lower_value, byte_set(lower_value)); }
  // REQUIRES: besides, `value_bytes` is byte_set(lower_value).
  bool matches(std::string_view lower_value, std::uint64_t value_bytes) const;
  // The bytes a value must hold to match (empty for a pattern that matches everything).
  std::uint64_t required_bytes() const { return any_ ? 0 : bytes_; }

 private:
  std::uint64_t bytes_ = 0;  // byte_set of all pieces
  bool any_ = false;         // empty pattern
  bool exact_ = false;       // no "%": `text_` must equal the value
  std::string text_;
  std::optional<std::string> head_;  // must start the value
  std::vector<std::string> middle_;  // found in order
  std::optional<std::string> tail_;  // must end the value
};

// Lower-cases `text` into `out` (full Unicode lower case; ASCII without a detour), reusing its
// storage: the matching lowers a few texts per entry.
void lower_into(std::string_view text, std::string& out);

// One text of the entry being matched, lower-cased: its byte set and its lower-cased form are
// each made on first use, in buffers that serve every entry of a run. Most entries are turned
// down by the byte sets alone, which for ASCII text need no copy. Not thread-safe.
class EntryText {
 public:
  void reset(std::string_view text) {
    text_ = text;
    have_bytes_ = have_lower_ = false;
  }
  std::uint64_t bytes() {
    if (!have_bytes_) make_bytes();
    return bytes_;
  }
  std::string_view lower() {
    if (!have_lower_) {
      lower_into(text_, lower_);
      have_lower_ = true;
    }
    return lower_;
  }

 private:
  void make_bytes();
  // Beyond ASCII the lower case can change the bytes: taken from the lower-cased text.
  void all_bytes() { bytes_ = byte_set(lower()); }

  std::string_view text_;
  bool have_bytes_ = false;
  bool have_lower_ = false;
  std::uint64_t bytes_ = 0;
  std::string lower_;
};

}  // namespace mendavor::bank
