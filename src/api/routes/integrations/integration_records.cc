// The JSON form of the integration create body.
#include "api/routes/integrations/integration_records.h"

#include "json/record.h"

namespace mendavor::json {

using api::integration_routes::CreatePayload;

using integrations::IntegrationCreate;
constexpr FieldDef<CreatePayload> kCreatePayloadFields[] = {
    field<&CreatePayload::company_id>("company_id", Presence::OptionalDefaulted),
    field_in<&CreatePayload::integration, &IntegrationCreate::provider>("provider"),
    field_in<&CreatePayload::integration, &IntegrationCreate::name>("name"),
    field_in<&CreatePayload::integration, &IntegrationCreate::sandbox>("sandbox", Presence::Defaulted),
    field_in<&CreatePayload::integration, &IntegrationCreate::credentials>("credentials"),
    defaulting_to(field_in<&CreatePayload::integration, &IntegrationCreate::config>("config", Presence::Defaulted),
                  [](CreatePayload& p) { p.integration.config = Value::object(); }),
    field_in<&CreatePayload::integration, &IntegrationCreate::sync_journal_id>("sync_journal_id",
                                                                               Presence::OptionalDefaulted),
    defaulting_to(field_in<&CreatePayload::integration, &IntegrationCreate::sync_interval_minutes>(
                      "sync_interval_minutes", Presence::Defaulted),
                  [](CreatePayload& p) { p.integration.sync_interval_minutes = 15; }),
};
MENDAVOR_JSON_FIELDS(CreatePayload, kCreatePayloadFields)

}  // namespace mendavor::json
