// The default key sets of the system groups, derived from the catalogue where they follow it.
#include "core/permission_catalogue.h"

namespace mendavor {
namespace {

constexpr std::array<std::string_view, 6> kBookkeeperExcluded = {"booking.delete",  "admin.users",    "admin.groups",
                                                                 "admin.companies", "admin.api_keys", "admin.settings"};

constexpr auto kAdminKeys = [] {
  std::array<std::string_view, ALL_PERMISSIONS.size()> keys{};
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = ALL_PERMISSIONS[i].key;
  return keys;
}();

// A bookkeeper may do everything but delete bookings and administer users, groups, companies, API
// keys and settings; reading the audit log and the client keys stay.
constexpr auto kBookkeeperKeys = [] {
  std::array<std::string_view, ALL_PERMISSIONS.size() - kBookkeeperExcluded.size()> keys{};
  std::size_t n = 0;
  for (const auto& entry : ALL_PERMISSIONS) {
    if (std::find(kBookkeeperExcluded.begin(), kBookkeeperExcluded.end(), entry.key) == kBookkeeperExcluded.end()) {
      keys[n++] = entry.key;
    }
  }
  return keys;
}();

constexpr std::array<std::string_view, 2> kReadonlyKeys = {"report.view", "report.export"};
constexpr std::array<std::string_view, 6> kApiKeys = {"booking.create", "booking.update",   "report.view",
                                                      "report.export",  "relations.manage", "integration.confirm"};
constexpr std::array<std::string_view, 5> kClientKeys = {"client.view", "client.upload", "client.tag_private",
                                                         "report.view", "report.export"};

}  // namespace

std::span<const std::string_view> default_group_permissions(std::string_view group_name) {
  if (group_name == "Admin") return kAdminKeys;
  if (group_name == "Boekhouder") return kBookkeeperKeys;
  if (group_name == "Readonly") return kReadonlyKeys;
  if (group_name == "Api") return kApiKeys;
  if (group_name == "Klant") return kClientKeys;
  return {};
}

bool is_known_permission(std::string_view key) {
  return std::any_of(ALL_PERMISSIONS.begin(), ALL_PERMISSIONS.end(),
                     [&](const PermissionEntry& entry) { return entry.key == key; });
}

}  // namespace mendavor
