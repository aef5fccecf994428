// The JSON form of the integration create body.
#include "api/routes/integrations/integration_records.h"

#include "json/record.h"

namespace mendavor::json {

using IntegrationCreatePayload = api::integration_routes::CreatePayload;

using integrations::IntegrationCreate;
constexpr FieldDef<IntegrationCreatePayload> kCreatePayloadFields[] = {
    field<&IntegrationCreatePayload::company_id>("company_id", Presence::OptionalDefaulted),
    field_in<&IntegrationCreatePayload::integration, &IntegrationCreate::provider>("provider"),
    field_in<&IntegrationCreatePayload::integration, &IntegrationCreate::name>("name"),
    field_in<&IntegrationCreatePayload::integration, &IntegrationCreate::sandbox>("sandbox", Presence::Defaulted),
    field_in<&IntegrationCreatePayload::integration, &IntegrationCreate::credentials>("credentials"),
    defaulting_to(
        field_in<&IntegrationCreatePayload::integration, &IntegrationCreate::config>("config", Presence::Defaulted),
        [](IntegrationCreatePayload& p) { p.integration.config = Value::object(); }),
    field_in<&IntegrationCreatePayload::integration, &IntegrationCreate::sync_journal_id>("sync_journal_id",
                                                                                          Presence::OptionalDefaulted),
    defaulting_to(field_in<&IntegrationCreatePayload::integration, &IntegrationCreate::sync_interval_minutes>(
                      "sync_interval_minutes", Presence::Defaulted),
                  [](IntegrationCreatePayload& p) { p.integration.sync_interval_minutes = 15; }),
};
MENDAVOR_JSON_NAMED_FIELDS(IntegrationCreatePayload, "CreatePayload", kCreatePayloadFields)

}  // namespace mendavor::json
