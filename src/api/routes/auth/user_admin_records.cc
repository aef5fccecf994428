// Field tables of the user-administration request records.
#include "api/routes/auth/user_admin_records.h"

#include "json/record.h"

namespace mendavor::json {

using namespace api::auth;

constexpr FieldDef<CreateUserBody> kCreateUserBodyFields[] = {
    field<&CreateUserBody::username>("username"),
    field<&CreateUserBody::password>("password"),
    field<&CreateUserBody::display_name>("display_name"),
    field<&CreateUserBody::companies>("companies", Presence::OptionalDefaulted),
    field<&CreateUserBody::groups>("groups", Presence::Defaulted),
};
MENDAVOR_JSON_FIELDS(CreateUserBody, kCreateUserBodyFields)

namespace {

// `company_id` of the membership body: "default" when absent (null stays refused by its kind).
constexpr FieldDef<SetUserGroupsBody> company_defaulting_to_default() {
  FieldDef<SetUserGroupsBody> f = field<&SetUserGroupsBody::company_id>("company_id", Presence::Defaulted);
  f.reset = [](SetUserGroupsBody& body) { body.company_id = "default"; };
  return f;
}

}  // namespace

constexpr FieldDef<SetUserGroupsBody> kSetUserGroupsBodyFields[] = {
    field<&SetUserGroupsBody::user_id>("user_id"),
    company_defaulting_to_default(),
    field<&SetUserGroupsBody::groups>("groups"),
};
MENDAVOR_JSON_FIELDS(SetUserGroupsBody, kSetUserGroupsBodyFields)

constexpr FieldDef<SetCompaniesBody> kSetCompaniesBodyFields[] = {
    field<&SetCompaniesBody::user_id>("user_id"),
    field<&SetCompaniesBody::companies>("companies"),
};
MENDAVOR_JSON_FIELDS(SetCompaniesBody, kSetCompaniesBodyFields)

constexpr FieldDef<UpdateUserBody> kUpdateUserBodyFields[] = {
    field<&UpdateUserBody::id>("id"),
    field<&UpdateUserBody::display_name>("display_name", Presence::Optional),
    field<&UpdateUserBody::active>("active", Presence::Optional),
    field<&UpdateUserBody::email>("email", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(UpdateUserBody, kUpdateUserBodyFields)

constexpr FieldDef<ChangePasswordBody> kChangePasswordBodyFields[] = {
    field<&ChangePasswordBody::user_id>("user_id"),
    field<&ChangePasswordBody::new_password>("new_password"),
};
MENDAVOR_JSON_FIELDS(ChangePasswordBody, kChangePasswordBodyFields)

constexpr FieldDef<AdminResetPasswordBody> kAdminResetPasswordBodyFields[] = {
    field<&AdminResetPasswordBody::user_id>("user_id"),
};
MENDAVOR_JSON_FIELDS(AdminResetPasswordBody, kAdminResetPasswordBodyFields)

constexpr FieldDef<CreateApiKeyBody> kCreateApiKeyBodyFields[] = {
    field<&CreateApiKeyBody::name>("name"),
    field<&CreateApiKeyBody::company_id>("company_id"),
    field<&CreateApiKeyBody::user_id>("user_id", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(CreateApiKeyBody, kCreateApiKeyBodyFields)

}  // namespace mendavor::json
