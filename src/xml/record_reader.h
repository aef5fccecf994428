// Reading XML elements into plain records declared as tables of fields, in one forward pass.
//
// A record type R declares its fields with an overload `record_fields(const R*)` (found by
// argument-dependent lookup) returning a span of Field<R>. Each field names its child element
// (by local name: a namespace prefix never matters), and its kind follows from the member type:
// std::string, an integer (std::int64_t, std::int32_t, std::uint8_t) or a record is required,
// std::optional<...> optional, std::vector<...> a list of elements standing directly one after
// another (`defaulted` makes a text that reads as empty when absent). Unknown children are
// skipped whole; texts are trimmed; an empty element is present. An optional element that carries
// xsi:nil="true" (or "1"), or stands in a record element that does, gives nothing. The reading
// stops at the first fault with one text: "missing field `X`", "duplicate field `X`",
// "invalid type: string \"X\", expected i64" (i32, u8; or "struct R" for text inside a run of
// `list_of` items), the start-tag-not-closed text, or libxml2's own.
//
// To add a value type: overload `read_value` for it beside the text and integer ones.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "core/member_pointer.h"
#include "xml/reader.h"

namespace mendavor::xml {

using ReadResult = std::expected<void, std::string>;

class RecordReader;

// Defaulted: a text that reads as the empty text when its element is absent.
enum class FieldKind { Required, Defaulted, Optional, List, OwnText, Attribute };

template <class R>
struct Field {
  std::string_view name;   // the declared name, also the one in messages
  std::string_view alias;  // another element name that fills the same field; empty when none
  FieldKind kind;
  ReadResult (*read)(RecordReader&, R&);  // reads the child at the cursor into the record
  // For OwnText and Attribute: stores the text found (absent: no such attribute).
  void (*assign)(R&, std::optional<std::string>) = nullptr;
  // For a List declared with list_of: the item record's name, for the error on text that is not
  // blank inside the run of items. Empty: such text is ignored.
  std::string_view item;
  // Called once the child element is read into the record (for a list: each item, the last one in
  // the vector), while the walk goes on: a reader that hands records on as they come (the audit
  // file's bookings) hooks here. A failure stops the reading with its text.
  ReadResult (*after)(RecordReader&, R&) = nullptr;

  // This field with `hook` as its `after`.
  constexpr Field then(ReadResult (*hook)(RecordReader&, R&)) const {
    Field f = *this;
    f.after = hook;
    return f;
  }
};

// The walk over the document: the shared reader, the elements open on the way down (for the
// end-of-input text) and the wording of faults.
class RecordReader {
 public:
  explicit RecordReader(Reader& reader) : reader_(reader) {}

  Reader& xml() { return reader_; }
  // Whatever the caller hands to its fields' `after` hooks (null when none); the walk never
  // touches it.
  void* listener() const { return listener_; }
  void set_listener(void* listener) { listener_ = listener; }
  // Moves to the root element; fails for a document without one.
  ReadResult to_root();
  // The text of the element at the cursor (rule: only character data, trimmed at both ends).
  ReadResult read_text(std::string& out);
  // Steps to the next node inside the element opened at `depth`: true on a child start tag or
  // text, false at the element's end tag.
  std::expected<bool, std::string> step_inside(int depth);
  ReadResult skip();

  void enter();  // the record element at the cursor is now open
  void leave();

  std::string fault_text() const;
  static std::string missing(std::string_view name);
  static std::string duplicate(std::string_view name);
  // "invalid type: string \"{text}\", expected {expected}", the text quoted with backslash escapes.
  static std::string invalid_type(std::string_view text, std::string_view expected);
  // Whether the element at the cursor carries xsi:nil with "true" or "1".
  bool at_nil() const;

 private:
  // Names as libxml2 interns them: they stay valid as long as the reader.
  struct Open {
    std::string_view qualified;
    std::string_view local;
    bool text = false;
  };
  Reader& reader_;
  std::vector<Open> open_;
  void* listener_ = nullptr;
};

template <class R>
ReadResult read_record(RecordReader& in, R& out);

// One value of a field from the element at the cursor.
inline ReadResult read_value(RecordReader& in, std::string& out) {
  return in.read_text(out);
}
// Decimal digits after at most one sign ('+' or '-'; '+' only for std::uint8_t), leading zeros
// allowed, within the type's range; anything else is the invalid-type error naming i64, i32 or u8.
ReadResult read_value(RecordReader& in, std::int64_t& out);
ReadResult read_value(RecordReader& in, std::int32_t& out);
ReadResult read_value(RecordReader& in, std::uint8_t& out);
template <class R>
requires std::is_class_v<R> ReadResult read_value(RecordReader& in, R& out) {
  return read_record(in, out);
}

namespace detail {
template <class T>
struct Kind {
  static constexpr FieldKind value = FieldKind::Required;
};
template <class T>
struct Kind<std::optional<T>> {
  static constexpr FieldKind value = FieldKind::Optional;
};
template <class T>
struct Kind<std::vector<T>> {
  static constexpr FieldKind value = FieldKind::List;
};
}  // namespace detail

// A field filled from the child element `name` (or `alias`), of the kind its member type says.
template <auto M>
constexpr auto field(std::string_view name, std::string_view alias = {}) {
  using R = typename MemberPointer<decltype(M)>::Class;
  using T = typename MemberPointer<decltype(M)>::Value;
  using K = detail::Kind<T>;
  return Field<R>{name, alias, K::value, [](RecordReader& in, R& record) -> ReadResult {
                    auto& member = record.*M;
                    if constexpr (K::value == FieldKind::Optional) {
                      return read_value(in, member.emplace());
                    } else if constexpr (K::value == FieldKind::List) {
                      return read_value(in, member.emplace_back());
                    } else {
                      return read_value(in, member);
                    }
                  }};
}

// A text field that reads as the empty text when its element is absent.
template <auto M>
constexpr auto defaulted(std::string_view name) {
  auto f = field<M>(name);
  f.kind = FieldKind::Defaulted;
  return f;
}

// A list field whose run of items admits only white space between them: other text there is the
// invalid-type error naming "struct {item_record}".
template <auto M>
constexpr auto list_of(std::string_view name, std::string_view item_record) {
  auto f = field<M>(name);
  f.item = item_record;
  return f;
}

// The record element's own character data, trimmed, into a text member.
template <auto M>
constexpr auto own_text() {
  using R = typename MemberPointer<decltype(M)>::Class;
  return Field<R>{{}, {}, FieldKind::OwnText, nullptr, [](R& record, std::optional<std::string> text) {
                    record.*M = std::move(text).value_or("");
                  }};
}

// An attribute of the record element without a namespace, into an optional text member.
// `name` must be a string literal (it is handed to libxml2 as a C string).
template <auto M>
constexpr auto attribute(std::string_view name) {
  using R = typename MemberPointer<decltype(M)>::Class;
  return Field<R>{name, {}, FieldKind::Attribute, nullptr, [](R& record, std::optional<std::string> text) {
                    record.*M = std::move(text);
                  }};
}

// Defines `record_fields` for `Record` from its field table, in declared order:
//   MENDAVOR_XML_FIELDS(CamtDomain, field<&CamtDomain::Cd>("Cd"))
// Used at namespace scope in the record's own namespace (argument-dependent lookup finds it).
#define MENDAVOR_XML_FIELDS(Record, ...)                                         \
  std::span<const ::mendavor::xml::Field<Record>> record_fields(const Record*) { \
    static constexpr ::mendavor::xml::Field<Record> kFields[] = {__VA_ARGS__};   \
    return kFields;                                                              \
  }

namespace detail {
void trim_text(std::string& text);
bool is_blank_text(std::string_view text);
}  // namespace detail

template <class R>
std::optional<std::size_t> field_index(std::span<const Field<R>> fields, std::string_view local) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Field<R>& f = fields[i];
    if (f.kind == FieldKind::OwnText || f.kind == FieldKind::Attribute) continue;
    if (f.name == local || (!f.alias.empty() && f.alias == local)) return i;
  }
  return std::nullopt;
}

// What one record element's walk keeps while its children go by.
template <class R>
struct RecordWalk {
  std::span<const Field<R>> fields = record_fields(static_cast<const R*>(nullptr));
  std::uint64_t seen = 0;          // one bit per field: a table holds at most 64
  std::optional<std::size_t> run;  // the list whose run of elements is going on
  std::string_view run_name;       // the run's element name as written (prefix included)
  const Field<R>* own = nullptr;   // the field of the element's own text, if any
  bool nil = false;                // the record element carries xsi:nil: its optional fields are absent
  std::string text;

  // The child start tag at the cursor: skipped, or read into its field.
  ReadResult child(RecordReader& in, R& out) {
    auto index = field_index(fields, in.xml().local_name());
    if (!index) {
      run.reset();
      return in.skip();
    }
    const Field<R>& f = fields[*index];
    std::uint64_t bit = std::uint64_t{1} << *index;
    bool continues_run = f.kind == FieldKind::List && run == index && in.xml().qualified_name() == run_name;
    if (!continues_run && (seen & bit) != 0) return std::unexpected(RecordReader::duplicate(f.name));
    seen |= bit;
    if (f.kind == FieldKind::List) {
      run = index;
      run_name = in.xml().qualified_name();
    } else {
      run.reset();
    }
    if (f.kind == FieldKind::Optional && (nil || in.at_nil())) return in.skip();  // stays absent
    if (auto read = f.read(in, out); !read || f.after == nullptr) return read;
    return f.after(in, out);
  }

  // Character data directly inside the record element.
  ReadResult loose_text(std::string_view value) {
    if (own != nullptr) {
      text += value;
    } else if (run && !fields[*run].item.empty() && !detail::is_blank_text(value)) {
      std::string shown(value);
      detail::trim_text(shown);
      return std::unexpected(RecordReader::invalid_type(shown, fmt::format("struct {}", fields[*run].item)));
    }
    return {};
  }

  // At the end tag: the own text stored, the first required field not met reported.
  ReadResult finish(R& out) {
    if (own != nullptr) {
      detail::trim_text(text);
      own->assign(out, std::move(text));
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].kind == FieldKind::Required && (seen & (std::uint64_t{1} << i)) == 0) {
        return std::unexpected(RecordReader::missing(fields[i].name));
      }
    }
    return {};
  }
};

// Reads the element at the cursor (a start tag) into `out`, up to and including its end tag.
template <class R>
ReadResult read_record(RecordReader& in, R& out) {
  RecordWalk<R> walk;
  for (const Field<R>& f : walk.fields) {
    if (f.kind == FieldKind::OwnText) walk.own = &f;
    if (f.kind == FieldKind::Attribute) f.assign(out, in.xml().attribute(f.name.data()));
  }
  int depth = in.xml().depth();
  bool empty = in.xml().is_empty_element();
  walk.nil = in.at_nil();
  in.enter();
  while (!empty) {
    auto inside = in.step_inside(depth);
    if (!inside) return std::unexpected(std::move(inside.error()));
    if (!*inside) break;
    auto read = in.xml().is_start() ? walk.child(in, out) : walk.loose_text(in.xml().value());
    if (!read) return read;
  }
  in.leave();
  return walk.finish(out);
}

}  // namespace mendavor::xml
