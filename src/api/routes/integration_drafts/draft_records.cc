// The field tables of the draft queue's request records.
#include "api/routes/integration_drafts/draft_records.h"

#include "json/record.h"

namespace mendavor::json {

using api::integration_drafts::ConfirmBody;
using api::integration_drafts::DraftListParams;
using api::integration_drafts::UpdateBody;

const RecordDesc<DraftListParams>& Codec<DraftListParams>::desc() {
  static constexpr FieldDef<DraftListParams> kFields[] = {
      field<&DraftListParams::company_id>("company_id", Presence::OptionalDefaulted),
      field<&DraftListParams::status>("status", Presence::OptionalDefaulted),
      field<&DraftListParams::integration_id>("integration_id", Presence::OptionalDefaulted),
      field<&DraftListParams::limit>("limit", Presence::OptionalDefaulted),
  };
  static constexpr RecordDesc<DraftListParams> kDesc{"DraftListParams", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(DraftListParams)

const RecordDesc<UpdateBody>& Codec<UpdateBody>::desc() {
  static constexpr FieldDef<UpdateBody> kFields[] = {
      field<&UpdateBody::suggestion>("suggestion", Presence::OptionalDefaulted),
      field<&UpdateBody::matched_invoice_id>("matched_invoice_id", Presence::OptionalDefaulted),
      field<&UpdateBody::matched_relation_id>("matched_relation_id", Presence::OptionalDefaulted),
  };
  static constexpr RecordDesc<UpdateBody> kDesc{"UpdateBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(UpdateBody)

const RecordDesc<ConfirmBody>& Codec<ConfirmBody>::desc() {
  static constexpr FieldDef<ConfirmBody> kFields[] = {
      field<&ConfirmBody::journal_id>("journal_id", Presence::OptionalDefaulted),
  };
  static constexpr RecordDesc<ConfirmBody> kDesc{"ConfirmBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ConfirmBody)

}  // namespace mendavor::json
