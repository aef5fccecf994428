// The field tables of the settings routes' query strings and bodies.
#include "api/records/settings_records.h"

#include "json/record.h"

namespace mendavor::json {

const RecordDesc<SettingsQuery>& Codec<SettingsQuery>::desc() {
  static constexpr FieldDef<SettingsQuery> kFields[] = {
      field<&SettingsQuery::company_id>("company_id", Presence::Optional),
      field<&SettingsQuery::key>("key", Presence::Optional),
  };
  static constexpr RecordDesc<SettingsQuery> kDesc{"SettingsQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(SettingsQuery)

const RecordDesc<SaveSettingBody>& Codec<SaveSettingBody>::desc() {
  static constexpr FieldDef<SaveSettingBody> kFields[] = {
      field<&SaveSettingBody::company_id>("company_id", Presence::Optional),
      field<&SaveSettingBody::key>("key"),
      field<&SaveSettingBody::value>("value"),
      field<&SaveSettingBody::description>("description", Presence::Optional),
  };
  static constexpr RecordDesc<SaveSettingBody> kDesc{"SaveSettingBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(SaveSettingBody)

const RecordDesc<TestEmailBody>& Codec<TestEmailBody>::desc() {
  static constexpr FieldDef<TestEmailBody> kFields[] = {
      field<&TestEmailBody::to>("to", Presence::Optional),
  };
  static constexpr RecordDesc<TestEmailBody> kDesc{"TestEmailBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(TestEmailBody)

const RecordDesc<BackupFileBody>& Codec<BackupFileBody>::desc() {
  static constexpr FieldDef<BackupFileBody> kFields[] = {
      field<&BackupFileBody::filename>("filename"),
      field<&BackupFileBody::password>("password", Presence::Optional),
  };
  static constexpr RecordDesc<BackupFileBody> kDesc{"BackupFileBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(BackupFileBody)

const RecordDesc<RestoreAsScenarioBody>& Codec<RestoreAsScenarioBody>::desc() {
  static constexpr FieldDef<RestoreAsScenarioBody> kFields[] = {
      field<&RestoreAsScenarioBody::filename>("filename"),
      field<&RestoreAsScenarioBody::password>("password", Presence::Optional),
      field<&RestoreAsScenarioBody::source_company_id>("source_company_id", Presence::Optional),
  };
  static constexpr RecordDesc<RestoreAsScenarioBody> kDesc{"RestoreAsScenarioBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(RestoreAsScenarioBody)

const RecordDesc<BackupDownloadQuery>& Codec<BackupDownloadQuery>::desc() {
  static constexpr FieldDef<BackupDownloadQuery> kFields[] = {
      field<&BackupDownloadQuery::filename>("filename", Presence::Optional),
  };
  static constexpr RecordDesc<BackupDownloadQuery> kDesc{"BackupDownloadQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(BackupDownloadQuery)

}  // namespace mendavor::json
