// Field tables of the user-administration request records.
#include "api/routes/auth/user_admin_records.h"

#include "json/record.h"

namespace mendavor::json {

using namespace api::auth;

const RecordDesc<CreateUserBody>& Codec<CreateUserBody>::desc() {
  static constexpr FieldDef<CreateUserBody> kFields[] = {
      field<&CreateUserBody::username>("username"),
      field<&CreateUserBody::password>("password"),
      field<&CreateUserBody::display_name>("display_name"),
      field<&CreateUserBody::companies>("companies", Presence::OptionalDefaulted),
      field<&CreateUserBody::groups>("groups", Presence::Defaulted),
  };
  static constexpr RecordDesc<CreateUserBody> kDesc{"CreateUserBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(CreateUserBody)

namespace {

// `company_id` of the membership body: "default" when absent (null stays refused by its kind).
constexpr FieldDef<SetUserGroupsBody> company_defaulting_to_default() {
  FieldDef<SetUserGroupsBody> f = field<&SetUserGroupsBody::company_id>("company_id", Presence::Defaulted);
  f.reset = [](SetUserGroupsBody& body) { body.company_id = "default"; };
  return f;
}

}  // namespace

const RecordDesc<SetUserGroupsBody>& Codec<SetUserGroupsBody>::desc() {
  static constexpr FieldDef<SetUserGroupsBody> kFields[] = {
      field<&SetUserGroupsBody::user_id>("user_id"),
      company_defaulting_to_default(),
      field<&SetUserGroupsBody::groups>("groups"),
  };
  static constexpr RecordDesc<SetUserGroupsBody> kDesc{"SetUserGroupsBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(SetUserGroupsBody)

const RecordDesc<SetCompaniesBody>& Codec<SetCompaniesBody>::desc() {
  static constexpr FieldDef<SetCompaniesBody> kFields[] = {
      field<&SetCompaniesBody::user_id>("user_id"),
      field<&SetCompaniesBody::companies>("companies"),
  };
  static constexpr RecordDesc<SetCompaniesBody> kDesc{"SetCompaniesBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(SetCompaniesBody)

const RecordDesc<UpdateUserBody>& Codec<UpdateUserBody>::desc() {
  static constexpr FieldDef<UpdateUserBody> kFields[] = {
      field<&UpdateUserBody::id>("id"),
      field<&UpdateUserBody::display_name>("display_name", Presence::Optional),
      field<&UpdateUserBody::active>("active", Presence::Optional),
      field<&UpdateUserBody::email>("email", Presence::Optional),
  };
  static constexpr RecordDesc<UpdateUserBody> kDesc{"UpdateUserBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(UpdateUserBody)

const RecordDesc<ChangePasswordBody>& Codec<ChangePasswordBody>::desc() {
  static constexpr FieldDef<ChangePasswordBody> kFields[] = {
      field<&ChangePasswordBody::user_id>("user_id"),
      field<&ChangePasswordBody::new_password>("new_password"),
  };
  static constexpr RecordDesc<ChangePasswordBody> kDesc{"ChangePasswordBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ChangePasswordBody)

const RecordDesc<AdminResetPasswordBody>& Codec<AdminResetPasswordBody>::desc() {
  static constexpr FieldDef<AdminResetPasswordBody> kFields[] = {
      field<&AdminResetPasswordBody::user_id>("user_id"),
  };
  static constexpr RecordDesc<AdminResetPasswordBody> kDesc{"AdminResetPasswordBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(AdminResetPasswordBody)

const RecordDesc<CreateApiKeyBody>& Codec<CreateApiKeyBody>::desc() {
  static constexpr FieldDef<CreateApiKeyBody> kFields[] = {
      field<&CreateApiKeyBody::name>("name"),
      field<&CreateApiKeyBody::company_id>("company_id"),
      field<&CreateApiKeyBody::user_id>("user_id", Presence::Optional),
  };
  static constexpr RecordDesc<CreateApiKeyBody> kDesc{"CreateApiKeyBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(CreateApiKeyBody)

}  // namespace mendavor::json
