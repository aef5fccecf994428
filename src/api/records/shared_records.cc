#include "api/records/shared_records.h"

#include "json/record.h"

namespace mendavor::json {

namespace {
constexpr Presence kOptional = Presence::Optional;
}  // namespace

constexpr FieldDef<IdPayload> kIdPayloadFields[] = {
    field<&IdPayload::id>("id"),
    field<&IdPayload::company_id>("company_id", Presence::OptionalDefaulted),
};
MENDAVOR_JSON_FIELDS(IdPayload, kIdPayloadFields)

constexpr FieldDef<VatRatePeriod> kVatRatePeriodFields[] = {
    field<&VatRatePeriod::id>("id", kOptional),
    field<&VatRatePeriod::company_id>("company_id"),
    field<&VatRatePeriod::vat_code_id>("vat_code_id"),
    field<&VatRatePeriod::rate>("rate"),
    field<&VatRatePeriod::valid_from>("valid_from"),
    field<&VatRatePeriod::valid_to>("valid_to", kOptional),
    field<&VatRatePeriod::description>("description", kOptional),
};
MENDAVOR_JSON_FIELDS(VatRatePeriod, kVatRatePeriodFields)

}  // namespace mendavor::json
