// The field tables of the settings routes' query strings and bodies.
#include "api/records/settings_records.h"

#include "json/record.h"

namespace mendavor::json {

constexpr FieldDef<SettingsQuery> kSettingsQueryFields[] = {
    field<&SettingsQuery::company_id>("company_id", Presence::Optional),
    field<&SettingsQuery::key>("key", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(SettingsQuery, kSettingsQueryFields)

constexpr FieldDef<SaveSettingBody> kSaveSettingBodyFields[] = {
    field<&SaveSettingBody::company_id>("company_id", Presence::Optional),
    field<&SaveSettingBody::key>("key"),
    field<&SaveSettingBody::value>("value"),
    field<&SaveSettingBody::description>("description", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(SaveSettingBody, kSaveSettingBodyFields)

constexpr FieldDef<TestEmailBody> kTestEmailBodyFields[] = {
    field<&TestEmailBody::to>("to", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(TestEmailBody, kTestEmailBodyFields)

constexpr FieldDef<BackupFileBody> kBackupFileBodyFields[] = {
    field<&BackupFileBody::filename>("filename"),
    field<&BackupFileBody::password>("password", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(BackupFileBody, kBackupFileBodyFields)

constexpr FieldDef<RestoreAsScenarioBody> kRestoreAsScenarioBodyFields[] = {
    field<&RestoreAsScenarioBody::filename>("filename"),
    field<&RestoreAsScenarioBody::password>("password", Presence::Optional),
    field<&RestoreAsScenarioBody::source_company_id>("source_company_id", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(RestoreAsScenarioBody, kRestoreAsScenarioBodyFields)

constexpr FieldDef<BackupDownloadQuery> kBackupDownloadQueryFields[] = {
    field<&BackupDownloadQuery::filename>("filename", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(BackupDownloadQuery, kBackupDownloadQueryFields)

}  // namespace mendavor::json
