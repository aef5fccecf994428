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
#pragma once

#include <optional>
#include <string>

#include "json/codec_fwd.h"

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

}  // namespace mendavor

namespace mendavor::json {

MENDAVOR_JSON_RECORD(SettingsQuery);
MENDAVOR_JSON_RECORD(SaveSettingBody);
MENDAVOR_JSON_RECORD(TestEmailBody);
MENDAVOR_JSON_RECORD(BackupFileBody);
MENDAVOR_JSON_RECORD(RestoreAsScenarioBody);
MENDAVOR_JSON_RECORD(BackupDownloadQuery);

}  // namespace mendavor::json
