// JSON forms of values and records: one codec per kind, and records described by field tables.
//
// A record's JSON form is fixed by a table of its fields in declaration order, each with its wire
// name, presence rule and (for writers) whether it is left out when empty. The record's header
// declares the codec, its .cc gives the table:
//
//   // in the header, inside namespace mendavor::json
//   MENDAVOR_JSON_RECORD(IdPayload);
//
//   // in the .cc, inside namespace mendavor::json
//   constexpr FieldDef<IdPayload> kIdPayloadFields[] = {
//       field<&IdPayload::id>("id"),
//       field<&IdPayload::company_id>("company_id", Presence::OptionalDefaulted, Omit::WhenEmpty),
//   };
//   MENDAVOR_JSON_FIELDS(IdPayload, kIdPayloadFields)
//
// A table that needs more than a list (a template, a second form of the same record) is written
// out as `desc()` with `MENDAVOR_JSON_RECORD_DEFINE`.
//
// The same table drives reading a JSON object (keys in any order, unknown keys skipped, repeated
// and missing fields refused), reading the array form (values in declaration order), writing,
// and reading the record from a query string (values as text).
//
// Kinds and what they accept (the name after "expected" in messages):
//   std::string "a string" (std::string_view: written only); bool "a boolean"; integers
//   "i8".."u64" (JSON numbers without fraction or exponent, within range); double "f64"; Decimal
//   a JSON string of decimal text in plain notation ("a Decimal type representing a fixed-point
//   number"); Date a JSON string year-month-day ("a formatted date string");
//   std::optional<T> null or T; std::vector<T> an array ("a sequence"); Value anything; plain
//   enums (EnumNames) a variant name, or an object with the name as its only key and null as its
//   value; records "struct Name".
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/member_pointer.h"
#include "json/codec_fwd.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace mendavor::json {

// ---------------------------------------------------------------- texts of messages

std::string missing_field_message(std::string_view field);
std::string duplicate_field_message(std::string_view field);
// "unknown variant `x`, expected `A`" / "`A` or `B`" / "one of `A`, `B`, `C`".
std::string unknown_variant_message(std::string_view variant, std::span<const std::string_view> names);
// "invalid length 7, expected struct Transaction with 11 elements".
std::string invalid_length_message(std::size_t given, std::string_view record, std::size_t fields);

// ---------------------------------------------------------------- conversions of text

// Decimal text in plain notation only (Decimal::parse_plain): "12.50", "-3", never "1.25e1".
std::optional<Decimal> parse_decimal_text(std::string_view text);
// Decimal text as earlier versions accepted it from clients, for what they stored: plain notation
// first, then scientific notation ("1.25e1").
std::optional<Decimal> parse_stored_decimal_text(std::string_view text);
// A date year-month-day; one-digit months and days, and blanks before each number and at the end,
// are accepted. Failure: the date parser's reason text.
std::expected<Date, std::string> parse_date_text(std::string_view text);

// The integer conversion of query strings and path segments: an optional '+' (or '-' for signed
// types) and decimal digits. Failure texts: "cannot parse integer from empty string", "invalid
// digit found in string", "number too large to fit in target type", "number too small to fit in
// target type".
bool parse_integer_text(std::string_view text, bool is_signed, __int128 min, __int128 max, __int128& out,
                        std::string& error);

// ---------------------------------------------------------------- scalar codecs

template <class I>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}

template <class I>
concept JsonInteger = std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char> && sizeof(I) <= 8;

template <>
struct Codec<std::string> {
  static bool read(Reader& r, std::string& out) {
    std::string_view s;
    if (!r.read_str(s, "a string")) return false;
    out.assign(s);
    return true;
  }
  static void write(Writer& w, const std::string& in) { w.string(in); }
};

// A view of a text, for records that are only written (a view has nothing to own what a read
// would give it, so reading one fails).
template <>
struct Codec<std::string_view> {
  static bool read(Reader& r, std::string_view&) { return r.data_error("a text that is only written"); }
  static void write(Writer& w, std::string_view in) { w.string(in); }
};

template <>
struct Codec<bool> {
  static bool read(Reader& r, bool& out) { return r.read_bool(out, "a boolean"); }
  static void write(Writer& w, bool in) { w.boolean(in); }
};

template <JsonInteger I>
struct Codec<I> {
  static bool read(Reader& r, I& out) {
    constexpr std::string_view name = integer_name<I>();
    ParsedNumber n;
    if (!r.read_number(n, name)) return false;
    using L = std::numeric_limits<I>;
    switch (n.kind) {
      case ParsedNumber::Kind::Unsigned:
        if (n.u <= static_cast<std::uint64_t>(L::max())) {
          out = static_cast<I>(n.u);
          return true;
        }
        r.invalid_value(n.unexpected(), name);
        break;
      case ParsedNumber::Kind::Signed:
        if (std::is_signed_v<I> && n.i >= static_cast<std::int64_t>(L::min())) {
          out = static_cast<I>(n.i);
          return true;
        }
        r.invalid_value(n.unexpected(), name);
        break;
      case ParsedNumber::Kind::Float: r.invalid_type(n.unexpected(), name); break;
    }
    r.fix_position();
    return false;
  }
  static void write(Writer& w, I in) {
    if constexpr (std::is_signed_v<I>) {
      w.integer(in);
    } else {
      w.unsigned_integer(in);
    }
  }
};

template <>
struct Codec<double> {
  static bool read(Reader& r, double& out) {
    ParsedNumber n;
    if (!r.read_number(n, "f64")) return false;
    out = n.kind == ParsedNumber::Kind::Unsigned ? static_cast<double>(n.u)
          : n.kind == ParsedNumber::Kind::Signed ? static_cast<double>(n.i)
                                                 : n.f;
    return true;
  }
  static void write(Writer& w, double in) { w.number(in); }
};

template <>
struct Codec<Decimal> {
  static bool read(Reader& r, Decimal& out);
  // The decimal's text, as a JSON string ("121.00").
  static void write(Writer& w, const Decimal& in);
};

template <>
struct Codec<Date> {
  static bool read(Reader& r, Date& out);
  // "%Y-%m-%d" as a JSON string.
  static void write(Writer& w, const Date& in);
};

template <>
struct Codec<Value> {
  static bool read(Reader& r, Value& out) { return r.read_value(out); }
  static void write(Writer& w, const Value& in) { w.value(in); }
};

template <class T>
struct Codec<std::optional<T>> {
  static bool read(Reader& r, std::optional<T>& out) {
    bool was_null = false;
    if (!r.read_null(was_null)) return false;
    if (was_null) {
      out.reset();
      return true;
    }
    return Codec<T>::read(r, out.emplace());
  }
  static void write(Writer& w, const std::optional<T>& in) {
    if (in) {
      Codec<T>::write(w, *in);
    } else {
      w.null();
    }
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static bool read(Reader& r, std::vector<T>& out) {
    int c = r.peek_ws();
    if (c < 0) return r.syntax_error_peek("EOF while parsing a value");
    if (c != '[') return r.invalid_type_here("a sequence");
    if (!r.enter()) return false;
    r.eat();
    out.clear();
    bool ok = true;
    bool first = true;
    for (std::size_t i = 0;; ++i) {
      bool has = false;
      if (!r.next_element(first, has)) {
        ok = false;
        break;
      }
      if (!has) break;
      if (!Codec<T>::read(r, out.emplace_back())) {
        r.add_path_index(i);
        ok = false;
        break;
      }
    }
    r.leave();
    if (!r.end_array()) ok = false;
    if (!ok) r.fix_position();
    return ok;
  }
  static void write(Writer& w, const std::vector<T>& in) {
    w.begin_array();
    for (const T& item : in) Codec<T>::write(w, item);
    w.end_array();
  }
};

// ---------------------------------------------------------------- plain enums

// Specialise with `static constexpr std::array<std::string_view, N> names` listing the wire names
// in the order of the enum's values (which must be 0, 1, 2, ...).
template <class E>
struct EnumNames;

template <class E>
concept PlainEnum = std::is_enum_v<E> && requires {
  EnumNames<E>::names;
};

// A variant name (or a one-key object naming it, with null as its value) into its index.
bool read_plain_enum(Reader& r, std::span<const std::string_view> names, std::size_t& index);

template <PlainEnum E>
struct Codec<E> {
  static bool read(Reader& r, E& out) {
    std::size_t index = 0;
    if (!read_plain_enum(r, EnumNames<E>::names, index)) return false;
    out = static_cast<E>(index);
    return true;
  }
  static void write(Writer& w, E in) { w.string(EnumNames<E>::names[static_cast<std::size_t>(in)]); }
};

template <PlainEnum E>
std::string_view enum_name(E value) {
  return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

// ---------------------------------------------------------------- conversions from query text

// TextCodec<V>::parse(text, out, error): the value of a query key or path segment.
template <class V, class Enable = void>
struct TextCodec;

template <class V>
concept HasTextCodec = requires(std::string_view s, V& v, std::string& e) {
  TextCodec<V>::parse(s, v, e);
};

template <>
struct TextCodec<std::string> {
  static bool parse(std::string_view text, std::string& out, std::string&) {
    out.assign(text);
    return true;
  }
};

template <JsonInteger I>
struct TextCodec<I> {
  static bool parse(std::string_view text, I& out, std::string& error) {
    __int128 value = 0;
    if (!parse_integer_text(text, std::is_signed_v<I>, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(),
                            value, error)) {
      return false;
    }
    out = static_cast<I>(value);
    return true;
  }
};

template <>
struct TextCodec<bool> {
  static bool parse(std::string_view text, bool& out, std::string& error);
};

template <>
struct TextCodec<Decimal> {
  static bool parse(std::string_view text, Decimal& out, std::string& error);
};

template <>
struct TextCodec<Date> {
  static bool parse(std::string_view text, Date& out, std::string& error);
};

template <HasTextCodec V>
struct TextCodec<std::optional<V>> {
  static bool parse(std::string_view text, std::optional<V>& out, std::string& error) {
    return TextCodec<V>::parse(text, out.emplace(), error);
  }
};

template <PlainEnum E>
struct TextCodec<E> {
  static bool parse(std::string_view text, E& out, std::string& error) {
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == text) {
        out = static_cast<E>(i);
        return true;
      }
    }
    error = unknown_variant_message(text, names);
    return false;
  }
};

// ---------------------------------------------------------------- records

enum class Presence : std::uint8_t {
  // Absent: "missing field `{}`"; null: refused as the wrong type unless the kind takes null.
  Required,
  // Absent or null: empty. In the array form the element must be there (null allowed).
  Optional,
  // Absent: the kind's default (false, 0, empty); null is refused as the wrong type. May be left
  // off the end of the array form.
  Defaulted,
  // As Optional, and may be left off the end of the array form.
  OptionalDefaulted,
};

enum class Omit : std::uint8_t { Never, WhenEmpty };

template <class T>
struct FieldDef {
  std::string_view name;
  Presence presence = Presence::Required;
  Omit omit = Omit::Never;
  bool (*read)(Reader&, T&) = nullptr;
  void (*write)(Writer&, const T&) = nullptr;
  bool (*is_empty)(const T&) = nullptr;
  void (*reset)(T&) = nullptr;
  // Null for kinds without a text form (lists, nested records).
  bool (*read_text)(std::string_view, T&, std::string&) = nullptr;
};

template <class T>
struct RecordDesc {
  std::string_view name;
  std::span<const FieldDef<T>> fields;
};

namespace detail {
using mendavor::MemberPointer;
template <class V>
struct IsOptional : std::false_type {};
template <class V>
struct IsOptional<std::optional<V>> : std::true_type {};

// Reaches the member `Member` of a record.
template <auto Member>
struct DirectMember {
  using Class = typename MemberPointer<decltype(Member)>::Class;
  using Value = typename MemberPointer<decltype(Member)>::Value;
  static Value& of(Class& obj) { return obj.*Member; }
  static const Value& of(const Class& obj) { return obj.*Member; }
};

// Reaches the member `Member` of the record held in the member `Outer`.
template <auto Outer, auto Member>
struct NestedMember {
  using Class = typename MemberPointer<decltype(Outer)>::Class;
  using Inner = typename MemberPointer<decltype(Outer)>::Value;
  using Value = typename MemberPointer<decltype(Member)>::Value;
  static_assert(std::is_same_v<Inner, typename MemberPointer<decltype(Member)>::Class>,
                "the inner member belongs to the outer member's record");
  static Value& of(Class& obj) { return (obj.*Outer).*Member; }
  static const Value& of(const Class& obj) { return (obj.*Outer).*Member; }
};

template <class Access>
constexpr FieldDef<typename Access::Class> field_by(std::string_view name, Presence presence, Omit omit) {
  using T = typename Access::Class;
  using V = typename Access::Value;
  FieldDef<T> f;
  f.name = name;
  f.presence = presence;
  f.omit = omit;
  f.read = [](Reader& r, T& obj) { return Codec<V>::read(r, Access::of(obj)); };
  f.write = [](Writer& w, const T& obj) { Codec<V>::write(w, Access::of(obj)); };
  f.is_empty = [](const T& obj) {
    if constexpr (IsOptional<V>::value) {
      return !Access::of(obj).has_value();
    } else if constexpr (requires { Access::of(obj).empty(); }) {
      return Access::of(obj).empty();
    } else {
      return false;
    }
  };
  f.reset = [](T& obj) { Access::of(obj) = V{}; };
  if constexpr (HasTextCodec<V>) {
    f.read_text = [](std::string_view text, T& obj, std::string& error) {
      return TextCodec<V>::parse(text, Access::of(obj), error);
    };
  }
  return f;
}

}  // namespace detail

// The table entry of the member `Member`, its kind taken from the member's type.
template <auto Member>
constexpr FieldDef<typename detail::MemberPointer<decltype(Member)>::Class> field(
    std::string_view name, Presence presence = Presence::Required, Omit omit = Omit::Never) {
  return detail::field_by<detail::DirectMember<Member>>(name, presence, omit);
}

// The table entry of `Member` of the record held in `Outer`, read and written at the outer
// record's own level: a request that is a domain record plus a few keys of its own lists the
// record's fields next to its own, in one flat JSON object.
//   field_in<&QuickBookBody::booking, &QuickBooking::kind>("kind"),
template <auto Outer, auto Member>
constexpr FieldDef<typename detail::MemberPointer<decltype(Outer)>::Class> field_in(
    std::string_view name, Presence presence = Presence::Required, Omit omit = Omit::Never) {
  return detail::field_by<detail::NestedMember<Outer, Member>>(name, presence, omit);
}

// A Defaulted (or OptionalDefaulted) field whose default is not the kind's empty value: `reset`
// sets it when the field is absent.
//   defaulting_to(field_in<&RulePayload::rule, &MatchRule::priority>("priority", Presence::Defaulted),
//                 [](RulePayload& p) { p.rule.priority = 100; }),
template <class T>
constexpr FieldDef<T> defaulting_to(FieldDef<T> f, std::type_identity_t<void (*)(T&)> reset) {
  f.reset = reset;
  return f;
}

namespace detail {

inline constexpr std::size_t kNoField = static_cast<std::size_t>(-1);

// Fields are usually sent in declaration order: try the one after the last match first.
template <class T>
std::size_t find_field(std::span<const FieldDef<T>> fields, std::string_view key, std::size_t hint) {
  if (hint < fields.size() && fields[hint].name == key) return hint;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name == key) return i;
  }
  return kNoField;
}

template <class T>
bool read_record_members(Reader& r, T& obj, const RecordDesc<T>& desc) {
  std::uint64_t seen = 0;
  bool first = true;
  std::size_t hint = 0;
  for (;;) {
    bool has = false;
    std::string_view key;
    if (!r.next_key(first, key, has)) return false;
    if (!has) break;
    std::size_t index = find_field(desc.fields, key, hint);
    if (index == kNoField) {
      if (!r.object_colon() || !r.skip_value()) {
        r.add_path_key(key);
        return false;
      }
      continue;
    }
    const FieldDef<T>& f = desc.fields[index];
    if (seen & (std::uint64_t{1} << index)) return r.data_error(duplicate_field_message(f.name));
    seen |= std::uint64_t{1} << index;
    hint = index + 1;
    if (!r.object_colon() || !f.read(r, obj)) {
      r.add_path_key(f.name);
      return false;
    }
  }
  for (std::size_t i = 0; i < desc.fields.size(); ++i) {
    if (seen & (std::uint64_t{1} << i)) continue;
    const FieldDef<T>& f = desc.fields[i];
    if (f.presence == Presence::Required) return r.data_error(missing_field_message(f.name));
    f.reset(obj);
  }
  return true;
}

template <class T>
bool read_record_elements(Reader& r, T& obj, const RecordDesc<T>& desc) {
  bool first = true;
  for (std::size_t i = 0; i < desc.fields.size(); ++i) {
    const FieldDef<T>& f = desc.fields[i];
    bool has = false;
    if (!r.next_element(first, has)) return false;
    if (!has) {
      if (f.presence == Presence::Defaulted || f.presence == Presence::OptionalDefaulted) {
        f.reset(obj);
        continue;
      }
      return r.data_error(invalid_length_message(i, desc.name, desc.fields.size()));
    }
    if (!f.read(r, obj)) {
      r.add_path_index(i);
      return false;
    }
  }
  return true;
}

}  // namespace detail

// Reads a record from a JSON object or from its array form.
template <class T>
bool read_record(Reader& r, T& obj, const RecordDesc<T>& desc) {
  // The seen-fields set of the object form is one 64-bit word.
  if (desc.fields.size() > 64) return r.data_error("record " + std::string(desc.name) + " has more than 64 fields");
  int c = r.peek_ws();
  if (c < 0) return r.syntax_error_peek("EOF while parsing a value");
  bool ok = false;
  if (c == '{') {
    if (!r.enter()) return false;
    r.eat();
    ok = detail::read_record_members(r, obj, desc);
    r.leave();
    if (!r.end_object()) ok = false;
  } else if (c == '[') {
    if (!r.enter()) return false;
    r.eat();
    ok = detail::read_record_elements(r, obj, desc);
    r.leave();
    if (!r.end_array()) ok = false;
  } else {
    return r.invalid_type_here("struct " + std::string(desc.name));
  }
  if (!ok) r.fix_position();
  return ok;
}

// Writes a record as a JSON object, fields in table order.
template <class T>
void write_record(Writer& w, const T& obj, const RecordDesc<T>& desc) {
  w.begin_object();
  for (const FieldDef<T>& f : desc.fields) {
    if (f.omit == Omit::WhenEmpty && f.is_empty(obj)) continue;
    w.key(f.name);
    f.write(w, obj);
  }
  w.end_object();
}

// Defines read and write of a record declared with MENDAVOR_JSON_RECORD from its desc(); use
// inside namespace mendavor::json.
#define MENDAVOR_JSON_RECORD_DEFINE(Type)                   \
  bool Codec<Type>::read(Reader& reader, Type& out) {       \
    return read_record(reader, out, desc());                \
  }                                                         \
  void Codec<Type>::write(Writer& writer, const Type& in) { \
    write_record(writer, in, desc());                       \
  }

// Defines the whole codec of a record declared with MENDAVOR_JSON_RECORD from its field table:
// desc(), named after the type without its namespaces, and read and write. Use inside namespace
// mendavor::json, as the example at the top of this file shows.
#define MENDAVOR_JSON_FIELDS(Type, fields) \
  MENDAVOR_JSON_NAMED_FIELDS(Type, std::string_view(#Type).substr(std::string_view(#Type).rfind(':') + 1), fields)

// The same with the record's name in messages given (`"variant BulkAction::MoveAccount"`).
#define MENDAVOR_JSON_NAMED_FIELDS(Type, name, fields)     \
  const RecordDesc<Type>& Codec<Type>::desc() {            \
    static constexpr RecordDesc<Type> kDesc{name, fields}; \
    return kDesc;                                          \
  }                                                        \
  MENDAVOR_JSON_RECORD_DEFINE(Type)

// ---------------------------------------------------------------- tagged enums

// Reads an internally tagged enum: an object whose key `type` names the variant (by `tags`) and
// whose other keys are that variant's fields, in any order. `read_variant(tag, fields, out)` reads
// the fields from a reader over an object holding all members but `type`; a failure there carries
// the path of the tagged object itself and takes its position from the enclosing value.
bool read_tagged_object(Reader& r, std::string_view enum_name, std::span<const std::string_view> tags, std::size_t& tag,
                        std::string& fields_json);

template <class T>
bool read_tagged(Reader& r, std::string_view enum_name, std::span<const std::string_view> tags,
                 bool (*read_variant)(std::size_t tag, Reader& fields, T& out), T& out) {
  std::size_t tag = 0;
  std::string fields_json;
  if (!read_tagged_object(r, enum_name, tags, tag, fields_json)) return false;
  Reader fields(fields_json);
  if (read_variant(tag, fields, out)) return true;
  return r.data_error(fields.take_error().message);
}

// ---------------------------------------------------------------- whole texts

// Reads `text` as one T followed by nothing but white space.
template <class T>
bool read_whole(std::string_view text, T& out, Error& error) {
  Reader r(text);
  if (Codec<T>::read(r, out) && r.end_of_text()) return true;
  error = r.take_error();
  return false;
}

// The JSON text of one T.
template <class T>
std::string write_to_string(const T& value) {
  Writer w;
  Codec<T>::write(w, value);
  return std::move(w).take();
}

}  // namespace mendavor::json
