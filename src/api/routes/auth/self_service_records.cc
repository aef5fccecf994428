// Field tables of the self-service and invitation request records.
#include "api/routes/auth/self_service_records.h"

#include "json/record.h"

namespace mendavor::json {

using namespace api::auth;

constexpr FieldDef<ChangeOwnPasswordBody> kChangeOwnPasswordBodyFields[] = {
    field<&ChangeOwnPasswordBody::current_password>("current_password"),
    field<&ChangeOwnPasswordBody::new_password>("new_password"),
};
MENDAVOR_JSON_FIELDS(ChangeOwnPasswordBody, kChangeOwnPasswordBodyFields)

constexpr FieldDef<ChangeLocaleBody> kChangeLocaleBodyFields[] = {
    field<&ChangeLocaleBody::locale>("locale"),
};
MENDAVOR_JSON_FIELDS(ChangeLocaleBody, kChangeLocaleBodyFields)

constexpr FieldDef<ForgotPasswordBody> kForgotPasswordBodyFields[] = {
    field<&ForgotPasswordBody::email>("email"),
};
MENDAVOR_JSON_FIELDS(ForgotPasswordBody, kForgotPasswordBodyFields)

constexpr FieldDef<ResetPasswordTokenBody> kResetPasswordTokenBodyFields[] = {
    field<&ResetPasswordTokenBody::token>("token"),
    field<&ResetPasswordTokenBody::new_password>("new_password"),
};
MENDAVOR_JSON_FIELDS(ResetPasswordTokenBody, kResetPasswordTokenBodyFields)

using sign_in::ClientInvitation;

constexpr FieldDef<ClientInvitation> kClientInvitationFields[] = {
    field<&ClientInvitation::company_id>("company_id"),
    field<&ClientInvitation::email>("email"),
    field<&ClientInvitation::display_name>("display_name"),
    field<&ClientInvitation::group_ids>("group_ids", Presence::OptionalDefaulted),
};
// Named as the request record it was, for the texts of refusals.
MENDAVOR_JSON_NAMED_FIELDS(ClientInvitation, "InviteClientBody", kClientInvitationFields)

}  // namespace mendavor::json
