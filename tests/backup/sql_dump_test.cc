// The SQL dump on a small database written for the test: its exact text, the rendering of every
// storage class, and what stays out.
#include "backup/sql_dump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ledger/books.h"
#include "storage/pool.h"
#include "storage/sql_identifiers.h"
#include "support/temp_dir.h"

namespace mendavor::backup {
namespace {

class SqlDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = ledger::open_books("sqlite:" + (dir_ / "small.db").string());
    ASSERT_TRUE(opened) << opened.error().message();
    pool_ = opened->pool_handle();
  }
  storage::Pool& pool() { return *pool_; }

  mendavor::testing::TempDir dir_;
  std::shared_ptr<storage::Pool> pool_;
};

TEST_F(SqlDumpTest, WritesTablesThenRowsThenIndexesTriggersAndViews) {
  ASSERT_TRUE(pool().execute_batch(
      "CREATE TABLE \"values\" (id INTEGER PRIMARY KEY AUTOINCREMENT, v);"
      "CREATE TABLE empty (a TEXT);"
      "CREATE INDEX idx_empty_a ON empty (a);"
      "CREATE VIEW v_values AS SELECT id FROM \"values\";"
      "CREATE TRIGGER trg_empty BEFORE INSERT ON empty BEGIN SELECT 1; END;"
      "INSERT INTO \"values\" (v) VALUES (NULL), (42), (-7), (3.0), (0.25), (9e999), ('it''s'), (X'0AFF'), (X''),"
      " (CAST(X'FF' AS TEXT)), (-9223372036854775808), ('Zoë');"));

  auto dump = sql_dump(pool(), "2026-03-01 10:15:02");
  ASSERT_TRUE(dump) << dump.error().message();
  const std::string insert = R"(INSERT INTO "values" ("id", "v") VALUES )";
  EXPECT_EQ(*dump,
            "-- Mendavor database SQL dump\n"
            "-- Gegenereerd: 2026-03-01 10:15:02\n"
            "-- Compatible: SQLite 3 (round-trip). Andere engines (Postgres/MySQL) na lichte schema-aanpassingen.\n"
            "\n"
            "BEGIN TRANSACTION;\n"
            "\n"
            "CREATE TABLE empty (a TEXT);\n"
            "CREATE TABLE \"values\" (id INTEGER PRIMARY KEY AUTOINCREMENT, v);\n"
            "\n"
            "-- Data: values (12 rijen)\n" +
                insert + "(1, NULL);\n" +                   //
                insert + "(2, 42);\n" +                     //
                insert + "(3, -7);\n" +                     //
                insert + "(4, 3);\n" +                      // a whole REAL without ".0"
                insert + "(5, 0.25);\n" +                   //
                insert + "(6, NULL);\n" +                   // infinity
                insert + "(7, 'it''s');\n" +                //
                insert + "(8, X'0AFF');\n" +                //
                insert + "(9, X'');\n" +                    //
                insert + "(10, NULL);\n" +                  // text that is not UTF-8
                insert + "(11, -9223372036854775808);\n" +  //
                insert + "(12, 'Zoë');\n" +
                "\n"
                "CREATE INDEX idx_empty_a ON empty (a);\n"
                "CREATE TRIGGER trg_empty BEFORE INSERT ON empty BEGIN SELECT 1; END;\n"
                "CREATE VIEW v_values AS SELECT id FROM \"values\";\n"
                "COMMIT;\n");
  EXPECT_EQ(dump->find("sqlite_sequence"), std::string::npos);
}

TEST_F(SqlDumpTest, AnEmptyDatabaseStillEndsWithTheCommit) {
  auto dump = sql_dump(pool(), "2026-03-01 10:15:02");
  ASSERT_TRUE(dump) << dump.error().message();
  EXPECT_TRUE(dump->ends_with("BEGIN TRANSACTION;\n\n\nCOMMIT;\n")) << *dump;
}

TEST(SqlRealLiteralTest, ShortestPlainDigitsWithoutAWholeNumbersFraction) {
  const std::pair<double, std::string_view> cases[] = {
      {2.0, "2"},
      {0.25, "0.25"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {1e21, "1000000000000000000000"},
      {std::nan(""), "NULL"},
      {std::numeric_limits<double>::infinity(), "NULL"},
      {-std::numeric_limits<double>::infinity(), "NULL"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(sql_real_literal(value), text);
  }
}

TEST(QuoteSqlIdentifiersTest, WrapsEachNameInDoubleQuotesInOrder) {
  const std::vector<std::string> names = {"id", "company_id", "say \"hi\""};
  EXPECT_EQ(storage::quote_sql_identifiers(names),
            (std::vector<std::string>{"\"id\"", "\"company_id\"", "\"say \"\"hi\"\"\""}));
  EXPECT_TRUE(storage::quote_sql_identifiers({}).empty());
}

}  // namespace
}  // namespace mendavor::backup
