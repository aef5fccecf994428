// The JSON form of the integration create body.
#include "api/routes/integrations/integration_records.h"

#include "json/record.h"

namespace mendavor::json {

using api::integration_routes::CreatePayload;

constexpr FieldDef<CreatePayload> kCreatePayloadFields[] = {
    field<&CreatePayload::company_id>("company_id", Presence::OptionalDefaulted),
    field<&CreatePayload::provider>("provider"),
    field<&CreatePayload::name>("name"),
    field<&CreatePayload::sandbox>("sandbox", Presence::Defaulted),
    field<&CreatePayload::credentials>("credentials"),
    defaulting_to(field<&CreatePayload::config>("config", Presence::Defaulted),
                  [](CreatePayload& p) { p.config = Value::object(); }),
    field<&CreatePayload::sync_journal_id>("sync_journal_id", Presence::OptionalDefaulted),
    defaulting_to(field<&CreatePayload::sync_interval_minutes>("sync_interval_minutes", Presence::Defaulted),
                  [](CreatePayload& p) { p.sync_interval_minutes = 15; }),
};
MENDAVOR_JSON_FIELDS(CreatePayload, kCreatePayloadFields)

}  // namespace mendavor::json
