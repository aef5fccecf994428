// The keys reserved for installation administrators and the secret ones.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "settings/setting_keys.h"

namespace mendavor::settings {
namespace {

TEST(SettingKeys, AdminAndSecretKeysAreComparedByBytes) {
  const std::pair<std::string_view, bool> admin_keys[] = {
      {"smtp_host", true},         {"smtp", false},
      {"Smtp_host", false},        {"mailbox_imap_user", true},
      {"backup_path", true},       {"document_storage_path", true},
      {"document_storage", false}, {"browser_path", true},
      {"browser_path2", true},     {"pirvo_service_url", true},
      {"kvk_api_key", true},       {"kvk_api_url", true},
      {"ocr_binary_path", true},   {"auto_lock_days", true},
      {"company_size", true},      {"ui_complexity", true},
      {"company_mode", true},      {"company_mode2", false},
      {"single_user_mode", true},  {"single_user", false},
      {"update_check_url", true},  {"update_check_enabled", false},
      {"public_base_url", true},   {"integrations_master_key", true},
      {"default_currency", false}, {"", false},
  };
  for (const auto& [key, admin] : admin_keys) EXPECT_EQ(is_admin_setting_key(key), admin) << key;

  for (std::string_view key : {"smtp_password", "mailbox_imap_password", "backup_encryption_password", "kvk_api_key",
                               "integrations_master_key"}) {
    EXPECT_TRUE(is_secret_setting_key(key)) << key;
    EXPECT_TRUE(is_admin_setting_key(key)) << key;
  }
  EXPECT_FALSE(is_secret_setting_key("smtp_password2"));
  EXPECT_FALSE(is_secret_setting_key("kvk_api_url"));
}

}  // namespace
}  // namespace mendavor::settings
