// The streaming JSON reader. The order of checks and the point at which each error is taken
// fix the texts and positions clients see; change them only together with the table tests.
#include "json/reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

#include "json/utf8.h"

namespace mendavor::json {
namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kOutOfRange = "number out of range";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Returns -1 for a character that is no hex digit.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Objects with more members than this get a key index, so that repeated keys are found in
// constant time and a large body cannot make the reader quadratic.
constexpr std::size_t kIndexedObject = 8;

}  // namespace

// ---------------------------------------------------------------- errors

bool Reader::fail(ErrorCategory category, std::string message, const char* at) {
  // The first error wins. Callers may go on tidying up after a failure, and whatever that reports
  // is dropped here. The result is always false, so that a caller can return it directly.
  if (failed_) return false;
  failed_ = true;
  error_ = Error{};
  error_.category = category;
  error_.message = std::move(message);
  if (at != nullptr) {
    std::size_t line = 1;
    const char* line_start = begin_;
    for (const char* p = begin_; p < at; ++p) {
      if (*p == '\n') {
        ++line;
        line_start = p + 1;
      }
    }
    error_.line = line;
    error_.column = static_cast<std::size_t>(at - line_start);
  }
  return false;
}

// For a failure whose last byte has already been consumed: the column ends at cur_.
bool Reader::syntax_error(std::string_view message) {
  return fail(ErrorCategory::Syntax, std::string(message), cur_);
}

// For a failure at a byte only peeked at, which is counted as read: "x" fails at column 1. At the
// end of the text there is no such byte, so an empty text fails at column 0.
bool Reader::syntax_error_peek(std::string_view message) {
  return fail(ErrorCategory::Syntax, std::string(message), cur_ == end_ ? cur_ : cur_ + 1);
}

// The error has no position yet; a caller that knows where the value ended adds it with
// fix_position.
bool Reader::data_error(std::string message) {
  return fail(ErrorCategory::Data, std::move(message), nullptr);
}

bool Reader::invalid_type(std::string_view found, std::string_view expected) {
  if (failed_) return false;
  std::string message = "invalid type: ";
  message.append(found).append(", expected ").append(expected);
  return data_error(std::move(message));
}

bool Reader::invalid_value(std::string_view found, std::string_view expected) {
  if (failed_) return false;
  std::string message = "invalid value: ";
  message.append(found).append(", expected ").append(expected);
  return data_error(std::move(message));
}

// Gives a data error the current position, once; errors that have one keep it. failed_ must be
// lowered first, or fail would ignore the call, and the path put back afterwards, because fail
// starts a new Error.
void Reader::fix_position() {
  if (!failed_ || error_.line != 0) return;
  Error kept = std::move(error_);
  failed_ = false;
  fail(kept.category, std::move(kept.message), cur_);
  error_.path = std::move(kept.path);
}

// Called while a failure travels outwards, so segments arrive innermost first; take_error turns
// them round. Without a failure nothing is added.
void Reader::add_path_key(std::string_view key) {
  if (failed_) error_.path.push_back(PathSegment{std::string(key), -1});
}

void Reader::add_path_index(std::size_t index) {
  if (failed_) error_.path.push_back(PathSegment{{}, static_cast<std::int64_t>(index)});
}

// Needed before the reader can report again, since fail ignores everything while failed_ is set.
void Reader::clear_error() {
  failed_ = false;
  error_ = Error{};
}

Error Reader::take_error() {
  Error out = std::move(error_);
  // For "lines[0].amount" the path was collected as amount, 0, lines.
  std::reverse(out.path.begin(), out.path.end());
  error_ = Error{};
  return out;
}

// ---------------------------------------------------------------- numbers

std::string ParsedNumber::unexpected() const {
  switch (kind) {
    case Kind::Unsigned: return "integer `" + std::to_string(u) + "`";
    case Kind::Signed: return "integer `" + std::to_string(i) + "`";
    case Kind::Float: break;
  }
  return "floating point `" + format_double_short(f) + "`";
}

// At the first byte after an optional minus sign (already consumed when !positive).
bool Reader::parse_number(bool positive, ParsedNumber& out) {
  // Backs up over the minus sign, so that finish_float converts the number together with its sign.
  const char* start = positive ? cur_ : cur_ - 1;
  if (cur_ == end_) return syntax_error(kEofValue);
  char first = *cur_++;
  std::uint64_t significand = 0;
  bool integral_overflow = false;
  if (first == '0') {
    // Only one leading zero.
    if (cur_ != end_ && is_digit(*cur_)) return syntax_error_peek(kInvalidNumber);
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    while (cur_ != end_ && is_digit(*cur_)) {
      auto digit = static_cast<std::uint64_t>(*cur_ - '0');
      // Tests before multiplying, so the sum cannot wrap: 18446744073709551615 still fits, while
      // ...616 fails the test at its last digit.
      if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        // Beyond 64 bits the number is read as a double.
        integral_overflow = true;
        while (cur_ != end_ && is_digit(*cur_)) ++cur_;
        break;
      }
      significand = significand * 10 + digit;
      ++cur_;
    }
  } else {
    return syntax_error(kInvalidNumber);
  }

  bool fraction_or_exponent = cur_ != end_ && (*cur_ == '.' || *cur_ == 'e' || *cur_ == 'E');
  if (!fraction_or_exponent && !integral_overflow) {
    if (positive) {
      out.kind = ParsedNumber::Kind::Unsigned;
      out.u = significand;
    } else if (significand == 0) {
      // No integer type has a negative zero, so "-0" becomes a double to keep its sign.
      out.kind = ParsedNumber::Kind::Float;
      out.f = -0.0;
    } else if (significand <= (std::uint64_t{1} << 63)) {
      out.kind = ParsedNumber::Kind::Signed;
      out.i = static_cast<std::int64_t>(0 - significand);
    } else {
      out.kind = ParsedNumber::Kind::Float;
      out.f = -static_cast<double>(significand);
    }
    return true;
  }

  // Tracks whether every digit so far is zero, because 0e99999999999 is zero however large the
  // exponent. After an integral overflow the significand is not zero, so this is false.
  bool zero_digits = significand == 0;
  if (cur_ != end_ && *cur_ == '.') {
    ++cur_;
    bool any = false;
    while (cur_ != end_ && is_digit(*cur_)) {
      if (*cur_ != '0') zero_digits = false;
      ++cur_;
      any = true;
    }
    // A point needs at least one digit after it; "1." at the end of the text reports an early end,
    // "1.x" an invalid number.
    if (!any) return syntax_error_peek(cur_ == end_ ? kEofValue : kInvalidNumber);
  }
  if (cur_ != end_ && (*cur_ == 'e' || *cur_ == 'E')) {
    ++cur_;
    bool positive_exponent = true;
    if (cur_ != end_ && (*cur_ == '+' || *cur_ == '-')) {
      positive_exponent = *cur_ == '+';
      ++cur_;
    }
    if (cur_ == end_) return syntax_error(kEofValue);
    char c = *cur_++;
    if (!is_digit(c)) return syntax_error(kInvalidNumber);
    std::int32_t exponent = c - '0';
    while (cur_ != end_ && is_digit(*cur_)) {
      std::int32_t digit = *cur_ - '0';
      ++cur_;
      // The same test before multiplying as for the significand, here against 32 bits.
      if (exponent > (std::numeric_limits<std::int32_t>::max() - digit) / 10) {
        // An exponent beyond 32 bits: infinity is refused, anything tiny is zero.
        if (!zero_digits && positive_exponent) return syntax_error(kOutOfRange);
        while (cur_ != end_ && is_digit(*cur_)) ++cur_;
        out.kind = ParsedNumber::Kind::Float;
        out.f = positive ? 0.0 : -0.0;
        return true;
      }
      exponent = exponent * 10 + digit;
    }
  }
  return finish_float(positive, start, out);
}

// The token [start, cur_) is a complete JSON number; converts it to the nearest double.
bool Reader::finish_float(bool positive, const char* start, ParsedNumber& out) {
  double value = 0;
  // from_chars reports overflow and underflow with the same error code, hence the scan below.
  auto [ptr, ec] = std::from_chars(start, cur_, value);
  out.kind = ParsedNumber::Kind::Float;
  if (ec == std::errc() && ptr == cur_ && std::isfinite(value)) {
    out.f = value;
    return true;
  }
  // Out of range: overflow is refused, underflow reads as zero. Tell them apart by the decimal
  // magnitude of the first significant digit.
  const char* p = positive ? start : start + 1;
  // `magnitude` is the power of ten in the form 0.ddd x 10^magnitude, before the written exponent:
  // 123 gives 3, 0.001 gives -2.
  std::int64_t magnitude = 0;
  bool seen_significant = false;
  bool in_fraction = false;
  std::int64_t exponent = 0;
  for (; p < cur_; ++p) {
    char c = *p;
    if (c == '.') {
      in_fraction = true;
    } else if (c == 'e' || c == 'E') {
      std::int64_t sign = 1;
      ++p;
      if (p < cur_ && (*p == '+' || *p == '-')) {
        sign = *p == '-' ? -1 : 1;
        ++p;
      }
      // The cap keeps the arithmetic within 64 bits and is still far beyond the range of a double.
      // This loop uses up the token, so the outer one ends with it.
      for (; p < cur_; ++p) exponent = std::min<std::int64_t>(exponent * 10 + (*p - '0'), 1'000'000'000);
      exponent *= sign;
      break;
    } else if (!seen_significant) {
      if (c != '0') {
        seen_significant = true;
        if (!in_fraction) magnitude = 1;
      } else if (in_fraction) {
        --magnitude;
      }
    } else if (!in_fraction) {
      ++magnitude;
    }
  }
  // 1.5e400 has 1 + 400 > 0 and is refused; 1e-400 has 1 - 400 < 0 and reads as zero with its
  // sign. All digits zero is zero too.
  if (seen_significant && magnitude + exponent > 0) return syntax_error(kOutOfRange);
  out.f = positive ? 0.0 : -0.0;
  return true;
}

// ---------------------------------------------------------------- strings

// After the opening quote. The view points into the text when the string has no escapes, else
// into the scratch buffer.
bool Reader::parse_str(std::string_view& out) {
  // The buffer is reused, so a view handed out earlier may be void after the next string; a caller
  // that needs the text longer must copy it.
  scratch_.clear();
  const char* start = cur_;
  bool copied = false;
  bool bad_utf8 = false;
  for (;;) {
    // Fast scan over ordinary bytes, eight at a time while they are plain ASCII.
    while (end_ - cur_ >= 8) {
      std::uint64_t w;
      std::memcpy(&w, cur_, 8);
      constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
      constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
      std::uint64_t quote = w ^ (kOnes * '"');
      std::uint64_t backslash = w ^ (kOnes * '\\');
      // The high bit of a byte is set when it is a quote, a backslash, below 0x20 or not ASCII.
      // XOR makes a wanted byte zero, and (x - 1) & ~x sets the high bit of a zero byte. A borrow
      // may mark a byte above a real hit as well, which does no harm: any mark only hands the
      // block to the loop below, which looks byte by byte.
      std::uint64_t special = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | (w - kOnes * 0x20) | w;
      if ((special & kHigh) != 0) break;
      cur_ += 8;
    }
    // Finishes the block that stopped the fast scan and carries on to the next quote, backslash or
    // control character; the fast scan resumes only after an escape.
    while (cur_ != end_) {
      auto c = static_cast<unsigned char>(*cur_);
      if (c == '"' || c == '\\' || c < 0x20) break;
      if (c < 0x80) {
        ++cur_;
        continue;
      }
      std::size_t n = utf8_sequence_length(cur_, end_);
      if (n == 0) {
        // Only noted here. The scan goes on to the closing quote, so an early end, a bad escape or
        // a control character is reported in preference, and the position of this error lies after
        // the quote.
        bad_utf8 = true;
        ++cur_;
      } else {
        cur_ += n;
      }
    }
    if (cur_ == end_) return syntax_error(kEofString);
    char c = *cur_;
    if (c == '"') {
      if (copied) {
        scratch_.append(start, cur_);
        out = scratch_;
      } else {
        out = std::string_view(start, static_cast<std::size_t>(cur_ - start));
      }
      ++cur_;
      if (bad_utf8) return syntax_error("invalid unicode code point");
      return true;
    }
    if (c == '\\') {
      // Copies the run before the backslash; parse_escape adds the decoded character and the next
      // run starts behind it. For a\nb the buffer receives "a", the line feed, then "b".
      scratch_.append(start, cur_);
      copied = true;
      ++cur_;
      if (!parse_escape()) return false;
      start = cur_;
      continue;
    }
    ++cur_;
    return syntax_error("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

bool Reader::parse_escape() {
  if (cur_ == end_) return syntax_error(kEofString);
  char c = *cur_++;
  switch (c) {
    case '"': scratch_.push_back('"'); return true;
    case '\\': scratch_.push_back('\\'); return true;
    case '/': scratch_.push_back('/'); return true;
    case 'b': scratch_.push_back('\b'); return true;
    case 'f': scratch_.push_back('\f'); return true;
    case 'n': scratch_.push_back('\n'); return true;
    case 'r': scratch_.push_back('\r'); return true;
    case 't': scratch_.push_back('\t'); return true;
    case 'u': return parse_unicode_escape();
    default: return syntax_error("invalid escape");
  }
}

// Shared by reading and skipping. Leaves `out` alone on failure.
bool Reader::decode_hex_escape(std::uint32_t& out) {
  if (end_ - cur_ < 4) {
    // Fewer than four bytes left counts as the text ending early, so the position is the end of
    // the text, even if one of those bytes is no hex digit.
    cur_ = end_;
    return syntax_error(kEofString);
  }
  std::uint32_t n = 0;
  bool valid = true;
  for (int i = 0; i < 4; ++i) {
    int v = hex_value(cur_[i]);
    if (v < 0) valid = false;
    n = (n << 4) | static_cast<std::uint32_t>(v < 0 ? 0 : v);
  }
  // All four bytes are consumed before the verdict, so the column is the same whichever of them
  // was wrong.
  cur_ += 4;
  if (!valid) return syntax_error("invalid escape");
  out = n;
  return true;
}

// After "\u". A high surrogate must be followed by an escaped low surrogate.
bool Reader::parse_unicode_escape() {
  std::uint32_t n = 0;
  if (!decode_hex_escape(n)) return false;
  if (n >= 0xDC00 && n <= 0xDFFF) return syntax_error("lone leading surrogate in hex escape");
  // Outside the surrogate range the four digits are the whole character.
  if (n < 0xD800 || n > 0xDBFF) {
    append_utf8(scratch_, n);
    return true;
  }
  for (char expected : {'\\', 'u'}) {
    if (cur_ == end_) return syntax_error(kEofString);
    if (*cur_++ != expected) return syntax_error("unexpected end of hex escape");
  }
  std::uint32_t low = 0;
  if (!decode_hex_escape(low)) return false;
  if (low < 0xDC00 || low > 0xDFFF) return syntax_error("lone leading surrogate in hex escape");
  append_utf8(scratch_, 0x10000 + ((n - 0xD800) << 10) + (low - 0xDC00));
  return true;
}

// Checks the rest of null, true or false; the caller has already consumed the first letter. It
// does not look at what follows the word.
bool Reader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (cur_ == end_) return syntax_error(kEofValue);
    if (*cur_++ != expected) return syntax_error("expected ident");
  }
  return true;
}

// ---------------------------------------------------------------- values

bool Reader::invalid_type_here(std::string_view expected) {
  // Reads the value that was found in order to name it in the message. If that value is itself
  // malformed, its syntax error is reported instead of the type mismatch.
  std::string found;
  int c = peek();
  switch (c) {
    case 'n':
      eat();
      if (!parse_ident("ull")) return false;
      found = "null";
      break;
    case 't':
      eat();
      if (!parse_ident("rue")) return false;
      found = "boolean `true`";
      break;
    case 'f':
      eat();
      if (!parse_ident("alse")) return false;
      found = "boolean `false`";
      break;
    case '-': {
      eat();
      ParsedNumber n;
      if (!parse_number(false, n)) return false;
      found = n.unexpected();
      break;
    }
    case '"': {
      eat();
      std::string_view s;
      if (!parse_str(s)) return false;
      // debug_quoted escapes control characters, so a received text cannot break up the message.
      found = "string " + debug_quoted(s);
      break;
    }
    // Arrays and objects are named without being read, so the position lies just before the
    // bracket; for scalars it lies after the value.
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default:
      if (c >= '0' && c <= '9') {
        ParsedNumber n;
        if (!parse_number(true, n)) return false;
        found = n.unexpected();
        break;
      }
      return syntax_error_peek("expected value");
  }
  invalid_type(found, expected);
  // invalid_type leaves a data error without position; cur_ still marks the value here.
  fix_position();
  return false;
}

// `out` has the lifetime parse_str gives it: it may point into the buffer that the next string
// overwrites.
bool Reader::read_str(std::string_view& out, std::string_view expected) {
  int c = peek_ws();
  if (c < 0) return syntax_error_peek(kEofValue);
  if (c != '"') return invalid_type_here(expected);
  eat();
  return parse_str(out);
}

bool Reader::read_bool(bool& out, std::string_view expected) {
  int c = peek_ws();
  if (c < 0) return syntax_error_peek(kEofValue);
  if (c == 't') {
    eat();
    if (!parse_ident("rue")) return false;
    out = true;
    return true;
  }
  if (c == 'f') {
    eat();
    if (!parse_ident("alse")) return false;
    out = false;
    return true;
  }
  return invalid_type_here(expected);
}

bool Reader::read_number(ParsedNumber& out, std::string_view expected) {
  int c = peek_ws();
  if (c < 0) return syntax_error_peek(kEofValue);
  if (c == '-') {
    eat();
    return parse_number(false, out);
  }
  if (c >= '0' && c <= '9') return parse_number(true, out);
  return invalid_type_here(expected);
}

// True means "no error", not "null". For anything that does not start with n, the end of the text
// included, it consumes no value and leaves was_null false, so the caller can go on to read the
// value.
bool Reader::read_null(bool& was_null) {
  was_null = false;
  if (peek_ws() != 'n') return true;
  eat();
  if (!parse_ident("ull")) return false;
  was_null = true;
  return true;
}

// The outer shell of read_any: an error that comes back without a position gets one here.
bool Reader::read_value(Value& out, bool reject_duplicates) {
  if (read_any(out, reject_duplicates)) return true;
  fix_position();
  return false;
}

bool Reader::read_any(Value& out, bool reject_duplicates) {
  int c = peek_ws();
  if (c < 0) return syntax_error_peek(kEofValue);
  switch (c) {
    case 'n':
      eat();
      if (!parse_ident("ull")) return false;
      out = Value();
      return true;
    case 't':
      eat();
      if (!parse_ident("rue")) return false;
      out = Value(true);
      return true;
    case 'f':
      eat();
      if (!parse_ident("alse")) return false;
      out = Value(false);
      return true;
    case '"': {
      eat();
      std::string_view s;
      if (!parse_str(s)) return false;
      // Copies, because `s` may point into the reader's buffer.
      out = Value(std::string(s));
      return true;
    }
    case '[': {
      // Fails before the bracket is consumed. Each enter that succeeds is matched by one leave
      // below, on failure too, so the depth stays right.
      if (!enter()) return false;
      eat();
      Value::Array items;
      bool ok = true;
      bool first = true;
      for (std::size_t i = 0;; ++i) {
        bool has = false;
        if (!next_element(first, has)) {
          ok = false;
          break;
        }
        if (!has) break;
        // Read in place: the element is added first and filled afterwards. On failure the whole
        // array is dropped, so a half-read element never gets out.
        Value& item = items.emplace_back();
        if (!read_any(item, reject_duplicates)) {
          // The position must be fixed before the path grows on the way out, while cur_ is still
          // at the failing element.
          fix_position();
          add_path_index(i);
          ok = false;
          break;
        }
      }
      leave();
      // next_element only peeks at the closing bracket, so this call consumes it. After a failure
      // it may complain as well, but fail keeps the first error.
      if (!end_array()) ok = false;
      if (!ok) {
        fix_position();
        return false;
      }
      out = Value(std::move(items));
      return true;
    }
    case '{': {
      if (!enter()) return false;
      eat();
      Value::Object members;
      // Maps a key to its place in `members`. Stays empty until the object has kIndexedObject
      // members, then is built once and kept up to date.
      std::unordered_map<std::string, std::size_t> index;
      bool ok = true;
      bool first = true;
      for (;;) {
        bool has = false;
        std::string_view key_view;
        if (!next_key(first, key_view, has)) {
          ok = false;
          break;
        }
        if (!has) break;
        // The copy is needed: reading the value may overwrite the buffer behind key_view.
        std::string key(key_view);
        // The value members.size() means "not seen before"; `members` does not grow until the
        // value has been read, so the later comparisons still hold.
        std::size_t existing = members.size();
        if (members.size() < kIndexedObject) {
          for (std::size_t m = 0; m < members.size(); ++m) {
            if (members[m].first == key) {
              existing = m;
              break;
            }
          }
        } else {
          if (index.empty()) {
            // Runs when the ninth key arrives, entering the first eight.
            for (std::size_t m = 0; m < members.size(); ++m) index.emplace(members[m].first, m);
          }
          if (auto it = index.find(key); it != index.end()) existing = it->second;
        }
        if (existing != members.size() && reject_duplicates) {
          // Reported before the value is read. In {"a":1,"a":2} the position is that of the second
          // colon, column 10.
          data_error("duplicate key `" + key + "`");
          ok = false;
          break;
        }
        if (!object_colon()) {
          // From here on the key is known and belongs to the path; an error inside next_key gets
          // no segment for this object.
          add_path_key(key);
          ok = false;
          break;
        }
        Value item;
        if (!read_any(item, reject_duplicates)) {
          fix_position();
          add_path_key(key);
          ok = false;
          break;
        }
        if (existing != members.size()) {
          // Keeps the place of the first occurrence: {"a":1,"b":2,"a":3} gives a = 3 followed by b
          // = 2.
          members[existing].second = std::move(item);
        } else {
          // Must come before the next line, which moves `key` away and changes the size used as
          // its place.
          if (!index.empty()) index.emplace(key, members.size());
          members.emplace_back(std::move(key), std::move(item));
        }
      }
      leave();
      // Consumes the brace that next_key only peeked at, and like end_array cannot replace an
      // earlier error.
      if (!end_object()) ok = false;
      if (!ok) {
        fix_position();
        return false;
      }
      out = Value(std::move(members));
      return true;
    }
    default: break;
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    // Taken before the minus sign is consumed, so the stored text includes it.
    const char* start = cur_;
    bool positive = c != '-';
    if (!positive) eat();
    ParsedNumber n;
    // Run for its checks only. The tree keeps the digits as written, so 10.10 stays "10.10" and a
    // long decimal is not rounded, yet 1e400 is still refused.
    if (!parse_number(positive, n)) return false;
    out = Value(Number{std::string(start, cur_)});
    return true;
  }
  return syntax_error_peek("expected value");
}

// ---------------------------------------------------------------- skipping

bool Reader::skip_str() {
  for (;;) {
    while (cur_ != end_) {
      auto c = static_cast<unsigned char>(*cur_);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++cur_;
    }
    if (cur_ == end_) return syntax_error(kEofString);
    char c = *cur_;
    if (c == '"') {
      ++cur_;
      return true;
    }
    if (c == '\\') {
      ++cur_;
      if (cur_ == end_) return syntax_error(kEofString);
      char e = *cur_++;
      switch (e) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't': break;
        case 'u': {
          std::uint32_t ignored = 0;
          if (!decode_hex_escape(ignored)) return false;
          break;
        }
        default: return syntax_error("invalid escape");
      }
      continue;
    }
    ++cur_;
    return syntax_error("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

// Checks grammar, not range, so 1e400 passes. The caller has consumed a minus sign if there was
// one.
bool Reader::skip_number() {
  char c = cur_ == end_ ? '\0' : *cur_;
  if (c == '0') {
    ++cur_;
    if (cur_ != end_ && is_digit(*cur_)) return syntax_error_peek(kInvalidNumber);
  } else if (c >= '1' && c <= '9') {
    ++cur_;
    while (cur_ != end_ && is_digit(*cur_)) ++cur_;
  } else {
    if (cur_ != end_) ++cur_;
    return syntax_error(kInvalidNumber);
  }
  if (cur_ != end_ && *cur_ == '.') {
    ++cur_;
    bool any = false;
    while (cur_ != end_ && is_digit(*cur_)) {
      ++cur_;
      any = true;
    }
    if (!any) return syntax_error_peek(kInvalidNumber);
  }
  if (cur_ != end_ && (*cur_ == 'e' || *cur_ == 'E')) {
    ++cur_;
    if (cur_ != end_ && (*cur_ == '+' || *cur_ == '-')) ++cur_;
    // The zero byte stands for the end of the text; it is no digit, so "1e" fails the test below.
    char d = cur_ == end_ ? '\0' : *cur_;
    if (cur_ != end_) ++cur_;
    if (!is_digit(d)) return syntax_error(kInvalidNumber);
    while (cur_ != end_ && is_digit(*cur_)) ++cur_;
  }
  return true;
}

// Checks one value for form without keeping it. Iterative, with the open brackets on a heap stack,
// so that deep nesting in an ignored member costs memory bounded by the text, not stack.
bool Reader::skip_value() {
  // Replaces the recursion of read_any. It does not call enter, so the nesting limit does not
  // apply to a skipped value. For [[],1] it grows to "[[", shrinks to "[" at the first closing
  // bracket, and is empty at the last.
  std::string open;  // the enclosing '[' and '{', innermost last
  for (;;) {
    int c = peek_ws();
    if (c < 0) return syntax_error_peek(kEofValue);
    bool opened = false;
    switch (c) {
      case 'n':
        eat();
        if (!parse_ident("ull")) return false;
        break;
      case 't':
        eat();
        if (!parse_ident("rue")) return false;
        break;
      case 'f':
        eat();
        if (!parse_ident("alse")) return false;
        break;
      case '-':
        eat();
        if (!skip_number()) return false;
        break;
      case '"':
        eat();
        if (!skip_str()) return false;
        break;
      case '[':
      case '{':
        eat();
        open.push_back(static_cast<char>(c));
        opened = true;
        break;
      default:
        if (c >= '0' && c <= '9') {
          if (!skip_number()) return false;
          break;
        }
        return syntax_error_peek("expected value");
    }
    // A scalar outside any bracket is the whole value.
    if (open.empty()) return true;
    // After a scalar, or right after an opening bracket: close what ends here.
    bool accept_comma = !opened;
    // Each turn closes one container or finds what comes next, so a run of brackets such as "]]}"
    // is handled here without going back to the outer loop.
    bool next_is_value = false;
    while (!next_is_value) {
      char frame = open.back();
      int d = peek_ws();
      if (d == ',' && accept_comma) {
        // Only the comma is consumed. What follows must be a value or key, so "[1,]" fails on the
        // outer loop's next turn with "expected value".
        eat();
        break;
      }
      if ((d == ']' && frame == '[') || (d == '}' && frame == '{')) {
        eat();
        open.pop_back();
        if (open.empty()) return true;
        // A container just closed is a finished element of the one around it, so a comma may
        // follow.
        accept_comma = true;
        continue;
      }
      if (d < 0) return syntax_error_peek(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      if (accept_comma) return syntax_error_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
      next_is_value = true;  // the first element or member of a just-opened container
    }
    // Inside an object the key and colon are taken here, so the outer loop always starts at a
    // value.
    if (open.back() == '{') {
      int d = peek_ws();
      if (d < 0) return syntax_error_peek("EOF while parsing an object");
      if (d != '"') return syntax_error_peek("key must be a string");
      eat();
      if (!skip_str()) return false;
      d = peek_ws();
      if (d < 0) return syntax_error_peek("EOF while parsing an object");
      if (d != ':') return syntax_error_peek("expected `:`");
      eat();
    }
  }
}

// ---------------------------------------------------------------- arrays and objects

bool Reader::enter() {
  // The bracket has not been consumed yet; the peek form counts it in the column. A caller must
  // not call leave after this failure.
  if (--remaining_depth_ == 0) return syntax_error_peek("recursion limit exceeded");
  return true;
}

// `first` starts as true and belongs to the caller; it tells a missing comma from none being due.
// `has` false with a true result means the closing bracket was reached but not consumed.
bool Reader::next_element(bool& first, bool& has) {
  has = false;
  int c = peek_ws();
  if (c == ']') return true;
  if (c < 0) return syntax_error_peek("EOF while parsing a list");
  if (c == ',' && !first) {
    eat();
    c = peek_ws();
  } else if (first) {
    first = false;
  } else {
    return syntax_error_peek("expected `,` or `]`");
  }
  // Only reachable behind a comma, since a bare "]" has returned above.
  if (c == ']') return syntax_error_peek("trailing comma");
  if (c < 0) return syntax_error_peek(kEofValue);
  has = true;
  return true;
}

bool Reader::end_array() {
  int c = peek_ws();
  if (c == ']') {
    eat();
    return true;
  }
  if (c == ',') {
    eat();
    return syntax_error_peek(peek_ws() == ']' ? "trailing comma" : "trailing characters");
  }
  if (c < 0) return syntax_error_peek("EOF while parsing a list");
  return syntax_error_peek("trailing characters");
}

// Same protocol as next_element. `key` lasts only until the next string is read, and the colon is
// left for object_colon.
bool Reader::next_key(bool& first, std::string_view& key, bool& has) {
  has = false;
  int c = peek_ws();
  if (c == '}') return true;
  if (c < 0) return syntax_error_peek("EOF while parsing an object");
  if (c == ',' && !first) {
    eat();
    c = peek_ws();
  } else if (first) {
    first = false;
  } else {
    return syntax_error_peek("expected `,` or `}`");
  }
  if (c == '"') {
    eat();
    if (!parse_str(key)) return false;
    has = true;
    return true;
  }
  if (c == '}') return syntax_error_peek("trailing comma");
  if (c < 0) return syntax_error_peek(kEofValue);
  return syntax_error_peek("key must be a string");
}

bool Reader::object_colon() {
  int c = peek_ws();
  if (c == ':') {
    eat();
    return true;
  }
  if (c < 0) return syntax_error_peek("EOF while parsing an object");
  return syntax_error_peek("expected `:`");
}

bool Reader::end_object() {
  int c = peek_ws();
  if (c == '}') {
    eat();
    return true;
  }
  if (c == ',') return syntax_error_peek("trailing comma");
  if (c < 0) return syntax_error_peek("EOF while parsing an object");
  return syntax_error_peek("trailing characters");
}

// To be called after the outermost value; anything still there but white space is an error.
bool Reader::end_of_text() {
  if (peek_ws() < 0) return true;
  return syntax_error_peek("trailing characters");
}

}  // namespace mendavor::json
