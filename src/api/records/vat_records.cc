// The field tables of the VAT and KOR request bodies.
#include "api/records/vat_records.h"

#include "json/record.h"

namespace mendavor::json {
namespace {

constexpr Presence kOptional = Presence::Optional;
constexpr Presence kOptionalDefaulted = Presence::OptionalDefaulted;

}  // namespace

constexpr FieldDef<MarkFiledBody> kMarkFiledBodyFields[] = {
    field<&MarkFiledBody::company_id>("company_id", kOptional),
    field<&MarkFiledBody::fiscal_year>("fiscal_year"),
    field<&MarkFiledBody::period_type>("period_type"),
    field<&MarkFiledBody::period_number>("period_number"),
    field<&MarkFiledBody::reference>("reference", kOptionalDefaulted),
};
MENDAVOR_JSON_FIELDS(MarkFiledBody, kMarkFiledBodyFields)

constexpr FieldDef<SaveObMappingBody> kSaveObMappingBodyFields[] = {
    field<&SaveObMappingBody::company_id>("company_id", kOptional),
    field<&SaveObMappingBody::rubriek>("rubriek"),
    field<&SaveObMappingBody::account_ids>("account_ids"),
    field<&SaveObMappingBody::description>("description", kOptional),
};
MENDAVOR_JSON_FIELDS(SaveObMappingBody, kSaveObMappingBodyFields)

constexpr FieldDef<EnableBody> kEnableBodyFields[] = {
    field<&EnableBody::company_id>("company_id", kOptional),
    field<&EnableBody::start_date>("start_date", kOptionalDefaulted),
    field<&EnableBody::threshold>("threshold", kOptionalDefaulted),
};
MENDAVOR_JSON_FIELDS(EnableBody, kEnableBodyFields)

constexpr FieldDef<DisableBody> kDisableBodyFields[] = {
    field<&DisableBody::company_id>("company_id", kOptional),
    field<&DisableBody::reason>("reason", kOptionalDefaulted),
};
MENDAVOR_JSON_FIELDS(DisableBody, kDisableBodyFields)

}  // namespace mendavor::json
