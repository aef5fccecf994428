// The field tables of the draft queue's request records.
#include "api/routes/integration_drafts/draft_records.h"

#include "json/record.h"

namespace mendavor::json {

using api::integration_drafts::ConfirmBody;
using api::integration_drafts::DraftListParams;
using api::integration_drafts::UpdateBody;

constexpr FieldDef<DraftListParams> kDraftListParamsFields[] = {
    field<&DraftListParams::company_id>("company_id", Presence::OptionalDefaulted),
    field<&DraftListParams::status>("status", Presence::OptionalDefaulted),
    field<&DraftListParams::integration_id>("integration_id", Presence::OptionalDefaulted),
    field<&DraftListParams::limit>("limit", Presence::OptionalDefaulted),
};
MENDAVOR_JSON_FIELDS(DraftListParams, kDraftListParamsFields)

constexpr FieldDef<UpdateBody> kUpdateBodyFields[] = {
    field<&UpdateBody::suggestion>("suggestion", Presence::OptionalDefaulted),
    field<&UpdateBody::matched_invoice_id>("matched_invoice_id", Presence::OptionalDefaulted),
    field<&UpdateBody::matched_relation_id>("matched_relation_id", Presence::OptionalDefaulted),
};
MENDAVOR_JSON_FIELDS(UpdateBody, kUpdateBodyFields)

constexpr FieldDef<ConfirmBody> kConfirmBodyFields[] = {
    field<&ConfirmBody::journal_id>("journal_id", Presence::OptionalDefaulted),
};
MENDAVOR_JSON_FIELDS(ConfirmBody, kConfirmBodyFields)

}  // namespace mendavor::json
