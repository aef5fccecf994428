// Hiding, sealing and mirroring setting values.
#include "settings/setting_values.h"

#include "core/log.h"
#include "secrets/master_key.h"
#include "secrets/secrets.h"
#include "settings/config_env_sync.h"
#include "settings/setting_keys.h"
#include "settings/setting_rules.h"

namespace mendavor::settings {

// A reader cannot tell from the result whether a secret is set or empty.
std::string shown_value(std::string_view key, std::string value) {
  return is_secret_setting_key(key) ? std::string() : std::move(value);
}

Result<std::vector<storage::SettingItem>> shown_company_settings(storage::Pool& pool, std::string_view company_id) {
  auto items = TRY(storage::list_company_settings(pool, company_id));
  for (auto& item : items) item.value = shown_value(item.key, std::move(item.value));
  return items;
}

Result<void> save_setting(storage::Pool& pool, const MasterKeySource& master_key, std::string_view company_id,
                          const storage::SettingItem& row) {
  if (row.key == secrets::kMasterKeySetting) {
    return fail(DomainError::validation("error.settings.master_key_external"));
  }
  // Must run on the plain text: once sealed, a value could no longer be held to its rules.
  TRY(check_setting_value(row.key, row.value));
  // A copy, because the plain value in `row` is still needed for config.env below.
  std::string stored = row.value;
  if (is_secret_setting_key(row.key)) {
    // Either TRY leaves before the row is written, so a secret is not stored in plain text when
    // the key or the sealing fails.
    stored = TRY(secrets::seal_setting_value(*TRY(master_key()), row.key, row.value));
  }
  TRY(storage::save_setting_row(pool, company_id, row.key, stored, row.description));
  // Follows the database write, so config.env does not receive a path the database failed to
  // store. If the mirror fails, the save still succeeds and the two differ until a later save.
  if (row.key == "browser_path") {
    if (auto synced = sync_to_config_env(row.key, row.value); !synced) {
      log::warn("Could not sync {} to config.env: {}", row.key, synced.error());
    }
  }
  return {};
}

}  // namespace mendavor::settings
