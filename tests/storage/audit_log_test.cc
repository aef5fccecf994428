// The domain entries of the audit trail.
#include <gtest/gtest.h>

#include "storage/audit_log.h"
#include "store_fixture.h"

namespace mendavor::storage {
namespace {

class AuditLogTest : public StoreTest {};

TEST_F(AuditLogTest, AuditEntriesAreWrittenAndFailuresDropped) {
  insert_audit_log(pool(), "acme", "kor_enable", "settings", "kor", "from the test");
  insert_audit_log(pool(), "acme", "kor_disable", "settings", "kor");
  insert_audit_log(pool(), "no-such-company", "x", "y", "z");  // refused by the company trigger
  auto rows = pool().fetch_all("SELECT company_id, user_id, action, details FROM audit_log ORDER BY id");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].lenient_text("details"), "from the test");
  EXPECT_EQ((*rows)[0].lenient_text("user_id"), std::nullopt);
  EXPECT_EQ((*rows)[1].lenient_text("details"), std::nullopt);
}

}  // namespace
}  // namespace mendavor::storage
