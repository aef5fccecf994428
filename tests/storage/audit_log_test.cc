// The domain entries of the audit trail, and the kept number of a company's entries.
#include <gtest/gtest.h>

#include <functional>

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

// The number of a company's whole trail comes from a kept count: it must stay the number of its
// entries through every road that writes or removes them, and before its first pass has run.
TEST_F(AuditLogTest, TheNumberOfACompanysWholeTrailStaysItsNumberOfEntries) {
  const struct {
    const char* step;
    std::function<void()> change;
  } kSteps[] = {
      {"domain entries",
       [&] {
         for (int i = 0; i < 3; ++i) insert_audit_log(pool(), "acme", "a", "settings", "kor");
       }},
      {"in a transaction rolled back",
       [&] {
         auto db = pool().begin();
         ASSERT_TRUE(db);
         insert_audit_log(*db, "acme", "a", "settings", "kor");
         insert_audit_log(*db, "other", "a", "settings", "kor");
       }},
      {"request rows, one refused",
       [&] {
         const RequestAuditRow rows[] = {{"other", "u", "POST", "transaction", "1", "d"},
                                         {"nowhere", "u", "POST", "transaction", "1", "d"},
                                         {"acme", "u", "PUT", "transaction", "2", "d"}};
         ASSERT_TRUE(insert_request_audits(pool(), rows, [](const RequestAuditRow&, const DomainError&) {}));
       }},
      {"an entry moved to another company",
       [&] { ASSERT_TRUE(pool().execute("UPDATE audit_log SET company_id = 'other' WHERE id = 1")); }},
      {"entries removed", [&] { ASSERT_TRUE(pool().execute("DELETE FROM audit_log WHERE id IN (2, 3)")); }},
      {"before the first pass",
       [&] {
         ASSERT_TRUE(pool().execute_batch(
             "DELETE FROM audit_log_counts_complete; UPDATE audit_log_counts SET entries = entries + 5;"));
       }},
      {"after the first pass", [&] { migrate(pool()); }},
      {"a company's whole trail removed",
       [&] { ASSERT_TRUE(pool().execute("DELETE FROM audit_log WHERE company_id = 'acme'")); }},
  };
  for (const auto& [step, change] : kSteps) {
    SCOPED_TRACE(step);
    change();
    for (const char* company : {"acme", "other", "default"}) {
      auto counted = count_audit_entries(pool(), company, {});
      ASSERT_TRUE(counted) << counted.error().message();
      EXPECT_EQ(*counted, count("SELECT COUNT(*) FROM audit_log WHERE company_id = ?1", {company})) << company;
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log_counts WHERE company_id = 'acme'"), 0);
}

}  // namespace
}  // namespace mendavor::storage
