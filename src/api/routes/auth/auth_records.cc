// Field tables of the login module's request records.
#include "api/routes/auth/auth_records.h"

#include "json/record.h"

namespace mendavor::json {

using namespace api::auth;

const RecordDesc<LoginRequest>& Codec<LoginRequest>::desc() {
  static constexpr FieldDef<LoginRequest> kFields[] = {
      field<&LoginRequest::username>("username"),
      field<&LoginRequest::password>("password"),
  };
  static constexpr RecordDesc<LoginRequest> kDesc{"LoginRequest", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(LoginRequest)

const RecordDesc<SetupBody>& Codec<SetupBody>::desc() {
  static constexpr FieldDef<SetupBody> kFields[] = {
      field<&SetupBody::username>("username"),
      field<&SetupBody::password>("password"),
      field<&SetupBody::display_name>("display_name", Presence::OptionalDefaulted),
  };
  static constexpr RecordDesc<SetupBody> kDesc{"SetupBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(SetupBody)

const RecordDesc<TotpVerifyBody>& Codec<TotpVerifyBody>::desc() {
  static constexpr FieldDef<TotpVerifyBody> kFields[] = {
      field<&TotpVerifyBody::code>("code"),
  };
  static constexpr RecordDesc<TotpVerifyBody> kDesc{"TotpVerifyBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(TotpVerifyBody)

const RecordDesc<TotpLoginBody>& Codec<TotpLoginBody>::desc() {
  static constexpr FieldDef<TotpLoginBody> kFields[] = {
      field<&TotpLoginBody::session_id>("session_id"),
      field<&TotpLoginBody::code>("code"),
  };
  static constexpr RecordDesc<TotpLoginBody> kDesc{"TotpLoginBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(TotpLoginBody)

const RecordDesc<TotpDisableBody>& Codec<TotpDisableBody>::desc() {
  static constexpr FieldDef<TotpDisableBody> kFields[] = {
      field<&TotpDisableBody::password>("password"),
  };
  static constexpr RecordDesc<TotpDisableBody> kDesc{"TotpDisableBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(TotpDisableBody)

const RecordDesc<AcceptInviteBody>& Codec<AcceptInviteBody>::desc() {
  static constexpr FieldDef<AcceptInviteBody> kFields[] = {
      field<&AcceptInviteBody::token>("token"),
      field<&AcceptInviteBody::password>("password"),
  };
  static constexpr RecordDesc<AcceptInviteBody> kDesc{"AcceptInviteBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(AcceptInviteBody)

const RecordDesc<InviteInfoQuery>& Codec<InviteInfoQuery>::desc() {
  static constexpr FieldDef<InviteInfoQuery> kFields[] = {
      field<&InviteInfoQuery::token>("token"),
  };
  static constexpr RecordDesc<InviteInfoQuery> kDesc{"InviteInfoQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(InviteInfoQuery)

}  // namespace mendavor::json
