// The streaming JSON reader: reads values straight from the bytes into records, without a tree.
//
// The reader is a cursor over the text with one slot for the first error. Every read_* function
// returns false on failure and leaves the error in the reader; later failures (while unwinding)
// never replace the first one. Positions follow one rule: the line (from 1) and the number of
// bytes of that line read up to the point where reading stopped; errors about a byte the reader
// only looked at include that byte.
//
// Errors about the fit of a value (a wrong type, a missing field) are made without a position and
// take the reader's position at the point where the enclosing value ends its own read
// (fix_position); the record readers in json/record.h follow that rule, and so must any reader
// written by hand on top of this class.
//
// Paths are built while unwinding: a reader whose child value failed adds the child's key or
// index (add_path_key, add_path_index); take_error() hands the path out outermost first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/error.h"
#include "json/value.h"

namespace mendavor::json {

// A number as read: unsigned when non-negative and integral within 64 bits, signed when negative
// and integral within 64 bits (except -0), else a double.
struct ParsedNumber {
  enum class Kind : std::uint8_t { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;

  // "integer `12`" or "floating point `12.5`": the wording of type and value messages.
  std::string unexpected() const;
};

class Reader {
 public:
  // Arrays and objects may nest up to 127 deep; the 128th level is refused.
  static constexpr int kDepthLimit = 128;

  explicit Reader(std::string_view text) noexcept
      : begin_(text.data()), cur_(text.data()), end_(text.data() + text.size()) {}

  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // ---- cursor
  // Skips blanks, tabs, line feeds and carriage returns; the next byte, or -1 at the end.
  int peek_ws() {
    while (cur_ != end_) {
      char c = *cur_;
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
      ++cur_;
    }
    return -1;
  }
  int peek() const { return cur_ == end_ ? -1 : static_cast<unsigned char>(*cur_); }
  void eat() { ++cur_; }
  std::size_t offset() const { return static_cast<std::size_t>(cur_ - begin_); }
  std::string_view text() const { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }

  // ---- errors
  bool failed() const { return failed_; }
  const Error& error() const { return error_; }
  // The error, its path outermost first. REQUIRES: failed().
  Error take_error();

  // A syntax error at the current position, or including the byte at the cursor (peek).
  bool syntax_error(std::string_view message);
  bool syntax_error_peek(std::string_view message);
  // An error of fit, without a position yet.
  bool data_error(std::string message);
  // "invalid type: {found}, expected {expected}" / "invalid value: ...", without a position.
  bool invalid_type(std::string_view found, std::string_view expected);
  bool invalid_value(std::string_view found, std::string_view expected);
  // Gives an error without a position the current one.
  void fix_position();
  // Marks the failure as lying below the key or element being read.
  void add_path_key(std::string_view key);
  void add_path_index(std::size_t index);
  // Drops the error so that the reader can be used again (for a second attempt at a value).
  void clear_error();

  // ---- values. Each starts by skipping white space, and on failure gives the error its
  // position as described at the top.

  // A JSON string. The view stays valid until the next string is read.
  bool read_str(std::string_view& out, std::string_view expected);
  bool read_bool(bool& out, std::string_view expected);
  // A JSON number; `expected` names the kind for the message about another JSON type. The error
  // position of a value that does not fit must be fixed by the caller (after it checks range).
  bool read_number(ParsedNumber& out, std::string_view expected);
  // Any value, as a tree. A repeated key replaces the earlier value, unless `reject_duplicates`.
  bool read_value(Value& out, bool reject_duplicates = false);
  // Any value, checked for form and skipped (no nesting limit: nothing recurses).
  bool skip_value();
  // True (and consumed) when the next value is null.
  bool read_null(bool& was_null);

  // The message about the value at the cursor having the wrong type. Reads that value to name it.
  bool invalid_type_here(std::string_view expected);

  // ---- arrays and objects, for readers of records and lists.
  // Before consuming '[' or '{': counts a level of nesting ("recursion limit exceeded").
  bool enter();
  void leave() { ++remaining_depth_; }
  // Within an array after '[': moves to the next element. `has` is false at ']' (not consumed).
  bool next_element(bool& first, bool& has);
  // After the last element was read: consumes ']' ("trailing characters" when more follow).
  bool end_array();
  // Within an object after '{': reads the next key. `has` is false at '}' (not consumed).
  bool next_key(bool& first, std::string_view& key, bool& has);
  // The ':' after a key.
  bool object_colon();
  // After the last member was read: consumes '}'.
  bool end_object();

  // Checks that only white space follows.
  bool end_of_text();

 private:
  bool fail(ErrorCategory category, std::string message, const char* at);
  bool parse_str(std::string_view& out);
  bool parse_escape();
  bool parse_unicode_escape();
  bool decode_hex_escape(std::uint32_t& out);
  bool parse_ident(std::string_view rest);
  bool parse_number(bool positive, ParsedNumber& out);
  bool skip_str();
  bool skip_number();
  bool finish_float(bool positive, const char* start, ParsedNumber& out);
  bool read_any(Value& out, bool reject_duplicates);

  const char* begin_;
  const char* cur_;
  const char* end_;
  int remaining_depth_ = kDepthLimit;
  bool failed_ = false;
  Error error_;
  std::string scratch_;
};

// Rust-style debug quoting of a text, as messages show strings: "a\"b\n".
std::string debug_quoted(std::string_view text);

// The double in shortest round-trip form as messages write it: 12.5, 1.0, 1e21, 1.5e-7.
std::string format_double_short(double d);

}  // namespace mendavor::json
