// Field tables of the user-administration request records.
#include "api/routes/auth/user_admin_records.h"

#include "json/record.h"

namespace mendavor::json {

using namespace api::auth;

using sign_in::NewAccount;
using users::ApiKeyEntry;
using users::ProfileChange;
using users::UserEntry;
using users::UserGroupEntry;

// The domain records read as request bodies keep the names of the bodies they were, for the
// texts of refusals.
constexpr FieldDef<NewAccount> kNewAccountFields[] = {
    field<&NewAccount::username>("username"),
    field<&NewAccount::password>("password"),
    field<&NewAccount::display_name>("display_name"),
    field<&NewAccount::companies>("companies", Presence::OptionalDefaulted),
    field<&NewAccount::groups>("groups", Presence::Defaulted),
};
MENDAVOR_JSON_NAMED_FIELDS(NewAccount, "CreateUserBody", kNewAccountFields)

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

constexpr FieldDef<ProfileChange> kProfileChangeFields[] = {
    field<&ProfileChange::id>("id"),
    field<&ProfileChange::display_name>("display_name", Presence::Optional),
    field<&ProfileChange::active>("active", Presence::Optional),
    field<&ProfileChange::email>("email", Presence::Optional),
};
MENDAVOR_JSON_NAMED_FIELDS(ProfileChange, "UpdateUserBody", kProfileChangeFields)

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

constexpr FieldDef<UserGroupEntry> kUserGroupEntryFields[] = {
    field<&UserGroupEntry::id>("id"),
    field<&UserGroupEntry::name>("name"),
    field<&UserGroupEntry::company_id>("company_id"),
};
MENDAVOR_JSON_FIELDS(UserGroupEntry, kUserGroupEntryFields)

constexpr FieldDef<UserEntry> kUserEntryFields[] = {
    field<&UserEntry::id>("id"),
    field<&UserEntry::username>("username"),
    field<&UserEntry::display_name>("display_name"),
    field<&UserEntry::active>("active"),
    field<&UserEntry::created_at>("created_at"),
    field<&UserEntry::email>("email"),
    field<&UserEntry::totp_enabled>("totp_enabled"),
    field<&UserEntry::companies>("companies"),
    field<&UserEntry::groups>("groups"),
};
MENDAVOR_JSON_FIELDS(UserEntry, kUserEntryFields)

constexpr FieldDef<ApiKeyEntry> kApiKeyEntryFields[] = {
    field<&ApiKeyEntry::id>("id"),
    field<&ApiKeyEntry::name>("name"),
    field<&ApiKeyEntry::company_id>("company_id"),
    field<&ApiKeyEntry::active>("active"),
    field<&ApiKeyEntry::created_at>("created_at"),
    field<&ApiKeyEntry::username>("username"),
};
MENDAVOR_JSON_FIELDS(ApiKeyEntry, kApiKeyEntryFields)

}  // namespace mendavor::json
