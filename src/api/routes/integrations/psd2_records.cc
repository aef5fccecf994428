// The JSON and query forms of the PSD2 consent requests.
#include "api/routes/integrations/psd2_records.h"

#include "json/record.h"

namespace mendavor::json {

using api::integration_routes::StartConsentBody;
using integrations::Psd2CallbackQuery;

constexpr FieldDef<StartConsentBody> kStartConsentBodyFields[] = {
    field<&StartConsentBody::company_id>("company_id", Presence::Optional),
    field<&StartConsentBody::id>("id"),
    field<&StartConsentBody::bank_id>("bank_id"),
    field<&StartConsentBody::market>("market", Presence::OptionalDefaulted),
};
MENDAVOR_JSON_FIELDS(StartConsentBody, kStartConsentBodyFields)

constexpr FieldDef<Psd2CallbackQuery> kPsd2CallbackQueryFields[] = {
    field<&Psd2CallbackQuery::state>("state"),
    field<&Psd2CallbackQuery::code>("code", Presence::Optional),
    field<&Psd2CallbackQuery::error>("error", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(Psd2CallbackQuery, kPsd2CallbackQueryFields)

}  // namespace mendavor::json
