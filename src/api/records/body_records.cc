#include "api/records/body_records.h"

#include <algorithm>
#include <vector>

#include "json/record.h"

namespace mendavor::json {

namespace {

constexpr Presence kOptionalDefaulted = Presence::OptionalDefaulted;
constexpr std::string_view kTypeKey = "type";

// ---------------------------------------------------------------- tagged enums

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

std::size_t find_type(std::span<const std::string_view> types, std::string_view name) {
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (types[i] == name) return i;
  }
  return types.size();
}

// The positional form [type, field values...]: the type's index and the raw JSON of each element
// after it (views into the reader's text). Fit failures of the type name carry the path [0].
bool read_positional(Reader& r, std::span<const std::string_view> types, std::size_t& tag,
                     std::vector<std::string_view>& elements) {
  if (!r.enter()) return false;
  r.eat();
  bool ok = true;
  bool first = true;
  bool have_tag = false;
  for (;;) {
    bool has = false;
    if (!r.next_element(first, has)) {
      ok = false;
      break;
    }
    if (!has) break;
    if (!have_tag) {
      std::string_view name;
      if (!r.read_str(name, "variant identifier")) {
        r.add_path_index(0);
        ok = false;
        break;
      }
      tag = find_type(types, name);
      if (tag == types.size()) {
        r.data_error(unknown_variant_message(name, types));
        r.fix_position();
        r.add_path_index(0);
        ok = false;
        break;
      }
      have_tag = true;
      continue;
    }
    r.peek_ws();
    std::size_t start = r.offset();
    // Read as a tree so that the nesting limit holds for the kept elements too.
    Value ignored;
    if (!r.read_value(ignored)) {
      r.add_path_index(elements.size() + 1);
      ok = false;
      break;
    }
    elements.push_back(r.text().substr(start, r.offset() - start));
  }
  if (ok && !have_tag) ok = r.data_error(missing_field_message(kTypeKey));
  r.leave();
  if (!r.end_array()) ok = false;
  if (!ok) {
    r.fix_position();
    return false;
  }
  return true;
}

// Reads an internally tagged enum T (its alternatives in `T::value`, in the order of `types`).
// Failures inside the variant's fields carry the path of the tagged value itself, as for objects.
template <class T>
bool read_tagged_enum(Reader& r, std::string_view enum_name, std::span<const std::string_view> types,
                      bool positional, T& out) {
  using V = decltype(T::value);
  static_assert(std::variant_size_v<V> > 0);
  if (positional && r.peek_ws() == '[') {
    std::size_t tag = 0;
    std::vector<std::string_view> elements;
    if (!read_positional(r, types, tag, elements)) return false;
    // The variant reads its own fields from the array form, so that a short array names the
    // variant ("invalid length 1, expected struct variant ColumnSpec::Comparison with 3
    // elements"); surplus elements are counted afterwards.
    std::size_t fields = alternative_fields<V>(tag);
    std::string given = "[";
    for (std::size_t i = 0; i < std::min(fields, elements.size()); ++i) {
      if (i > 0) given.push_back(',');
      given.append(elements[i]);
    }
    given.push_back(']');
    Reader reader(given);
    if (!read_alternative(tag, reader, out.value)) return r.data_error(reader.take_error().message);
    if (elements.size() > fields) {
      return r.data_error("invalid length " + std::to_string(elements.size()) + ", expected " +
                          std::to_string(fields) + (fields == 1 ? " element" : " elements") + " in sequence");
    }
    return true;
  }
  return read_tagged<T>(
      r, enum_name, types,
      [](std::size_t tag, Reader& fields, T& into) { return read_alternative(tag, fields, into.value); }, out);
}

template <class T>
void write_tagged_enum(Writer& w, std::span<const std::string_view> types, const T& in) {
  w.begin_object();
  w.key(kTypeKey);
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

}  // namespace

// ---------------------------------------------------------------- UpdateBody

const RecordDesc<UpdateBody>& Codec<UpdateBody>::desc() {
  static constexpr FieldDef<UpdateBody> kFields[] = {
      field<&UpdateBody::suggestion>("suggestion", kOptionalDefaulted),
      field<&UpdateBody::matched_invoice_id>("matched_invoice_id", kOptionalDefaulted),
      field<&UpdateBody::matched_relation_id>("matched_relation_id", kOptionalDefaulted),
  };
  static constexpr RecordDesc<UpdateBody> kDesc{"UpdateBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(UpdateBody)

// ---------------------------------------------------------------- variants
//
// A variant's name in messages is "variant Enum::Variant", so that a short positional form reads
// "expected struct variant RowSpec::AccountGroup with 1 element".

#define MENDAVOR_UNIT_VARIANT(Type, Name)                   \
  const RecordDesc<Type>& Codec<Type>::desc() {             \
    static constexpr RecordDesc<Type> kDesc{Name, {}};      \
    return kDesc;                                           \
  }                                                         \
  MENDAVOR_JSON_RECORD_DEFINE(Type)

MENDAVOR_UNIT_VARIANT(RowSpec::Account, "variant RowSpec::Account")
MENDAVOR_UNIT_VARIANT(RowSpec::Journal, "variant RowSpec::Journal")
MENDAVOR_UNIT_VARIANT(ColumnSpec::Total, "variant ColumnSpec::Total")
MENDAVOR_UNIT_VARIANT(BulkAction::RecomputeMargin, "variant BulkAction::RecomputeMargin")

#undef MENDAVOR_UNIT_VARIANT

const RecordDesc<RowSpec::AccountGroup>& Codec<RowSpec::AccountGroup>::desc() {
  using R = RowSpec::AccountGroup;
  static constexpr FieldDef<R> kFields[] = {field<&R::level>("level")};
  static constexpr RecordDesc<R> kDesc{"variant RowSpec::AccountGroup", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(RowSpec::AccountGroup)

const RecordDesc<RowSpec::Dimension>& Codec<RowSpec::Dimension>::desc() {
  using R = RowSpec::Dimension;
  static constexpr FieldDef<R> kFields[] = {field<&R::dimension_id>("dimension_id")};
  static constexpr RecordDesc<R> kDesc{"variant RowSpec::Dimension", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(RowSpec::Dimension)

const RecordDesc<ColumnSpec::Period>& Codec<ColumnSpec::Period>::desc() {
  using R = ColumnSpec::Period;
  static constexpr FieldDef<R> kFields[] = {field<&R::granularity>("granularity")};
  static constexpr RecordDesc<R> kDesc{"variant ColumnSpec::Period", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ColumnSpec::Period)

const RecordDesc<ColumnSpec::Comparison>& Codec<ColumnSpec::Comparison>::desc() {
  using R = ColumnSpec::Comparison;
  static constexpr FieldDef<R> kFields[] = {
      field<&R::current_year>("current_year"),
      field<&R::previous_year>("previous_year"),
      field<&R::include_variance>("include_variance", Presence::Defaulted),
  };
  static constexpr RecordDesc<R> kDesc{"variant ColumnSpec::Comparison", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ColumnSpec::Comparison)

const RecordDesc<ColumnSpec::PeriodComparison>& Codec<ColumnSpec::PeriodComparison>::desc() {
  using R = ColumnSpec::PeriodComparison;
  static constexpr FieldDef<R> kFields[] = {
      field<&R::granularity>("granularity"),
      field<&R::current_year>("current_year"),
      field<&R::previous_year>("previous_year"),
      field<&R::include_variance>("include_variance", Presence::Defaulted),
  };
  static constexpr RecordDesc<R> kDesc{"variant ColumnSpec::PeriodComparison", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ColumnSpec::PeriodComparison)

const RecordDesc<BulkAction::MoveAccount>& Codec<BulkAction::MoveAccount>::desc() {
  using R = BulkAction::MoveAccount;
  static constexpr FieldDef<R> kFields[] = {field<&R::new_account_id>("new_account_id")};
  static constexpr RecordDesc<R> kDesc{"variant BulkAction::MoveAccount", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(BulkAction::MoveAccount)

const RecordDesc<BulkAction::ChangeVatCode>& Codec<BulkAction::ChangeVatCode>::desc() {
  using R = BulkAction::ChangeVatCode;
  static constexpr FieldDef<R> kFields[] = {
      field<&R::from_vat_code_id>("from_vat_code_id"),
      field<&R::to_vat_code_id>("to_vat_code_id"),
  };
  static constexpr RecordDesc<R> kDesc{"variant BulkAction::ChangeVatCode", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(BulkAction::ChangeVatCode)

const RecordDesc<BulkAction::AddAttachment>& Codec<BulkAction::AddAttachment>::desc() {
  using R = BulkAction::AddAttachment;
  static constexpr FieldDef<R> kFields[] = {
      field<&R::filename>("filename"),
      field<&R::mime_type>("mime_type"),
      field<&R::data_base64>("data_base64"),
  };
  static constexpr RecordDesc<R> kDesc{"variant BulkAction::AddAttachment", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(BulkAction::AddAttachment)

// ---------------------------------------------------------------- tagged enums

// ---------------------------------------------------------------- approval rule triggers

const RecordDesc<approvals::JournalTrigger>& Codec<approvals::JournalTrigger>::desc() {
  using R = approvals::JournalTrigger;
  static constexpr FieldDef<R> kFields[] = {field<&R::journal_id>("journal_id")};
  static constexpr RecordDesc<R> kDesc{"variant RuleTrigger::Journal", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(approvals::JournalTrigger)

const RecordDesc<approvals::AmountOverTrigger>& Codec<approvals::AmountOverTrigger>::desc() {
  using R = approvals::AmountOverTrigger;
  static constexpr FieldDef<R> kFields[] = {field<&R::amount>("amount"), field<&R::side>("side")};
  static constexpr RecordDesc<R> kDesc{"variant RuleTrigger::AmountOver", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(approvals::AmountOverTrigger)

const RecordDesc<approvals::JournalAndAmountTrigger>& Codec<approvals::JournalAndAmountTrigger>::desc() {
  using R = approvals::JournalAndAmountTrigger;
  static constexpr FieldDef<R> kFields[] = {field<&R::journal_id>("journal_id"), field<&R::amount>("amount"),
                                            field<&R::side>("side")};
  static constexpr RecordDesc<R> kDesc{"variant RuleTrigger::JournalAndAmount", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(approvals::JournalAndAmountTrigger)

const RecordDesc<approvals::EntityChangeTrigger>& Codec<approvals::EntityChangeTrigger>::desc() {
  using R = approvals::EntityChangeTrigger;
  static constexpr FieldDef<R> kFields[] = {field<&R::entity_type>("entity_type"), field<&R::operation>("operation")};
  static constexpr RecordDesc<R> kDesc{"variant RuleTrigger::EntityChange", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(approvals::EntityChangeTrigger)

bool Codec<RuleTriggerBody>::read(Reader& reader, RuleTriggerBody& out) {
  return read_tagged_enum(reader, "RuleTrigger", kTypes, true, out);
}
// The stored form: the amount keeps its own fraction digits.
void Codec<RuleTriggerBody>::write(Writer& writer, const RuleTriggerBody& in) {
  writer.raw_value(approvals::serialize_rule_trigger(in.value));
}

bool Codec<RowSpec>::read(Reader& reader, RowSpec& out) {
  return read_tagged_enum(reader, "RowSpec", kTypes, true, out);
}
void Codec<RowSpec>::write(Writer& writer, const RowSpec& in) { write_tagged_enum(writer, kTypes, in); }

bool Codec<ColumnSpec>::read(Reader& reader, ColumnSpec& out) {
  return read_tagged_enum(reader, "ColumnSpec", kTypes, true, out);
}
void Codec<ColumnSpec>::write(Writer& writer, const ColumnSpec& in) { write_tagged_enum(writer, kTypes, in); }

bool Codec<BulkAction>::read(Reader& reader, BulkAction& out) {
  return read_tagged_enum(reader, "BulkAction", kTypes, true, out);
}
void Codec<BulkAction>::write(Writer& writer, const BulkAction& in) { write_tagged_enum(writer, kTypes, in); }

std::string_view type_name(const RowSpec& row) { return Codec<RowSpec>::kTypes[row.value.index()]; }
std::string_view type_name(const ColumnSpec& column) { return Codec<ColumnSpec>::kTypes[column.value.index()]; }
std::string_view type_name(const BulkAction& action) { return Codec<BulkAction>::kTypes[action.value.index()]; }

}  // namespace mendavor::json
