// Which keys of the `settings` table are reserved for installation administrators or hold
// secrets. The rows themselves are read and written through storage/settings.h.
#pragma once

#include <span>
#include <string_view>

namespace mendavor::settings {

// Keys whose save needs `admin.settings` in `default`: the installation-wide SMTP, mailbox,
// backup, storage, browser, OCR, company-register, lock, size and mode settings, the update
// manifest address (the server fetches it and reports what came back), the public address of the
// links in invitation and reset mails, and the master key. Bytes compared, case-sensitive; most
// entries are prefixes ("browser_path2" is an admin key, "smtp" is not).
bool is_admin_setting_key(std::string_view key);

// Keys whose values never leave the server: the reads show the empty text, and the save stores
// them sealed with the master key (secrets/secrets.h).
bool is_secret_setting_key(std::string_view key);
// Those keys (the full data export writes their plain-text values as null).
std::span<const std::string_view> secret_setting_keys();

}  // namespace mendavor::settings
