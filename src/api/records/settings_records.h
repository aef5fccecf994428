// The query strings and bodies of the settings routes (/api/v1/settings), read with
// api::read_query_record and api::read_json_record. Unknown keys are skipped; a repeated key and a
// missing required one are refused by the readers with their own plain texts.
//
//   SettingsQuery     GET /, GET /get, POST /, GET /country-profile
//   SaveSettingBody   POST /
//   TestEmailBody     POST /send-test-email
//   BackupFileBody    POST /backup/delete, /backup/preview, /backup/restore-from-list
//   RestoreAsScenarioBody  POST /backup/restore-as-scenario
//   BackupDownloadQuery    GET /backup/download
//
// and the JSON forms of their answers: the settings list's items (storage::SettingItem), a
// company's country (settings::CompanyCountry), an update check that read its manifest, the
// backup list and the preview of a stored backup.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backup/backup_admin.h"
#include "backup/backup_catalog.h"
#include "json/codec_fwd.h"
#include "json/value.h"
#include "settings/country_profile.h"
#include "settings/update_check.h"
#include "storage/settings.h"

namespace mendavor {

// Both values are used exactly as sent (not trimmed) by the reads.
struct SettingsQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> key;
};

struct SaveSettingBody {
  std::optional<std::string> company_id;
  std::string key;
  std::string value;
  std::optional<std::string> description;  // absent or null: the row gets none
};

struct TestEmailBody {
  std::optional<std::string> to;  // null counts as absent
};

// A stored backup named as the list shows it; the password of a sealed one (absent or null: none).
struct BackupFileBody {
  std::string filename;
  std::optional<std::string> password;
};

struct RestoreAsScenarioBody {
  std::string filename;
  std::optional<std::string> password;
  std::optional<std::string> source_company_id;  // absent or null: "default"
};

// Present but empty counts as a name.
struct BackupDownloadQuery {
  std::optional<std::string> filename;
};

namespace api {

// GET /settings/version-check when the manifest was read.
struct UpdateFoundAnswer {
  std::string current;
  settings::ManifestRead manifest;
  bool enabled = true;
  std::string source;
};

// GET /settings/backup/list.
struct BackupListAnswer {
  std::string backup_dir;
  std::vector<backup::BackupListItem> items;
};

// POST /settings/backup/preview; the fiscal years as [[year, debit total], ...].
struct BackupPreviewAnswer {
  std::string filename;
  std::uint64_t bytes = 0;
  std::optional<std::string> modified;  // null when the file's time cannot be learned
  std::vector<backup::TableComparison> tables;
  json::Value fiscal_years_backup;
  json::Value fiscal_years_current;
};

}  // namespace api
}  // namespace mendavor

namespace mendavor::json {

MENDAVOR_JSON_RECORD(SettingsQuery);
MENDAVOR_JSON_RECORD(SaveSettingBody);
MENDAVOR_JSON_RECORD(TestEmailBody);
MENDAVOR_JSON_RECORD(BackupFileBody);
MENDAVOR_JSON_RECORD(RestoreAsScenarioBody);
MENDAVOR_JSON_RECORD(BackupDownloadQuery);

MENDAVOR_JSON_RECORD(storage::SettingItem);
MENDAVOR_JSON_RECORD(settings::CountryProfile);
MENDAVOR_JSON_RECORD(settings::AvailableCountry);
MENDAVOR_JSON_RECORD(settings::CompanyCountry);
MENDAVOR_JSON_RECORD(api::UpdateFoundAnswer);
MENDAVOR_JSON_RECORD(backup::BackupListItem);
MENDAVOR_JSON_RECORD(api::BackupListAnswer);
MENDAVOR_JSON_RECORD(backup::TableComparison);
MENDAVOR_JSON_RECORD(api::BackupPreviewAnswer);

}  // namespace mendavor::json
