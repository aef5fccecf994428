// The domain entries of the audit trail, and the kept number of a company's entries.
#include <gtest/gtest.h>

#include <fmt/format.h>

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
      {"an entry's time changed",
       [&] { ASSERT_TRUE(pool().execute("UPDATE audit_log SET timestamp = '2020-01-01 00:00:00' WHERE id = 4")); }},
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
    if (count("SELECT COUNT(*) FROM audit_log_counts_complete") == 0) continue;
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT company_id, substr(timestamp, 1, 10), COUNT(*) FROM audit_log "
                    "GROUP BY 1, 2 EXCEPT SELECT company_id, day, entries FROM audit_log_day_counts)") +
                  count("SELECT COUNT(*) FROM (SELECT company_id, day, entries FROM audit_log_day_counts EXCEPT "
                        "SELECT company_id, substr(timestamp, 1, 10), COUNT(*) FROM audit_log GROUP BY 1, 2)"),
              0)
        << "the entries per day";
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log_counts WHERE company_id = 'acme'"), 0);
}

// A page of the trail holds what the plain statement's LIMIT and OFFSET give over the entries
// with their users: newest first, entries of one second by number, with and without a known user,
// for every filter, every page of one and of seven entries and one past the end.
TEST_F(AuditLogTest, APageHoldsTheEntriesThePlainStatementCutsOut) {
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO users (id, username, password_hash, display_name, role) VALUES ('u1', 'jan', 'x', 'Jan', 'Admin');"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
      "INSERT INTO audit_log (company_id, timestamp, user_id, action, entity_type, entity_id, details) "
      "SELECT CASE WHEN i % 5 = 0 THEN 'other' ELSE 'acme' END, printf('2026-03-%02d 10:00:%02d', 1 + (i * 3) % 4, "
      "(i * 7) % 13), "
      "CASE i % 3 WHEN 0 THEN 'u1' WHEN 1 THEN 'gone' END, 'a', CASE WHEN i % 2 = 0 THEN 'transaction' ELSE "
      "'settings' END, i % 4, CASE WHEN i % 6 = 0 THEN 'd' || i END FROM n;"));
  const AuditFilter kFilters[] = {{}, {"transaction", std::nullopt}, {"transaction", "2"}, {std::nullopt, "1"}};
  for (const AuditFilter& filter : kFilters) {
    SCOPED_TRACE(fmt::format("{} {}", filter.entity_type.value_or("-"), filter.entity_id.value_or("-")));
    std::string where = "WHERE a.company_id = 'acme'";
    if (filter.entity_type) where += fmt::format(" AND a.entity_type = '{}'", *filter.entity_type);
    if (filter.entity_id) where += fmt::format(" AND a.entity_id = '{}'", *filter.entity_id);
    auto rows = pool().fetch_all(
        "SELECT a.id, a.timestamp, a.user_id, a.action, a.entity_type, a.entity_id, a.details, "
        "u.username AS u_username, u.display_name AS u_display_name FROM audit_log a LEFT JOIN users u ON u.id = "
        "a.user_id " +
        where + " ORDER BY a.timestamp DESC, a.id DESC");
    ASSERT_TRUE(rows);
    std::vector<std::int64_t> expected;
    for (const Row& row : *rows) expected.push_back(*row.int64("id"));
    ASSERT_FALSE(expected.empty());
    for (std::int64_t per_page : {1, 7}) {
      std::vector<std::int64_t> seen;
      for (std::int64_t page = 0; page * per_page <= static_cast<std::int64_t>(expected.size()); ++page) {
        auto entries = list_audit_entries(pool(), "acme", filter, per_page, page * per_page);
        ASSERT_TRUE(entries) << entries.error().message();
        for (const AuditEntry& entry : *entries) {
          seen.push_back(entry.id);
          EXPECT_EQ(entry.username.has_value(), entry.user_id == "u1") << entry.id;
        }
      }
      EXPECT_EQ(seen, expected) << "pages of " << per_page;
    }
    auto counted = count_audit_entries(pool(), "acme", filter);
    ASSERT_TRUE(counted);
    EXPECT_EQ(*counted, static_cast<std::int64_t>(expected.size()));
  }
}

}  // namespace
}  // namespace mendavor::storage
