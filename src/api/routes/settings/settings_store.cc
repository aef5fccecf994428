// The statements of the settings routes.
#include "api/routes/settings/settings_store.h"

#include <algorithm>
#include <array>

#include "secrets/master_key.h"

namespace mendavor::api::settings {
namespace {

constexpr std::array<std::string_view, 14> kAdminPrefixes = {
    "smtp_",
    "mailbox_imap_",
    "backup_",
    "document_storage_path",
    "browser_path",
    "pirvo_service_url",
    "kvk_api_key",
    "kvk_api_url",
    "ocr_binary_path",
    "auto_lock_",
    "company_size",
    "ui_complexity",
    "update_check_url",
    "public_base_url",
};
constexpr std::array<std::string_view, 2> kAdminExactKeys = {"company_mode", "single_user_mode"};

constexpr std::array<std::string_view, 5> kSecretKeys = {
    "smtp_password", "mailbox_imap_password",         "backup_encryption_password",
    "kvk_api_key",   secrets::kMasterKeySetting,
};

constexpr std::string_view kDefaultRows =
    "SELECT key, value, description FROM settings WHERE company_id = 'default' ORDER BY key";

constexpr std::string_view kMergedRows =
    "SELECT s.key AS key, COALESCE(c.value, d.value) AS value, "
    "COALESCE(c.description, d.description) AS description "
    "FROM (SELECT key FROM settings WHERE company_id = ?1 UNION SELECT key FROM settings WHERE company_id = 'default') "
    "s "
    "LEFT JOIN settings c ON c.company_id = ?1 AND c.key = s.key "
    "LEFT JOIN settings d ON d.company_id = 'default' AND d.key = s.key "
    "ORDER BY s.key";

}  // namespace

bool is_admin_setting_key(std::string_view key) {
  if (key == secrets::kMasterKeySetting) return true;
  if (std::ranges::find(kAdminExactKeys, key) != kAdminExactKeys.end()) return true;
  return std::ranges::any_of(kAdminPrefixes, [&](std::string_view prefix) { return key.starts_with(prefix); });
}

bool is_secret_setting_key(std::string_view key) {
  return std::ranges::find(kSecretKeys, key) != kSecretKeys.end();
}

std::span<const std::string_view> secret_setting_keys() {
  return kSecretKeys;
}

Result<std::vector<SettingItem>> list_company_settings(storage::Pool& pool, std::string_view company_id) {
  auto rows = company_id == "default" ? pool.fetch_all(kDefaultRows) : pool.fetch_all(kMergedRows, {company_id});
  if (!rows) return std::unexpected(std::move(rows).error());
  std::vector<SettingItem> items;
  items.reserve(rows->size());
  for (const storage::Row& row : *rows) {
    items.push_back({row.lenient_text("key").value_or(""), row.lenient_text("value").value_or(""),
                     row.lenient_text("description")});
  }
  return items;
}

Result<void> save_setting_row(storage::Pool& pool, std::string_view company_id, std::string_view key,
                              std::string_view value, const std::optional<std::string>& description) {
  auto written =
      pool.execute("INSERT OR REPLACE INTO settings (company_id, key, value, description) VALUES (?1, ?2, ?3, ?4)",
                   {company_id, key, value, description});
  if (!written) return std::unexpected(std::move(written).error());
  return {};
}

}  // namespace mendavor::api::settings
