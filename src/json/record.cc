/*
 * Turns text into decimals, dates, integers, booleans and enum choices, and words the messages for
 * input that does not fit. For decimals and dates, the codecs take a string from the Reader and
 * pass it to the same parsers that the TextCodec functions use; a failure becomes a reader error,
 * which then gets its position. The two enum readers drive the Reader's cursor themselves and so
 * depend on its order of calls: enter before the brace is eaten, leave after the content. Nothing
 * is kept between calls except what the Reader and the output arguments hold.
 */
#include "json/record.h"

#include <charconv>

#include "json/writer.h"

namespace mendavor::json {
namespace {

constexpr std::string_view kDecimalExpected = "a Decimal type representing a fixed-point number";
constexpr std::string_view kDateExpected = "a formatted date string";

// Parses an unsigned 32-bit exponent: an optional '+' and digits only.
std::optional<std::uint32_t> parse_exponent(std::string_view text) {
  __int128 value = 0;
  std::string ignored;
  // Parsing as unsigned makes a '-' an invalid digit. The error text is dropped because callers
  // only need to know that the exponent is unusable.
  if (!parse_integer_text(text, false, 0, std::numeric_limits<std::uint32_t>::max(), value, ignored)) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// "1.25e1", "-3E-2": a plain decimal mantissa and a power of ten. A positive exponent beyond the
// mantissa's fraction digits multiplies and then drops trailing zeros (1.5e3 is 1500).
std::optional<Decimal> from_scientific(std::string_view text) {
  std::size_t e = text.find_first_of("eE");
  if (e == std::string_view::npos) return std::nullopt;
  auto base = Decimal::parse(text.substr(0, e));
  if (!base) return std::nullopt;
  std::string_view exponent_text = text.substr(e + 1);
  int scale = base->scale();
  if (!exponent_text.empty() && exponent_text.front() == '-') {
    auto exponent = parse_exponent(exponent_text.substr(1));
    if (!exponent || *exponent > static_cast<std::uint32_t>(Decimal::kMaxScale - scale)) return std::nullopt;
    // A negative exponent only raises the scale: "-3E-2" has mantissa -3 and scale 0, and becomes
    // -3 with scale 2, which is -0.03. The check above keeps the sum within kMaxScale.
    return Decimal::from_parts(base->mantissa(), scale + static_cast<int>(*exponent));
  }
  auto exponent = parse_exponent(exponent_text);
  if (!exponent) return std::nullopt;
  // While the fraction has enough digits, lowering the scale is exact and needs no multiplication:
  // "1.25e1" is 125 with scale 2, then 125 with scale 1, so 12.5.
  if (*exponent <= static_cast<std::uint32_t>(scale)) {
    return Decimal::from_parts(base->mantissa(), scale - static_cast<int>(*exponent));
  }
  // Bounds the loop below, so a huge exponent in the text cannot make it run long or overflow the
  // power.
  if (*exponent > static_cast<std::uint32_t>(Decimal::kMaxScale)) return std::nullopt;
  __int128 power = 1;
  for (std::uint32_t i = 0; i < *exponent; ++i) power *= 10;
  auto product = base->checked_mul(Decimal::from_parts(power, 0));
  if (!product) return std::nullopt;
  return product->normalized();
}

// The caller must make sure that from + count lies within the text; there is no bounds check here.
bool digits_at(std::string_view s, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// Expects digits_at to have accepted the same range, since any other byte would be folded into the
// number.
int number_at(std::string_view s, std::size_t from, std::size_t count) {
  int v = 0;
  for (std::size_t i = from; i < from + count; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

}  // namespace

// ---------------------------------------------------------------- messages

std::string missing_field_message(std::string_view field) {
  return "missing field `" + std::string(field) + "`";
}

std::string duplicate_field_message(std::string_view field) {
  return "duplicate field `" + std::string(field) + "`";
}

// The wording depends on the number of names: `A` for one, `A` or `B` for two, and one of `A`,
// `B`, `C` for more.
std::string unknown_variant_message(std::string_view variant, std::span<const std::string_view> names) {
  std::string out = "unknown variant `";
  out.append(variant).append("`, expected ");
  if (names.empty()) return "unknown variant `" + std::string(variant) + "`, there are no variants";
  if (names.size() == 1) return out.append("`").append(names[0]).append("`");
  if (names.size() == 2) return out.append("`").append(names[0]).append("` or `").append(names[1]).append("`");
  out.append("one of ");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.append(", ");
    out.append("`").append(names[i]).append("`");
  }
  return out;
}

std::string invalid_length_message(std::size_t given, std::string_view record, std::size_t fields) {
  return "invalid length " + std::to_string(given) + ", expected struct " + std::string(record) + " with " +
         std::to_string(fields) + (fields == 1 ? " element" : " elements");
}

// ---------------------------------------------------------------- text conversions

std::optional<Decimal> parse_decimal_text(std::string_view text) {
  if (auto plain = Decimal::parse_plain(text)) return *plain;
  return std::nullopt;
}

// Accepts more than parse_decimal_text: what Decimal::parse refuses gets a second try as
// scientific notation.
std::optional<Decimal> parse_stored_decimal_text(std::string_view text) {
  if (auto plain = Decimal::parse(text)) return *plain;
  return from_scientific(text);
}

std::expected<Date, std::string> parse_date_text(std::string_view text) {
  // The common form "2024-01-31" without the general parser.
  if (text.size() == 10 && text[4] == '-' && text[7] == '-' && digits_at(text, 0, 4) && digits_at(text, 5, 2) &&
      digits_at(text, 8, 2)) {
    // Digits in the right places do not make a date. One that is_valid_date refuses falls through
    // to the general parser, which then supplies the error text.
    int y = number_at(text, 0, 4);
    auto m = static_cast<unsigned>(number_at(text, 5, 2));
    auto d = static_cast<unsigned>(number_at(text, 8, 2));
    if (is_valid_date(y, m, d)) return Date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
  }
  // The trailing blank of the pattern accepts white space at the end.
  return parse_date(text, "%Y-%m-%d ");
}

// Both bounds are inclusive. On failure `error` is set and `out` keeps its old value.
bool parse_integer_text(std::string_view text, bool is_signed, __int128 min, __int128 max, __int128& out,
                        std::string& error) {
  if (text.empty()) {
    error = "cannot parse integer from empty string";
    return false;
  }
  bool positive = true;
  std::string_view digits = text;
  // A lone sign must be refused here, because the loop would see no digits and return 0.
  if ((text[0] == '+' || text[0] == '-') && text.size() == 1) {
    error = "invalid digit found in string";
    return false;
  }
  // For an unsigned target a leading '-' stays in `digits`, so "-5" is reported as an invalid
  // digit and not as too small.
  if (text[0] == '+') {
    digits.remove_prefix(1);
  } else if (text[0] == '-' && is_signed) {
    positive = false;
    digits.remove_prefix(1);
  }
  __int128 value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') {
      error = "invalid digit found in string";
      return false;
    }
    int digit = c - '0';
    if (positive) {
      // Tests before multiplying, so the value never passes the bound. With max 255 and value 25,
      // digit 5 gives 250 / 10 = 25 and is accepted; digit 6 gives 249 / 10 = 24 and is refused.
      if (value > (max - digit) / 10) {
        error = "number too large to fit in target type";
        return false;
      }
      value = value * 10 + digit;
    } else {
      // Negative numbers are built downwards, so min is reached without negating a larger positive
      // value. With min -128 and value -12, digit 8 gives -120 / 10 = -12 and passes; digit 9
      // gives -119 / 10 = -11 and fails.
      if (value < (min + digit) / 10) {
        error = "number too small to fit in target type";
        return false;
      }
      value = value * 10 - digit;
    }
  }
  out = value;
  return true;
}

// Only the exact lower-case words match; "True" or " true" is an error.
bool TextCodec<bool>::parse(std::string_view text, bool& out, std::string& error) {
  if (text == "true") {
    out = true;
    return true;
  }
  if (text == "false") {
    out = false;
    return true;
  }
  error = "provided string was not `true` or `false`";
  return false;
}

bool TextCodec<Decimal>::parse(std::string_view text, Decimal& out, std::string& error) {
  if (auto d = parse_decimal_text(text)) {
    out = *d;
    return true;
  }
  // There is no Reader here to word the error, so the "invalid value" prefix is written out.
  error = "invalid value: string " + debug_quoted(text) + ", expected " + std::string(kDecimalExpected);
  return false;
}

bool TextCodec<Date>::parse(std::string_view text, Date& out, std::string& error) {
  auto d = parse_date_text(text);
  if (!d) {
    error = std::move(d).error();
    return false;
  }
  out = *d;
  return true;
}

// ---------------------------------------------------------------- codecs

bool Codec<Decimal>::read(Reader& r, Decimal& out) {
  std::string_view s;
  if (!r.read_str(s, kDecimalExpected)) return false;
  if (auto d = parse_decimal_text(s)) {
    out = *d;
    return true;
  }
  // The message is built while `s` is still valid, as the next string read would end the view. The
  // error has no position until fix_position gives it the one after the string.
  r.invalid_value("string " + debug_quoted(s), kDecimalExpected);
  r.fix_position();
  return false;
}

void Codec<Decimal>::write(Writer& w, const Decimal& in) {
  w.string(in.to_string());
}

bool Codec<Date>::read(Reader& r, Date& out) {
  std::string_view s;
  if (!r.read_str(s, kDateExpected)) return false;
  auto d = parse_date_text(s);
  if (d) {
    out = *d;
    return true;
  }
  r.data_error(std::move(d).error());
  r.fix_position();
  return false;
}

void Codec<Date>::write(Writer& w, const Date& in) {
  w.string(format_date(in));
}

// Accepts "Name" or {"Name": null}. In the object form `index` is set before the rest is checked,
// so callers must ignore it when the result is false.
bool read_plain_enum(Reader& r, std::span<const std::string_view> names, std::size_t& index) {
  auto lookup = [&](std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) {
        index = i;
        return true;
      }
    }
    r.data_error(unknown_variant_message(name, names));
    r.fix_position();
    return false;
  };
  int c = r.peek_ws();
  if (c == '"') {
    std::string_view name;
    return r.read_str(name, "variant identifier") && lookup(name);
  }
  if (c == '{') {
    // {"Name": null}
    if (!r.enter()) return false;
    r.eat();
    std::string_view name;
    if (!r.read_str(name, "variant identifier") || !lookup(name) || !r.object_colon()) return false;
    // The end of the text is caught before the null test, so that it is reported as such and not
    // as a wrong type.
    if (r.peek_ws() < 0) return r.syntax_error_peek("EOF while parsing a value");
    bool was_null = false;
    if (!r.read_null(was_null)) return false;
    if (!was_null) return r.invalid_type_here("unit");
    r.leave();
    int end = r.peek_ws();
    if (end == '}') {
      r.eat();
      return true;
    }
    // Only one member is allowed: in {"A": null, "B": null} the comma lands here as "expected
    // value".
    return r.syntax_error(end < 0 ? "EOF while parsing an object" : "expected value");
  }
  if (c < 0) return r.syntax_error_peek("EOF while parsing a value");
  return r.syntax_error_peek("expected value");
}

// Finds the tag wherever it stands in the object and gathers the other members as a new JSON
// object for a later read. {"a": 1, "type": "X", "b": [2]} selects X and leaves {"a":1,"b":[2]}.
// On failure `fields_json` may hold an unfinished object.
bool read_tagged_object(Reader& r, std::string_view enum_name, std::span<const std::string_view> tags, std::size_t& tag,
                        std::string& fields_json) {
  constexpr std::string_view kTag = "type";
  int c = r.peek_ws();
  if (c < 0) return r.syntax_error_peek("EOF while parsing a value");
  if (c != '{') return r.invalid_type_here("internally tagged enum " + std::string(enum_name));
  if (!r.enter()) return false;
  r.eat();
  fields_json = "{";
  bool have_tag = false;
  bool ok = true;
  bool first = true;
  bool first_field = true;
  for (;;) {
    bool has = false;
    std::string_view key;
    if (!r.next_key(first, key, has)) {
      ok = false;
      break;
    }
    if (!has) break;
    if (key == kTag) {
      if (have_tag) {
        // Has no position yet; the fix_position at the end of the function supplies it.
        ok = r.data_error(duplicate_field_message(kTag));
        break;
      }
      std::string_view name;
      if (!r.object_colon() || !r.read_str(name, "variant identifier")) {
        r.add_path_key(kTag);
        ok = false;
        break;
      }
      have_tag = false;
      for (std::size_t i = 0; i < tags.size(); ++i) {
        if (tags[i] == name) {
          tag = i;
          have_tag = true;
        }
      }
      if (!have_tag) {
        r.data_error(unknown_variant_message(name, tags));
        // The position is taken right after the name. The fix_position at the end only fills in an
        // error that still lacks one.
        r.fix_position();
        r.add_path_key(kTag);
        ok = false;
        break;
      }
      continue;
    }
    // The key is needed after the value has been read, but its view lasts only until the next
    // string is read.
    std::string key_copy(key);
    if (!r.object_colon()) {
      r.add_path_key(key_copy);
      ok = false;
      break;
    }
    // Moves to the first byte of the value, so that the copied slice does not start with white
    // space.
    r.peek_ws();
    std::size_t start = r.offset();
    Value ignored;
    // The tree is thrown away. The call checks the value and leaves the cursor at its end, which
    // closes the slice that began at `start`.
    if (!r.read_value(ignored)) {
      r.add_path_key(key_copy);
      ok = false;
      break;
    }
    // Repeated keys other than the tag are all copied; refusing or merging them is left to whoever
    // reads `fields_json`.
    if (!first_field) fields_json.push_back(',');
    first_field = false;
    append_quoted(fields_json, key_copy);
    fields_json.push_back(':');
    // Copies the source bytes unchanged, so a number such as 1.50 keeps its spelling.
    fields_json.append(r.text().substr(start, r.offset() - start));
  }
  if (ok && !have_tag) ok = r.data_error(missing_field_message(kTag));
  r.leave();
  // Runs after a failure too, which is harmless to the message because the reader keeps its first
  // error. For a missing tag it consumes the '}', so the position set below lies after the object.
  if (!r.end_object()) ok = false;
  if (!ok) {
    r.fix_position();
    return false;
  }
  fields_json.push_back('}');
  return true;
}

}  // namespace mendavor::json
