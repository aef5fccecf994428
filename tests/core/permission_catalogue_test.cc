/*
 * Pins the permission catalogue and the default permissions of the system groups, by content and
 * by order. The catalogue is the reference: its size, positions and namespaces are fixed first,
 * and the groups' sets are then held against it. Adding, moving or removing a permission therefore
 * means changing several numbers here together.
 */
#include "core/permission_catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace mendavor {
namespace {

// Copies a group's keys into a vector so that they can be indexed and compared in order. It holds
// views, so the key texts must outlive the call.
std::vector<std::string_view> keys_of(std::string_view group) {
  auto keys = default_group_permissions(group);
  return {keys.begin(), keys.end()};
}

TEST(PermissionCatalogue, EntriesAndNamespaces) {
  std::set<std::string_view> keys;
  std::map<std::string_view, int> per_namespace;
  for (const auto& entry : ALL_PERMISSIONS) {
    // insert reports false for a key already present, so a duplicate fails here by name.
    EXPECT_TRUE(keys.insert(entry.key).second) << entry.key;
    ++per_namespace[entry.ns];
  }
  // The counts add up to 27, the size of the Admin set below. Comparing whole maps also catches a
  // namespace that is not listed.
  EXPECT_EQ(per_namespace, (std::map<std::string_view, int>{{"booking", 6},
                                                            {"report", 3},
                                                            {"data", 4},
                                                            {"integration", 4},
                                                            {"workflow", 1},
                                                            {"admin", 6},
                                                            {"client", 3}}));
  EXPECT_EQ(ALL_PERMISSIONS[17].key, "approval.manage_rules");
  // The namespace is a field of its own and need not match the key's prefix, here approval.
  EXPECT_EQ(ALL_PERMISSIONS[17].ns, "workflow");
  EXPECT_EQ(ALL_PERMISSIONS[26].key, "client.tag_private");
  EXPECT_EQ(ALL_PERMISSIONS[26].description, "Boekingen als privé markeren");
}

TEST(PermissionCatalogue, DefaultSetsOfTheSystemGroups) {
  auto admin = keys_of("Admin");
  // Stops the test on a wrong size, as the loop uses the same index for the catalogue.
  ASSERT_EQ(admin.size(), 27u);
  for (std::size_t i = 0; i < admin.size(); ++i) EXPECT_EQ(admin[i], ALL_PERMISSIONS[i].key);

  auto bookkeeper = keys_of("Boekhouder");
  // The 27 permissions less the six dropped ones below.
  EXPECT_EQ(bookkeeper.size(), 21u);
  std::set<std::string_view> bookkeeper_set(bookkeeper.begin(), bookkeeper.end());
  for (const char* kept : {"admin.audit", "client.view", "client.upload", "client.tag_private", "booking.reverse"}) {
    EXPECT_TRUE(bookkeeper_set.contains(kept)) << kept;
  }
  for (const char* dropped :
       {"booking.delete", "admin.users", "admin.groups", "admin.companies", "admin.api_keys", "admin.settings"}) {
    EXPECT_FALSE(bookkeeper_set.contains(dropped)) << dropped;
  }
  EXPECT_EQ(bookkeeper.front(), "booking.create");
  EXPECT_EQ(bookkeeper.back(), "client.tag_private");

  EXPECT_EQ(keys_of("Readonly"), (std::vector<std::string_view>{"report.view", "report.export"}));
  EXPECT_EQ(keys_of("Api"),
            (std::vector<std::string_view>{"booking.create", "booking.update", "report.view", "report.export",
                                           "relations.manage", "integration.confirm"}));
  EXPECT_EQ(keys_of("Klant"), (std::vector<std::string_view>{"client.view", "client.upload", "client.tag_private",
                                                             "report.view", "report.export"}));

  // Group names match exactly, in case and spacing, and an unknown name gets no permissions.
  for (const char* other : {"admin", "ADMIN", " Admin", "Admin ", "Inkoop", ""}) {
    EXPECT_TRUE(keys_of(other).empty()) << other;
  }
  // A default key missing from the catalogue, such as a misspelt one, fails here.
  for (const auto& group : SYSTEM_GROUPS) {
    for (auto key : keys_of(group.name)) EXPECT_TRUE(is_known_permission(key)) << key;
  }
}

TEST(PermissionCatalogue, KnownPermissionIsAnExactMatch) {
  EXPECT_TRUE(is_known_permission("admin.groups"));
  EXPECT_TRUE(is_known_permission("client.tag_private"));
  for (const char* unknown : {"Admin.groups", "admin.groups ", " admin.groups", "admin", "", "admin.group"}) {
    EXPECT_FALSE(is_known_permission(unknown)) << unknown;
  }
}

}  // namespace
}  // namespace mendavor
