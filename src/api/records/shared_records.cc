#include "api/records/shared_records.h"

#include "json/record.h"

namespace mendavor::json {

namespace {
constexpr Presence kOptional = Presence::Optional;
}  // namespace

const RecordDesc<IdPayload>& Codec<IdPayload>::desc() {
  static constexpr FieldDef<IdPayload> kFields[] = {
      field<&IdPayload::id>("id"),
      field<&IdPayload::company_id>("company_id", Presence::OptionalDefaulted),
  };
  static constexpr RecordDesc<IdPayload> kDesc{"IdPayload", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(IdPayload)

const RecordDesc<VatRatePeriod>& Codec<VatRatePeriod>::desc() {
  static constexpr FieldDef<VatRatePeriod> kFields[] = {
      field<&VatRatePeriod::id>("id", kOptional),
      field<&VatRatePeriod::company_id>("company_id"),
      field<&VatRatePeriod::vat_code_id>("vat_code_id"),
      field<&VatRatePeriod::rate>("rate"),
      field<&VatRatePeriod::valid_from>("valid_from"),
      field<&VatRatePeriod::valid_to>("valid_to", kOptional),
      field<&VatRatePeriod::description>("description", kOptional),
  };
  static constexpr RecordDesc<VatRatePeriod> kDesc{"VatRatePeriod", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(VatRatePeriod)

}  // namespace mendavor::json
