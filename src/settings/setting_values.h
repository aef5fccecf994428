// The values of the `settings` table as the settings routes read and save them: secret values
// hidden on the way out, sealed on the way in, and `browser_path` mirrored into config.env.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "secrets/master_key.h"
#include "storage/settings.h"

namespace mendavor::settings {

// The value as a read shows it: the empty text for a secret key (setting_keys.h), else `value`.
std::string shown_value(std::string_view key, std::string value);

// The company's settings (storage::list_company_settings) with their secret values hidden.
Result<std::vector<storage::SettingItem>> shown_company_settings(storage::Pool& pool, std::string_view company_id);

// The master key, asked for only when a secret is sealed.
using MasterKeySource = std::function<Result<const secrets::MasterKey*>()>;

// Saves the row (company, key) whole. The master key's own setting is refused (validation
// "error.settings.master_key_external": it lives outside the database, and a row holding another
// key would stop the next start); then the key and value must pass check_setting_value
// (setting_rules.h), nothing written when they do not; a secret key's value is stored sealed; a saved `browser_path`
// is also written into config.env, where a failure is only logged. Failure: the master key's or
// the database's; nothing is written then.
Result<void> save_setting(storage::Pool& pool, const MasterKeySource& master_key, std::string_view company_id,
                          const storage::SettingItem& row);

}  // namespace mendavor::settings
