/*
 * Maps the row and column choices of a report to and from JSON. Each variant with fields has a
 * table tying its wire names to struct members, and the two enum codecs pass their `kTypes` list
 * to the shared tagged-enum functions, which handle the "type" key. Reading checks form only;
 * whether a level or dimension id makes sense is left to validate_report_config.
 */
#include "custom_reports/report_shape.h"

#include "json/record.h"
#include "json/tagged_enum.h"

namespace mendavor::json {

using custom_reports::ColumnSpec;
using custom_reports::RowSpec;

// A variant's name in messages is "variant Enum::Variant", so that a short positional form reads
// "expected struct variant RowSpec::AccountGroup with 1 element".

MENDAVOR_JSON_UNIT_VARIANT_DEFINE(RowSpec::Account, "variant RowSpec::Account")
MENDAVOR_JSON_UNIT_VARIANT_DEFINE(RowSpec::Journal, "variant RowSpec::Journal")
MENDAVOR_JSON_UNIT_VARIANT_DEFINE(ColumnSpec::Total, "variant ColumnSpec::Total")

constexpr FieldDef<RowSpec::AccountGroup> kAccountGroupFields[] = {
    field<&RowSpec::AccountGroup::level>("level"),
};
MENDAVOR_JSON_NAMED_FIELDS(RowSpec::AccountGroup, "variant RowSpec::AccountGroup", kAccountGroupFields)

constexpr FieldDef<RowSpec::Dimension> kDimensionFields[] = {
    field<&RowSpec::Dimension::dimension_id>("dimension_id"),
};
MENDAVOR_JSON_NAMED_FIELDS(RowSpec::Dimension, "variant RowSpec::Dimension", kDimensionFields)

constexpr FieldDef<ColumnSpec::Period> kPeriodFields[] = {
    field<&ColumnSpec::Period::granularity>("granularity"),
};
MENDAVOR_JSON_NAMED_FIELDS(ColumnSpec::Period, "variant ColumnSpec::Period", kPeriodFields)

constexpr FieldDef<ColumnSpec::Comparison> kComparisonFields[] = {
    field<&ColumnSpec::Comparison::current_year>("current_year"),
    field<&ColumnSpec::Comparison::previous_year>("previous_year"),
    field<&ColumnSpec::Comparison::include_variance>("include_variance", Presence::Defaulted),
};
// Both years are required, while `include_variance` may be left out:
// {"type":"comparison","current_year":2024,"previous_year":2023} reads as a comparison without
// variance columns.
MENDAVOR_JSON_NAMED_FIELDS(ColumnSpec::Comparison, "variant ColumnSpec::Comparison", kComparisonFields)

constexpr FieldDef<ColumnSpec::PeriodComparison> kPeriodComparisonFields[] = {
    field<&ColumnSpec::PeriodComparison::granularity>("granularity"),
    field<&ColumnSpec::PeriodComparison::current_year>("current_year"),
    field<&ColumnSpec::PeriodComparison::previous_year>("previous_year"),
    field<&ColumnSpec::PeriodComparison::include_variance>("include_variance", Presence::Defaulted),
};
MENDAVOR_JSON_NAMED_FIELDS(ColumnSpec::PeriodComparison, "variant ColumnSpec::PeriodComparison",
                           kPeriodComparisonFields)

bool Codec<RowSpec>::read(Reader& reader, RowSpec& out) {
  return read_tagged_enum(reader, "RowSpec", kTypes, true, out);
}
void Codec<RowSpec>::write(Writer& writer, const RowSpec& in) {
  write_tagged_enum(writer, kTypes, in);
}

bool Codec<ColumnSpec>::read(Reader& reader, ColumnSpec& out) {
  return read_tagged_enum(reader, "ColumnSpec", kTypes, true, out);
}
// Defaulted fields are written too, so a comparison read without `include_variance` comes back
// with "include_variance":false.
void Codec<ColumnSpec>::write(Writer& writer, const ColumnSpec& in) {
  write_tagged_enum(writer, kTypes, in);
}

// The variant's index selects the name, so `kTypes` must list the names in the order of the
// alternatives: an AccountGroup has index 1 and gives "account_group". Reordering one without the
// other would change the names without a compile error.
std::string_view type_name(const RowSpec& row) {
  return Codec<RowSpec>::kTypes[row.value.index()];
}
std::string_view type_name(const ColumnSpec& column) {
  return Codec<ColumnSpec>::kTypes[column.value.index()];
}

}  // namespace mendavor::json
