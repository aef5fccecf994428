// Compact JSON output, written straight into one string.
//
//   Writer w;
//   w.begin_object();
//   w.key("id"); w.integer(42);
//   w.key("lines"); w.begin_array(); ... w.end_array();
//   w.end_object();
//   std::string text = std::move(w).take();
//
// Commas and colons are placed by the writer. Strings are escaped as JSON needs (quote, backslash
// and control characters; "\u00XX" with lower-case hex for the ones without a short form);
// everything else, non-ASCII included, is written as is. Bytes that are not valid UTF-8 are written
// as U+FFFD so that the output is always valid JSON.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mendavor::json {

class Value;

class Writer {
 public:
  Writer() = default;
  explicit Writer(std::size_t reserve) { out_.reserve(reserve); }

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // An object member's key; the next call writes its value.
  void key(std::string_view name);

  void null();
  void boolean(bool b);
  void integer(std::int64_t i);
  void unsigned_integer(std::uint64_t u);
  // Shortest round-trip digits in plain notation, at least one decimal: 0.949999988079071, 1.0,
  // 100000000000000000000.0. NaN and infinities are written as null.
  void number(double d);
  // A number given as JSON number text, written unchanged. REQUIRES: valid JSON number syntax.
  void raw_number(std::string_view text);
  void string(std::string_view s);
  void value(const Value& v);
  // An object member whose value is a string: key(name), then string(s).
  void string_member(std::string_view name, std::string_view s) {
    key(name);
    string(s);
  }

  // Appends already serialised JSON as the next value. REQUIRES: one complete JSON value.
  void raw_value(std::string_view json);

  const std::string& text() const& { return out_; }
  std::string take() && { return std::move(out_); }

 private:
  void separate() {
    if (need_comma_) out_.push_back(',');
    need_comma_ = true;
  }

  std::string out_;
  bool need_comma_ = false;
};

// One value as compact JSON text.
std::string to_string(const Value& value);

// Appends `s` as a JSON string literal (with quotes) to `out`.
void append_quoted(std::string& out, std::string_view s);

// The double in shortest round-trip digits, plain notation, at least one decimal ("1.0"). REQUIRES:
// finite.
std::string format_double(double d);

}  // namespace mendavor::json
