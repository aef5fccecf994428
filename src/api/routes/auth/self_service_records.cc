// Field tables of the self-service and invitation request records.
#include "api/routes/auth/self_service_records.h"

#include "json/record.h"

namespace mendavor::json {

using namespace api::auth;

const RecordDesc<ChangeOwnPasswordBody>& Codec<ChangeOwnPasswordBody>::desc() {
  static constexpr FieldDef<ChangeOwnPasswordBody> kFields[] = {
      field<&ChangeOwnPasswordBody::current_password>("current_password"),
      field<&ChangeOwnPasswordBody::new_password>("new_password"),
  };
  static constexpr RecordDesc<ChangeOwnPasswordBody> kDesc{"ChangeOwnPasswordBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ChangeOwnPasswordBody)

const RecordDesc<ChangeLocaleBody>& Codec<ChangeLocaleBody>::desc() {
  static constexpr FieldDef<ChangeLocaleBody> kFields[] = {
      field<&ChangeLocaleBody::locale>("locale"),
  };
  static constexpr RecordDesc<ChangeLocaleBody> kDesc{"ChangeLocaleBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ChangeLocaleBody)

const RecordDesc<ForgotPasswordBody>& Codec<ForgotPasswordBody>::desc() {
  static constexpr FieldDef<ForgotPasswordBody> kFields[] = {
      field<&ForgotPasswordBody::email>("email"),
  };
  static constexpr RecordDesc<ForgotPasswordBody> kDesc{"ForgotPasswordBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ForgotPasswordBody)

const RecordDesc<ResetPasswordTokenBody>& Codec<ResetPasswordTokenBody>::desc() {
  static constexpr FieldDef<ResetPasswordTokenBody> kFields[] = {
      field<&ResetPasswordTokenBody::token>("token"),
      field<&ResetPasswordTokenBody::new_password>("new_password"),
  };
  static constexpr RecordDesc<ResetPasswordTokenBody> kDesc{"ResetPasswordTokenBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ResetPasswordTokenBody)

const RecordDesc<InviteClientBody>& Codec<InviteClientBody>::desc() {
  static constexpr FieldDef<InviteClientBody> kFields[] = {
      field<&InviteClientBody::company_id>("company_id"),
      field<&InviteClientBody::email>("email"),
      field<&InviteClientBody::display_name>("display_name"),
      field<&InviteClientBody::group_ids>("group_ids", Presence::OptionalDefaulted),
  };
  static constexpr RecordDesc<InviteClientBody> kDesc{"InviteClientBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(InviteClientBody)

}  // namespace mendavor::json
