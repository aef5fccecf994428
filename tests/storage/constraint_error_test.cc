// A statement that a table's own rule refuses: the rules user input can break are the client's
// errors in the system's words; any other failure stays a storage failure.
#include "storage/constraint_error.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "ledger/books.h"
#include "storage/pool.h"

namespace mendavor::storage {
namespace {

class ConstraintErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto storage = ledger::open_books("sqlite::memory:");
    ASSERT_TRUE(storage) << storage.error().message();
    storage_ = std::move(*storage);
    ASSERT_TRUE(storage_->pool().execute_batch(
        "CREATE TABLE parents (company_id TEXT, id TEXT, name TEXT, status TEXT CHECK (status IN ('a', 'b')), code "
        "TEXT, "
        "PRIMARY KEY (company_id, id), UNIQUE (company_id, name));"
        "CREATE UNIQUE INDEX parents_lower ON parents (lower(code));"
        "CREATE TABLE children (company_id TEXT, parent_id TEXT, "
        "FOREIGN KEY (company_id, parent_id) REFERENCES parents (company_id, id));"
        "CREATE TABLE frozen (x); CREATE TRIGGER frozen_insert BEFORE INSERT ON frozen "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
        "INSERT INTO parents VALUES ('c', 'p1', 'Een', 'a', 'x'); INSERT INTO children VALUES ('c', 'p1');"));
  }

  std::optional<ledger::Books> storage_;
};

TEST_F(ConstraintErrorTest, TheRulesUserInputCanBreakAreTheClientsErrors) {
  struct Case {
    std::string_view sql;
    DomainError::Kind kind;
    std::string_view key;  // Conflict's key
    std::string_view text;
  };
  using K = DomainError::Kind;
  const Case cases[] = {
      {"INSERT INTO parents VALUES ('c', 'p2', 'Een', 'b', 'y')", K::Conflict, "error.conflict.duplicate|fields=name",
       "A record with the same name already exists"},
      {"INSERT INTO parents VALUES ('c', 'p1', 'Twee', 'b', 'z')", K::Conflict, "error.conflict.duplicate|fields=id",
       "A record with the same id already exists"},
      {"INSERT INTO parents VALUES ('c', 'p3', 'Drie', 'a', 'X')", K::Conflict, "error.conflict.duplicate|fields=key",
       "A record with the same key already exists"},  // an index on an expression names no columns
      {"INSERT INTO children VALUES ('c', 'nergens')", K::Conflict, "error.conflict.reference",
       "The change refers to a record that does not exist, or removes one that other records still use"},
      {"DELETE FROM parents WHERE id = 'p1'", K::Conflict, "error.conflict.reference",
       "The change refers to a record that does not exist, or removes one that other records still use"},
      {"INSERT INTO parents VALUES ('c', 'p4', 'Vier', 'z', 'w')", K::Validation, "",
       "A value is not one the field allows"},
      // A trigger's refusal and a statement that cannot run are the server's own failures.
      {"INSERT INTO frozen VALUES (1)", K::Storage, "", "error returned from database: (code: 1811) refused"},
      {"SELECT x FROM nowhere", K::Storage, "", "error returned from database: (code: 1) no such table: nowhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    auto refused = storage_->pool().execute(c.sql);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), c.kind) << refused.error().message();
    EXPECT_EQ(refused.error().key(), c.key);
    EXPECT_EQ(refused.error().text(), c.text);
  }
  // Nothing of the refused statements stayed.
  auto parents = storage_->pool().fetch_one("SELECT CAST(COUNT(*) AS TEXT) AS n FROM parents");
  ASSERT_TRUE(parents);
  EXPECT_EQ(parents->lenient_text("n"), "1");
}

TEST(ConstraintError, OtherCodesAreNoRefusal) {
  EXPECT_FALSE(constraint_error(SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: t.x"));
  EXPECT_FALSE(constraint_error(SQLITE_CONSTRAINT_TRIGGER, "refused"));
  EXPECT_FALSE(constraint_error(SQLITE_BUSY, "database is locked"));
  auto composite =
      constraint_error(SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: v.company_id, v.dimension_id, v.code");
  ASSERT_TRUE(composite);
  EXPECT_EQ(composite->text(), "A record with the same dimension_id and code already exists");
}

}  // namespace
}  // namespace mendavor::storage
