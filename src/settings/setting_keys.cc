// Which setting keys are reserved for administrators or hold secrets.
#include "settings/setting_keys.h"

#include <algorithm>
#include <array>

#include "secrets/master_key.h"

namespace mendavor::settings {
namespace {

// Compared with the start of the key, so a full name listed here also covers longer keys that
// begin with it.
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
// Matched whole: "company_mode_x" is not reserved by this list.
constexpr std::array<std::string_view, 2> kAdminExactKeys = {"company_mode", "single_user_mode"};

// Each of these is an admin key too, through a prefix above or the master key test.
// is_admin_setting_key does not read this list, so a new secret that no prefix covers needs its
// own entry there to be reserved.
constexpr std::array<std::string_view, 5> kSecretKeys = {
    "smtp_password", "mailbox_imap_password", "backup_encryption_password", "kvk_api_key", secrets::kMasterKeySetting,
};

}  // namespace

bool is_admin_setting_key(std::string_view key) {
  if (key == secrets::kMasterKeySetting) return true;
  if (std::ranges::find(kAdminExactKeys, key) != kAdminExactKeys.end()) return true;
  return std::ranges::any_of(kAdminPrefixes, [&](std::string_view prefix) { return key.starts_with(prefix); });
}

bool is_secret_setting_key(std::string_view key) {
  return std::ranges::find(kSecretKeys, key) != kSecretKeys.end();
}

// The span refers to a constant array and stays valid for the life of the process.
std::span<const std::string_view> secret_setting_keys() {
  return kSecretKeys;
}

}  // namespace mendavor::settings
