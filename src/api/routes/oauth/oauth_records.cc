// Field tables of the single sign-on request records.
#include "api/routes/oauth/oauth_records.h"

#include "json/record.h"

namespace mendavor::json {

using namespace api::oauth;

const RecordDesc<SaveProviderBody>& Codec<SaveProviderBody>::desc() {
  static constexpr FieldDef<SaveProviderBody> kFields[] = {
      field<&SaveProviderBody::id>("id"),
      field<&SaveProviderBody::name>("name"),
      field<&SaveProviderBody::enabled>("enabled"),
      field<&SaveProviderBody::issuer_url>("issuer_url"),
      field<&SaveProviderBody::client_id>("client_id"),
      field<&SaveProviderBody::client_secret>("client_secret"),
      field<&SaveProviderBody::scopes>("scopes", Presence::Optional),
      field<&SaveProviderBody::auto_create_users>("auto_create_users", Presence::Optional),
      field<&SaveProviderBody::default_role>("default_role", Presence::Optional),
  };
  static constexpr RecordDesc<SaveProviderBody> kDesc{"SaveProviderBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(SaveProviderBody)

const RecordDesc<OidcLoginQuery>& Codec<OidcLoginQuery>::desc() {
  static constexpr FieldDef<OidcLoginQuery> kFields[] = {
      field<&OidcLoginQuery::provider>("provider"),
  };
  static constexpr RecordDesc<OidcLoginQuery> kDesc{"OidcLoginQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(OidcLoginQuery)

const RecordDesc<OidcCallbackQuery>& Codec<OidcCallbackQuery>::desc() {
  static constexpr FieldDef<OidcCallbackQuery> kFields[] = {
      field<&OidcCallbackQuery::code>("code"),
      field<&OidcCallbackQuery::state>("state", Presence::Optional),
  };
  static constexpr RecordDesc<OidcCallbackQuery> kDesc{"OidcCallbackQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(OidcCallbackQuery)

}  // namespace mendavor::json
