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

// {"key","value","description"}: a description the row lacks is null.
constexpr FieldDef<storage::SettingItem> kSettingItemFields[] = {
    field<&storage::SettingItem::key>("key"),
    field<&storage::SettingItem::value>("value"),
    field<&storage::SettingItem::description>("description", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(storage::SettingItem, kSettingItemFields)

using settings::CountryProfile;
constexpr FieldDef<CountryProfile> kCountryProfileFields[] = {
    field<&CountryProfile::country_code>("country_code"),
    field<&CountryProfile::country_name>("country_name"),
    field<&CountryProfile::currency>("currency"),
    field<&CountryProfile::locale_default>("locale_default"),
    field<&CountryProfile::tax_module>("tax_module"),
    field<&CountryProfile::tax_module_status>("tax_module_status"),
    field<&CountryProfile::audit_export>("audit_export"),
    field<&CountryProfile::audit_export_status>("audit_export_status"),
    field<&CountryProfile::legal_forms>("legal_forms"),
    field<&CountryProfile::account_code_preset>("account_code_preset"),
};
MENDAVOR_JSON_FIELDS(CountryProfile, kCountryProfileFields)

using settings::AvailableCountry;
constexpr FieldDef<AvailableCountry> kAvailableCountryFields[] = {
    field<&AvailableCountry::code>("code"),
    field<&AvailableCountry::name>("name"),
    field<&AvailableCountry::status>("status"),
};
MENDAVOR_JSON_FIELDS(AvailableCountry, kAvailableCountryFields)

using settings::CompanyCountry;
constexpr FieldDef<CompanyCountry> kCompanyCountryFields[] = {
    field<&CompanyCountry::company_id>("company_id"),
    field<&CompanyCountry::active_country_code>("active_country_code"),
    field<&CompanyCountry::profile>("profile"),
    field<&CompanyCountry::available>("available"),
};
MENDAVOR_JSON_FIELDS(CompanyCountry, kCompanyCountryFields)

// The manifest's members it lacks are null.
using api::UpdateFoundAnswer;
using settings::ManifestRead;
constexpr FieldDef<UpdateFoundAnswer> kUpdateFoundAnswerFields[] = {
    field<&UpdateFoundAnswer::current>("current"),
    field_in<&UpdateFoundAnswer::manifest, &ManifestRead::latest>("latest"),
    field_in<&UpdateFoundAnswer::manifest, &ManifestRead::released_at>("released_at", Presence::Optional),
    field_in<&UpdateFoundAnswer::manifest, &ManifestRead::download_url>("download_url", Presence::Optional),
    field_in<&UpdateFoundAnswer::manifest, &ManifestRead::notes>("notes", Presence::Optional),
    field_in<&UpdateFoundAnswer::manifest, &ManifestRead::update_available>("update_available"),
    field<&UpdateFoundAnswer::enabled>("enabled"),
    field<&UpdateFoundAnswer::source>("source"),
};
MENDAVOR_JSON_FIELDS(UpdateFoundAnswer, kUpdateFoundAnswerFields)

using backup::BackupListItem;
constexpr FieldDef<BackupListItem> kBackupListItemFields[] = {
    field<&BackupListItem::filename>("filename"),
    field<&BackupListItem::path>("path"),
    field<&BackupListItem::bytes>("bytes"),
    field<&BackupListItem::modified>("modified"),
};
MENDAVOR_JSON_FIELDS(BackupListItem, kBackupListItemFields)

using api::BackupListAnswer;
constexpr FieldDef<BackupListAnswer> kBackupListAnswerFields[] = {
    field<&BackupListAnswer::backup_dir>("backup_dir"),
    field<&BackupListAnswer::items>("items"),
};
MENDAVOR_JSON_FIELDS(BackupListAnswer, kBackupListAnswerFields)

using backup::TableComparison;
constexpr FieldDef<TableComparison> kTableComparisonFields[] = {
    field<&TableComparison::table>("table"),
    field<&TableComparison::backup>("backup"),
    field<&TableComparison::current>("current"),
    field<&TableComparison::delta>("delta"),
};
MENDAVOR_JSON_FIELDS(TableComparison, kTableComparisonFields)

using api::BackupPreviewAnswer;
constexpr FieldDef<BackupPreviewAnswer> kBackupPreviewAnswerFields[] = {
    field<&BackupPreviewAnswer::filename>("filename"),
    field<&BackupPreviewAnswer::bytes>("bytes"),
    field<&BackupPreviewAnswer::modified>("modified", Presence::Optional),
    field<&BackupPreviewAnswer::tables>("tables"),
    field<&BackupPreviewAnswer::fiscal_years_backup>("fiscal_years_backup"),
    field<&BackupPreviewAnswer::fiscal_years_current>("fiscal_years_current"),
};
MENDAVOR_JSON_FIELDS(BackupPreviewAnswer, kBackupPreviewAnswerFields)

}  // namespace mendavor::json
