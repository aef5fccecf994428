// Text forms used in messages and output: quoted strings, doubles, error texts.
#include <charconv>
#include <cmath>
#include <string>

#include <unicode/uchar.h>

#include "json/error.h"
#include "json/reader.h"
#include "json/utf8.h"
#include "json/writer.h"

namespace mendavor::json {
namespace {

// The shortest round-trip digits of a finite double: value = 0.digits x 10^point.
struct Digits {
  bool negative = false;
  std::string digits;
  // May be zero or negative: 12.5 is "125" with point 2, 0.05 is "5" with point -1.
  int point = 0;
};

// Takes the scientific text of std::to_chars apart, for example "1.25e+01" into "125" and point 2.
// `d` must be finite, because "inf" and "nan" have no exponent to split at.
Digits shortest_digits(double d) {
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));
  Digits out;
  std::size_t pos = 0;
  if (text[pos] == '-') {
    out.negative = true;
    ++pos;
  }
  std::size_t e = text.find('e');
  for (std::size_t i = pos; i < e; ++i) {
    if (text[i] != '.') out.digits.push_back(text[i]);
  }
  int exponent = 0;
  // std::from_chars refuses a leading "+", so that sign is stepped over; a "-" is left for it to
  // read.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  // Scientific form has one digit before its point and Digits has none, hence one power of ten
  // more.
  out.point = exponent + 1;
  return out;
}

// Rust's rule for characters that its debug form writes as \u{..}: not printable (control,
// format, surrogate, private use, unassigned, separators other than the blank) or grapheme
// extending.
bool escape_in_debug(std::uint32_t cp) {
  // Printable ASCII is settled first, which also keeps the ordinary blank out of the space
  // separator case below.
  if (cp >= 0x20 && cp < 0x7F) return false;
  if (cp < 0x20 || cp == 0x7F) return true;
  auto c = static_cast<UChar32>(cp);
  if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR: return true;
    default: return false;
  }
}

}  // namespace

// Never uses an exponent, so 1e300 comes out with all its 301 integer digits. There is at least
// one digit on either side of the point: 0 gives "0.0".
std::string format_double(double d) {
  Digits v = shortest_digits(d);
  std::string out;
  if (v.negative) out.push_back('-');
  int length = static_cast<int>(v.digits.size());
  // 0.05 has digits "5" and point -1: "0.", one zero, then "5".
  if (v.point <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-v.point), '0');
    out.append(v.digits);
  } else if (v.point >= length) {
    out.append(v.digits);
    out.append(static_cast<std::size_t>(v.point - length), '0');
    out.append(".0");
  } else {
    out.append(v.digits, 0, static_cast<std::size_t>(v.point));
    out.push_back('.');
    out.append(v.digits, static_cast<std::size_t>(v.point));
  }
  return out;
}

// Plain notation for middling magnitudes, an exponent outside them: 1e15 gives
// "1000000000000000.0" but 1e16 gives "1e16", and 0.00001 stays plain while 0.000001 gives "1e-6".
std::string format_double_short(double d) {
  if (!std::isfinite(d)) return std::isnan(d) ? "NaN" : (d < 0 ? "-inf" : "inf");
  if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
  Digits v = shortest_digits(d);
  int length = static_cast<int>(v.digits.size());
  // `kk` is the place of the decimal point within the digits; `k` is the number of zeros missing
  // before it, negative when there is a fraction.
  int kk = v.point;
  int k = kk - length;
  std::string out;
  if (v.negative) out.push_back('-');
  if (k >= 0 && kk <= 16) {
    out.append(v.digits);
    out.append(static_cast<std::size_t>(k), '0');
    out.append(".0");
  } else if (kk > 0 && kk <= 16) {
    out.append(v.digits, 0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(v.digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(v.digits);
  } else {
    out.push_back(v.digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(v.digits, 1);
    }
    out.push_back('e');
    // Moving the point behind the first digit takes one off the power: "125" with kk -6 gives
    // "1.25e-7".
    out.append(std::to_string(kk - 1));
  }
  return out;
}

std::string debug_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    // Moves `pos` past the character, so [start, pos) are its source bytes.
    std::uint32_t cp = next_code_point(text, pos);
    switch (cp) {
      // Each `continue` goes on with the outer loop, past the general escaping below.
      case 0: out.append("\\0"); continue;
      case '\t': out.append("\\t"); continue;
      case '\r': out.append("\\r"); continue;
      case '\n': out.append("\\n"); continue;
      case '\\': out.append("\\\\"); continue;
      case '"': out.append("\\\""); continue;
      default: break;
    }
    if (escape_in_debug(cp)) {
      char hex[16];
      auto r = std::to_chars(hex, hex + sizeof hex, cp, 16);
      out.append("\\u{").append(hex, r.ptr).push_back('}');
    } else if (cp == 0xFFFD && text.compare(start, 3, "\xEF\xBF\xBD") != 0) {
      append_utf8(out, cp);  // an ill-formed byte shows as the replacement character
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  out.push_back('"');
  return out;
}

std::string Error::path_text() const {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const PathSegment& s = path[i];
    // An index takes no dot before it and a key takes one unless it comes first: "lines", 0,
    // "amount" gives "lines[0].amount".
    if (s.is_index()) {
      out.push_back('[');
      out.append(std::to_string(s.index));
      out.push_back(']');
    } else {
      if (i > 0) out.push_back('.');
      out.append(s.key);
    }
  }
  return out;
}

std::string Error::describe() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string Error::text() const {
  if (path.empty()) return describe();
  return path_text() + ": " + describe();
}

}  // namespace mendavor::json
