// The field tables of the VAT and KOR request bodies.
#include "api/records/vat_records.h"

#include "json/record.h"

namespace mendavor::json {
namespace {

constexpr Presence kOptional = Presence::Optional;
constexpr Presence kOptionalDefaulted = Presence::OptionalDefaulted;

}  // namespace

const RecordDesc<MarkFiledBody>& Codec<MarkFiledBody>::desc() {
  static constexpr FieldDef<MarkFiledBody> kFields[] = {
      field<&MarkFiledBody::company_id>("company_id", kOptional),
      field<&MarkFiledBody::fiscal_year>("fiscal_year"),
      field<&MarkFiledBody::period_type>("period_type"),
      field<&MarkFiledBody::period_number>("period_number"),
      field<&MarkFiledBody::reference>("reference", kOptionalDefaulted),
  };
  static constexpr RecordDesc<MarkFiledBody> kDesc{"MarkFiledBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(MarkFiledBody)

const RecordDesc<SaveObMappingBody>& Codec<SaveObMappingBody>::desc() {
  static constexpr FieldDef<SaveObMappingBody> kFields[] = {
      field<&SaveObMappingBody::company_id>("company_id", kOptional),
      field<&SaveObMappingBody::rubriek>("rubriek"),
      field<&SaveObMappingBody::account_ids>("account_ids"),
      field<&SaveObMappingBody::description>("description", kOptional),
  };
  static constexpr RecordDesc<SaveObMappingBody> kDesc{"SaveObMappingBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(SaveObMappingBody)

const RecordDesc<EnableBody>& Codec<EnableBody>::desc() {
  static constexpr FieldDef<EnableBody> kFields[] = {
      field<&EnableBody::company_id>("company_id", kOptional),
      field<&EnableBody::start_date>("start_date", kOptionalDefaulted),
      field<&EnableBody::threshold>("threshold", kOptionalDefaulted),
  };
  static constexpr RecordDesc<EnableBody> kDesc{"EnableBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(EnableBody)

const RecordDesc<DisableBody>& Codec<DisableBody>::desc() {
  static constexpr FieldDef<DisableBody> kFields[] = {
      field<&DisableBody::company_id>("company_id", kOptional),
      field<&DisableBody::reason>("reason", kOptionalDefaulted),
  };
  static constexpr RecordDesc<DisableBody> kDesc{"DisableBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(DisableBody)

}  // namespace mendavor::json
