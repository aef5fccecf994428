// Internally tagged enums: a record type whose member `value` is a std::variant of its variants,
// each variant a record with its own field table (json/record.h).
//
// Read forms: an object whose key "type" names the variant (anywhere among the keys) and whose
// other keys are that variant's fields, in any order; with `positional`, also an array of the type
// name followed by the variant's fields in declaration order. A short array names the variant in
// its message ("invalid length 1, expected struct variant ColumnSpec::Comparison with 3
// elements"), so a variant's table is named "variant Enum::Variant". Written form: one object,
// "type" first, then every field of the variant in declaration order, defaults included.
//
//   template <>
//   struct Codec<RowSpec> {
//     static constexpr std::array<std::string_view, 4> kTypes{"account", "account_group", ...};
//     static bool read(Reader& r, RowSpec& out) { return read_tagged_enum(r, "RowSpec", kTypes, true, out); }
//     static void write(Writer& w, const RowSpec& in) { write_tagged_enum(w, kTypes, in); }
//   };
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/record.h"

namespace mendavor::json {

namespace detail {

// Reads the fields of alternative `tag` of the variant `out` (object or array form).
template <class V, std::size_t I = 0>
bool read_alternative(std::size_t tag, Reader& r, V& out) {
  if constexpr (I < std::variant_size_v<V>) {
    if (tag == I) return Codec<std::variant_alternative_t<I, V>>::read(r, out.template emplace<I>());
    return read_alternative<V, I + 1>(tag, r, out);
  } else {
    return r.data_error("unknown variant index " + std::to_string(tag));
  }
}

// The number of fields of alternative `tag`.
template <class V, std::size_t I = 0>
std::size_t alternative_fields(std::size_t tag) {
  if constexpr (I < std::variant_size_v<V>) {
    if (tag == I) return Codec<std::variant_alternative_t<I, V>>::desc().fields.size();
    return alternative_fields<V, I + 1>(tag);
  } else {
    return 0;
  }
}

// The positional form [type, field values...] at the reader's '[': the type's index and the raw
// JSON of each element after it (views into the reader's text). Fit failures of the type name
// carry the path [0].
bool read_tagged_positional(Reader& r, std::span<const std::string_view> types, std::size_t& tag,
                            std::vector<std::string_view>& elements);

// Reads `fields` elements of the positional form as the array "[e0,e1,...]" with `read`, then
// refuses surplus elements ("invalid length 4, expected 3 elements in sequence").
bool read_positional_fields(Reader& r, const std::vector<std::string_view>& elements, std::size_t fields,
                            const std::function<bool(Reader&)>& read);

}  // namespace detail

// Reads an internally tagged enum T (its alternatives in `T::value`, in the order of `types`).
// Failures inside the variant's fields carry the path of the tagged value itself.
template <class T>
bool read_tagged_enum(Reader& r, std::string_view enum_name, std::span<const std::string_view> types, bool positional,
                      T& out) {
  using V = decltype(T::value);
  static_assert(std::variant_size_v<V> > 0);
  if (positional && r.peek_ws() == '[') {
    std::size_t tag = 0;
    std::vector<std::string_view> elements;
    if (!detail::read_tagged_positional(r, types, tag, elements)) return false;
    return detail::read_positional_fields(r, elements, detail::alternative_fields<V>(tag), [&](Reader& fields) {
      return detail::read_alternative(tag, fields, out.value);
    });
  }
  return read_tagged<T>(
      r, enum_name, types,
      [](std::size_t tag, Reader& fields, T& into) { return detail::read_alternative(tag, fields, into.value); }, out);
}

// Writes "type" and then every field of the variant held, in declaration order.
template <class T>
void write_tagged_enum(Writer& w, std::span<const std::string_view> types, const T& in) {
  w.begin_object();
  w.key("type");
  w.string(types[in.value.index()]);
  std::visit(
      [&w](const auto& variant) {
        using A = std::decay_t<decltype(variant)>;
        for (const FieldDef<A>& f : Codec<A>::desc().fields) {
          w.key(f.name);
          f.write(w, variant);
        }
      },
      in.value);
  w.end_object();
}

}  // namespace mendavor::json

// Defines the codec of a variant without fields, named `Name` in messages ("variant
// RowSpec::Account"); use inside namespace mendavor::json.
#define MENDAVOR_JSON_UNIT_VARIANT_DEFINE(Type, Name)  \
  const RecordDesc<Type>& Codec<Type>::desc() {        \
    static constexpr RecordDesc<Type> kDesc{Name, {}}; \
    return kDesc;                                      \
  }                                                    \
  MENDAVOR_JSON_RECORD_DEFINE(Type)
