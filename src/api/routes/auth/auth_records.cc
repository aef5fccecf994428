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

using sign_in::LoginAnswer;
using sign_in::SessionInfo;
using sign_in::SignedInUser;
using users::InviteInfo;

constexpr FieldDef<SignedInUser> kSignedInUserFields[] = {
    field<&SignedInUser::id>("id"),
    field<&SignedInUser::username>("username"),
    field<&SignedInUser::display_name>("display_name"),
    field<&SignedInUser::groups>("groups"),
    field<&SignedInUser::companies>("companies"),
    field<&SignedInUser::locale>("locale", Presence::Optional, Omit::WhenEmpty),
};
MENDAVOR_JSON_FIELDS(SignedInUser, kSignedInUserFields)

constexpr FieldDef<LoginAnswer> kLoginAnswerFields[] = {
    field<&LoginAnswer::status>("status"),
    field<&LoginAnswer::session_id>("session_id"),
    field<&LoginAnswer::message>("message", Presence::Defaulted, Omit::WhenEmpty),
    field<&LoginAnswer::user>("user", Presence::Optional, Omit::WhenEmpty),
};
MENDAVOR_JSON_FIELDS(LoginAnswer, kLoginAnswerFields)

constexpr FieldDef<SessionInfo> kSessionInfoFields[] = {
    field<&SessionInfo::valid>("valid"),       field<&SessionInfo::user_id>("user_id"),
    field<&SessionInfo::username>("username"), field<&SessionInfo::display_name>("display_name"),
    field<&SessionInfo::groups>("groups"),     field<&SessionInfo::locale>("locale"),
};
MENDAVOR_JSON_FIELDS(SessionInfo, kSessionInfoFields)

constexpr FieldDef<InviteInfo> kInviteInfoFields[] = {
    field<&InviteInfo::email>("email"),
    field<&InviteInfo::display_name>("display_name"),
    field<&InviteInfo::company_name>("company_name"),
    field<&InviteInfo::expires_at>("expires_at"),
};
MENDAVOR_JSON_FIELDS(InviteInfo, kInviteInfoFields)

}  // namespace mendavor::json
