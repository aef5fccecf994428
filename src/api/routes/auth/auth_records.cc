// Field tables of the login module's request records.
#include "api/routes/auth/auth_records.h"

#include "json/record.h"

namespace mendavor::json {

using namespace api::auth;

constexpr FieldDef<LoginRequest> kLoginRequestFields[] = {
    field<&LoginRequest::username>("username"),
    field<&LoginRequest::password>("password"),
};
MENDAVOR_JSON_FIELDS(LoginRequest, kLoginRequestFields)

constexpr FieldDef<SetupBody> kSetupBodyFields[] = {
    field<&SetupBody::username>("username"),
    field<&SetupBody::password>("password"),
    field<&SetupBody::display_name>("display_name", Presence::OptionalDefaulted),
};
MENDAVOR_JSON_FIELDS(SetupBody, kSetupBodyFields)

constexpr FieldDef<TotpVerifyBody> kTotpVerifyBodyFields[] = {
    field<&TotpVerifyBody::code>("code"),
};
MENDAVOR_JSON_FIELDS(TotpVerifyBody, kTotpVerifyBodyFields)

constexpr FieldDef<TotpLoginBody> kTotpLoginBodyFields[] = {
    field<&TotpLoginBody::session_id>("session_id"),
    field<&TotpLoginBody::code>("code"),
};
MENDAVOR_JSON_FIELDS(TotpLoginBody, kTotpLoginBodyFields)

constexpr FieldDef<TotpDisableBody> kTotpDisableBodyFields[] = {
    field<&TotpDisableBody::password>("password"),
};
MENDAVOR_JSON_FIELDS(TotpDisableBody, kTotpDisableBodyFields)

constexpr FieldDef<AcceptInviteBody> kAcceptInviteBodyFields[] = {
    field<&AcceptInviteBody::token>("token"),
    field<&AcceptInviteBody::password>("password"),
};
MENDAVOR_JSON_FIELDS(AcceptInviteBody, kAcceptInviteBodyFields)

constexpr FieldDef<InviteInfoQuery> kInviteInfoQueryFields[] = {
    field<&InviteInfoQuery::token>("token"),
};
MENDAVOR_JSON_FIELDS(InviteInfoQuery, kInviteInfoQueryFields)

}  // namespace mendavor::json
