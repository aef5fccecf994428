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

bool Codec<RowSpec>::read(Reader& reader, RowSpec& out) {
  return read_tagged_enum(reader, "RowSpec", kTypes, true, out);
}
void Codec<RowSpec>::write(Writer& writer, const RowSpec& in) {
  write_tagged_enum(writer, kTypes, in);
}

bool Codec<ColumnSpec>::read(Reader& reader, ColumnSpec& out) {
  return read_tagged_enum(reader, "ColumnSpec", kTypes, true, out);
}
void Codec<ColumnSpec>::write(Writer& writer, const ColumnSpec& in) {
  write_tagged_enum(writer, kTypes, in);
}

std::string_view type_name(const RowSpec& row) {
  return Codec<RowSpec>::kTypes[row.value.index()];
}
std::string_view type_name(const ColumnSpec& column) {
  return Codec<ColumnSpec>::kTypes[column.value.index()];
}

}  // namespace mendavor::json
