// The `settings` table as the settings routes see it: the list of a company's settings with their
// fallback to company `default`, the save of one row, and which keys are reserved for
// installation administrators or hold secrets.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::api::settings {

struct SettingItem {
  std::string key;
  std::string value;
  std::optional<std::string> description;
};

// Keys whose save needs `admin.settings` in `default`: the installation-wide SMTP, mailbox,
// backup, storage, browser, OCR, company-register, lock, size and mode settings, the update
// manifest address (the server fetches it and reports what came back), the public address of the
// links in invitation and reset mails, and the master key. Bytes compared, case-sensitive; most
// entries are prefixes ("browser_path2" is an admin key, "smtp" is not).
bool is_admin_setting_key(std::string_view key);

// Keys whose values never leave the server: the reads show the empty text, and the save stores
// them sealed with the master key (integrations/secrets.h).
bool is_secret_setting_key(std::string_view key);
// Those keys (the full data export writes their plain-text values as null).
std::span<const std::string_view> secret_setting_keys();

// Every key that `company_id` or `default` has, once, ordered by key bytes: the company's value
// when it has the row, else `default`'s; the company's description when not NULL, else
// `default`'s. For `default` itself, its own rows. Failure: Storage with the database's text.
Result<std::vector<SettingItem>> list_company_settings(storage::Pool& pool, std::string_view company_id);

// Writes the row (company, key) whole: a save without `description` leaves the row without one.
// Failure: Storage with the database's text; nothing is written then.
Result<void> save_setting_row(storage::Pool& pool, std::string_view company_id, std::string_view key,
                              std::string_view value, const std::optional<std::string>& description);

}  // namespace mendavor::api::settings
