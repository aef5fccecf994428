// Approval rules written straight into a migrated database, for tests of the changes the approval
// gate holds or records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "storage/pool.h"

namespace mendavor::testing {

// A rule of `company` on changes of `entity_type` (`operation`, or "any"), in `mode` "hard" or
// "soft", decided by the group `approver_group`; enabled unless asked otherwise.
inline void add_entity_change_rule(storage::Pool& pool, std::string_view company, std::string_view id,
                                   std::string_view entity_type, std::string_view operation, std::string_view mode,
                                   std::string_view approver_group = "grp-controllers", bool enabled = true) {
  std::string trigger = R"({"type":"entity_change","entity_type":")" + std::string(entity_type) + R"(","operation":")" +
                        std::string(operation) + R"("})";
  ASSERT_TRUE(
      pool.execute("INSERT INTO approval_rules (id, company_id, name, trigger_json, approver_group_id, mode, enabled) "
                   "VALUES (?1, ?2, ?1, ?3, ?4, ?5, ?6)",
                   {id, company, trigger, approver_group, mode, enabled}));
}

}  // namespace mendavor::testing
