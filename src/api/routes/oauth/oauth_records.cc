// Field tables of the single sign-on request records.
#include "api/routes/oauth/oauth_records.h"

#include "json/record.h"

namespace mendavor::json {

using namespace api::oauth;

constexpr FieldDef<SaveProviderBody> kSaveProviderBodyFields[] = {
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
MENDAVOR_JSON_FIELDS(SaveProviderBody, kSaveProviderBodyFields)

constexpr FieldDef<OidcLoginQuery> kOidcLoginQueryFields[] = {
    field<&OidcLoginQuery::provider>("provider"),
};
MENDAVOR_JSON_FIELDS(OidcLoginQuery, kOidcLoginQueryFields)

constexpr FieldDef<OidcCallbackQuery> kOidcCallbackQueryFields[] = {
    field<&OidcCallbackQuery::code>("code"),
    field<&OidcCallbackQuery::state>("state", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(OidcCallbackQuery, kOidcCallbackQueryFields)

using users::ProviderListItem;

constexpr FieldDef<ProviderListItem> kProviderListItemFields[] = {
    field<&ProviderListItem::id>("id"),
    field<&ProviderListItem::name>("name"),
    field<&ProviderListItem::enabled>("enabled"),
    field<&ProviderListItem::issuer_url>("issuer_url"),
    field<&ProviderListItem::client_id>("client_id"),
    field<&ProviderListItem::scopes>("scopes"),
    field<&ProviderListItem::auto_create_users>("auto_create_users"),
    field<&ProviderListItem::default_role>("default_role"),
};
MENDAVOR_JSON_FIELDS(ProviderListItem, kProviderListItemFields)

}  // namespace mendavor::json
