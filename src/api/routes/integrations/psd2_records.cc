// The JSON and query forms of the PSD2 consent requests.
#include "api/routes/integrations/psd2_records.h"

#include "json/record.h"

namespace mendavor::json {

using api::integration_routes::StartConsentBody;
using integrations::Psd2CallbackQuery;

const RecordDesc<StartConsentBody>& Codec<StartConsentBody>::desc() {
  static constexpr FieldDef<StartConsentBody> kFields[] = {
      field<&StartConsentBody::company_id>("company_id", Presence::Optional),
      field<&StartConsentBody::id>("id"),
      field<&StartConsentBody::bank_id>("bank_id"),
      field<&StartConsentBody::market>("market", Presence::OptionalDefaulted),
  };
  static constexpr RecordDesc<StartConsentBody> kDesc{"StartConsentBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(StartConsentBody)

const RecordDesc<Psd2CallbackQuery>& Codec<Psd2CallbackQuery>::desc() {
  static constexpr FieldDef<Psd2CallbackQuery> kFields[] = {
      field<&Psd2CallbackQuery::state>("state"),
      field<&Psd2CallbackQuery::code>("code", Presence::Optional),
      field<&Psd2CallbackQuery::error>("error", Presence::Optional),
  };
  static constexpr RecordDesc<Psd2CallbackQuery> kDesc{"Psd2CallbackQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(Psd2CallbackQuery)

}  // namespace mendavor::json
