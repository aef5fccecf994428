#include "storage/migrations.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "ledger/books.h"
#include "storage/pool.h"
#include "storage/statistics.h"
#include "support/temp_dir.h"

namespace mendavor::storage {
namespace {

// --- Splitting ---------------------------------------------------------------------------------

TEST(SplitSqlStatements, Cases) {
  struct Case {
    const char* what;
    std::string_view script;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"statements end at a line ending in ';'",
       "CREATE TABLE a (x);\nCREATE TABLE b (y);\n",
       {"CREATE TABLE a (x);\n", "CREATE TABLE b (y);\n"}},
      {"a statement over several lines keeps its line breaks and indentation",
       "INSERT INTO a VALUES\n    (1),\n    (2);\n",
       {"INSERT INTO a VALUES\n    (1),\n    (2);\n"}},
      {"a trigger with ';' inside its body is one statement",
       "CREATE TRIGGER t\nBEFORE INSERT ON a\nBEGIN\n    SELECT 1;\n    SELECT 2;\nEND;\nSELECT 3;\n",
       {"CREATE TRIGGER t\nBEFORE INSERT ON a\nBEGIN\n    SELECT 1;\n    SELECT 2;\nEND;\n", "SELECT 3;\n"}},
      {"a header line ending in ' BEGIN' opens the block",
       "CREATE TRIGGER t AFTER INSERT ON a FOR EACH ROW BEGIN\n  DELETE FROM b;\nEND;\n",
       {"CREATE TRIGGER t AFTER INSERT ON a FOR EACH ROW BEGIN\n  DELETE FROM b;\nEND;\n"}},
      {"lower-case begin and end; work too",
       "create trigger t after insert on a\n  begin\n  select 1;\n  end;\nselect 2;\n",
       {"create trigger t after insert on a\n  begin\n  select 1;\n  end;\n", "select 2;\n"}},
      {"'END ;' does not close the block",
       "CREATE TRIGGER t AFTER INSERT ON a\nBEGIN\n  SELECT 1;\nEND ;\nSELECT 2;\n",
       {"CREATE TRIGGER t AFTER INSERT ON a\nBEGIN\n  SELECT 1;\nEND ;\nSELECT 2;\n"}},
      {"a blank line inside a block keeps it open",
       "CREATE TRIGGER t AFTER INSERT ON a\nBEGIN\n  SELECT 1;\n\nEND;\n",
       {"CREATE TRIGGER t AFTER INSERT ON a\nBEGIN\n  SELECT 1;\n\nEND;\n"}},
      {"whole-line comments are dropped, also indented ones and those inside bodies",
       "-- heading\nCREATE TABLE a (\n    -- the key\n    id TEXT\n);\nCREATE TRIGGER t AFTER INSERT ON a\nBEGIN\n"
       "    -- why;\n    SELECT 1;\nEND;\n  -- trailing note\n",
       {"CREATE TABLE a (\n    id TEXT\n);\n", "CREATE TRIGGER t AFTER INSERT ON a\nBEGIN\n    SELECT 1;\nEND;\n"}},
      {"a comment after code stays in the statement",
       "CREATE TABLE a ( -- the table\n    id TEXT -- its key\n);\n",
       {"CREATE TABLE a ( -- the table\n    id TEXT -- its key\n);\n"}},
      {"a line holding only '-' is code", "SELECT 1\n-\n1;\n", {"SELECT 1\n-\n1;\n"}},
      {"the last statement counts without ';', also without a final line feed",
       "CREATE TABLE a (x);\nCREATE TABLE b (\n    y TEXT\n)",
       {"CREATE TABLE a (x);\n", "CREATE TABLE b (\n    y TEXT\n)\n"}},
      {"a carriage return before the line feed is removed",
       "SELECT 1;\r\nSELECT\r\n  2;\r\n",
       {"SELECT 1;\n", "SELECT\n  2;\n"}},
      {"blank lines stay with the statement that follows them",
       "SELECT 1;\n\n\nSELECT 2;\n",
       {"SELECT 1;\n", "\n\nSELECT 2;\n"}},
      {"blank lines and comments alone give no statement", "\n   \n-- only a comment\n\n", {}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_sql_statements(c.script), c.expected) << c.what;
  }
}

TEST(ExpectedRerunFailure, OnlyTheFailuresOfAnUpToDateSchemaAreExpected) {
  struct Case {
    std::string_view error;
    bool expected;
  };
  const Case cases[] = {
      {"error returned from database: (code: 1) duplicate column name: currency", true},
      {"error returned from database: (code: 1) no such column: \"approver_role\"", true},
      {"error returned from database: (code: 1) no such column: approver_role", true},
      {"error returned from database: (code: 1) index idx_x already exists", true},
      {"error returned from database: (code: 8) attempt to write a readonly database", false},
      {"error returned from database: (code: 13) database or disk is full", false},
      {"error returned from database: (code: 1) no such table: missing", false},
      {"error returned from database: (code: 1) near \"CREAT\": syntax error", false},
      {"pool timed out while waiting for an open connection", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_expected_rerun_failure(c.error), c.expected) << c.error;
  }
}

TEST(MigrationScripts, AreEmbeddedInNumberOrder) {
  auto scripts = migration_scripts();
  // 062 was reserved for work developed beside the reports and is not (yet) taken.
  ASSERT_EQ(scripts.size(), 94u);
  EXPECT_EQ(scripts.back().name, "505_booking_blocks.sql");
  int previous = 0;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const MigrationScript& script = scripts[i];
    EXPECT_GT(script.number, previous) << script.name;
    previous = script.number;
    EXPECT_TRUE(script.name.starts_with(fmt::format("{:03}_", script.number))) << script.name;
    EXPECT_TRUE(script.name.ends_with(".sql")) << script.name;
    // 032 is the one script without a statement.
    EXPECT_EQ(split_sql_statements(script.sql).empty(), script.number == 32) << script.name;
  }
}

// --- Running the scripts on a database file ----------------------------------------------------

class MigrationsTest : public ::testing::Test {
 protected:
  void SetUp() override { open(); }

  void open(std::string_view query = "") {
    storage_.reset();
    auto opened = ledger::open_books("sqlite:" + (dir_ / "books.db").string() + std::string(query));
    ASSERT_TRUE(opened) << opened.error().message();
    storage_.emplace(*opened);
  }

  Pool& pool() { return storage_->pool(); }

  MigrationRunReport run_all() { return run_migration_scripts(pool(), migration_scripts()); }

  std::int64_t count(std::string_view sql) {
    auto n = pool().fetch_int(sql);
    EXPECT_TRUE(n) << sql << ": " << n.error().message();
    return n ? *n : -1;
  }

  // Rows of a query as text lines, for comparing whole tables.
  std::vector<std::string> rows(std::string_view sql) {
    std::vector<std::string> out;
    auto fetched = pool().fetch_all(sql);
    EXPECT_TRUE(fetched) << sql << ": " << fetched.error().message();
    if (!fetched) return out;
    for (const Row& row : *fetched) {
      std::string line;
      for (std::size_t i = 0; i < row.size(); ++i) {
        const SqlValue& v = row.at(i);
        if (const auto* s = std::get_if<std::string>(&v)) {
          line += *s;
        } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
          line += std::to_string(*n);
        } else if (std::holds_alternative<std::monostate>(v)) {
          line += "NULL";
        } else {
          line += "?";
        }
        line += '|';
      }
      out.push_back(std::move(line));
    }
    return out;
  }

  // The whole schema; rootpage is left out because rebuilding an index moves it.
  std::vector<std::string> schema() {
    return rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
  }

  std::vector<std::string> columns(std::string_view table) {
    return rows(fmt::format("SELECT name FROM pragma_table_info('{}') ORDER BY cid", table));
  }

  // Runs `sql` and returns its error text, or nothing when it succeeded.
  std::optional<std::string> refusal(std::string_view sql) {
    auto done = pool().execute(sql);
    if (done) return std::nullopt;
    return done.error().message();
  }

  static std::string describe(const MigrationRunReport& report) {
    std::string text;
    for (const auto& s : report.skipped) text += fmt::format("\n  {:03}: {}", s.script, s.error);
    return text;
  }

  testing::TempDir dir_;
  std::optional<ledger::Books> storage_;
};

TEST_F(MigrationsTest, FreshDatabaseRunsCleanAndASecondRunChangesNothing) {
  std::size_t statements = 0;
  for (const MigrationScript& script : migration_scripts()) statements += split_sql_statements(script.sql).size();

  MigrationRunReport first = run_all();
  EXPECT_TRUE(first.skipped.empty()) << describe(first);
  EXPECT_EQ(first.executed, statements);

  const auto schema_after_first = schema();
  const auto seeds_query =
      "SELECT 'currency', code, name, symbol, decimals, active FROM currencies "
      "UNION ALL SELECT 'suggestion', id, prefix, account_type, section_label, priority FROM account_suggestion_rules "
      "UNION ALL SELECT 'exclusion', id, match_type, pattern, target_scope, notes FROM account_exclusion_rules "
      "ORDER BY 1, 2";
  const auto seeds_after_first = rows(seeds_query);

  MigrationRunReport second = run_all();
  // The 59 ADD COLUMN statements, the two role-to-group updates and the two DROP COLUMN statements.
  EXPECT_EQ(second.skipped_expected(), 64u) << describe(second);
  EXPECT_EQ(second.skipped_unexpected(), 0u) << describe(second);
  EXPECT_EQ(second.executed, statements - 64);
  EXPECT_EQ(schema(), schema_after_first);
  EXPECT_EQ(rows(seeds_query), seeds_after_first);
}

TEST_F(MigrationsTest, FreshDatabaseHasTheSeedRowsAndTheFinalShape) {
  migrate(pool());

  EXPECT_EQ(count("SELECT COUNT(*) FROM currencies WHERE active = 1"), 20);
  EXPECT_EQ(rows("SELECT code FROM currencies WHERE decimals <> 2 ORDER BY code"),
            (std::vector<std::string>{"HUF|", "JPY|"}));
  EXPECT_EQ(rows("SELECT name, symbol, decimals FROM currencies WHERE code IN ('EUR', 'JPY', 'INR') ORDER BY code"),
            (std::vector<std::string>{"Euro|€|2|", "Indian Rupee|₹|2|", "Japanese Yen|¥|0|"}));

  EXPECT_EQ(count("SELECT COUNT(*) FROM account_suggestion_rules WHERE scope = 'global' AND company_id IS NULL"), 35);
  EXPECT_EQ(count("SELECT MIN(id) * 1000 + MAX(id) FROM account_suggestion_rules"), 1035);
  EXPECT_EQ(rows("SELECT id, prefix, account_type, section_label, priority FROM account_suggestion_rules "
                 "WHERE id IN (1, 16, 23, 35) ORDER BY id"),
            (std::vector<std::string>{
                "1|00|Balance|Materiele vaste activa|100|", "16|40|ProfitLoss|Kostprijs van de omzet|100|",
                "23|43|ProfitLoss|Huisvestingskosten|100|", "35|99|ProfitLoss|Algemene kosten|50|"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM account_exclusion_rules WHERE scope = 'global'"), 8);
  EXPECT_EQ(rows("SELECT id, match_type, pattern, target_scope FROM account_exclusion_rules WHERE id IN (1, 8)"),
            (std::vector<std::string>{"1|prefix|999|all|", "8|keyword|uitzoeken|pl_all|"}));

  // The approval tables end with group columns only, and the pending index is on the group.
  EXPECT_EQ(columns("approval_rules"),
            (std::vector<std::string>{"id|", "company_id|", "name|", "trigger_json|", "mode|", "enabled|",
                                      "sort_order|", "created_at|", "updated_at|", "approver_group_id|"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_table_info('approval_requests') WHERE name = 'required_role'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_table_info('approval_requests') WHERE name = 'requested_by'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_index_info('idx_approval_requests_pending') "
                  "WHERE name = 'required_group_id'"),
            1);

  // Columns added by later scripts come after the created ones, in script order.
  auto transactions = columns("transactions");
  EXPECT_EQ(std::vector<std::string>(transactions.begin() + 9, transactions.end()),
            (std::vector<std::string>{"currency|", "exchange_rate|", "reverses_id|", "review_status|", "review_note|",
                                      "reviewed_at|", "reviewed_by|", "is_posted|", "is_private|"}));

  // Every tenant table has a company_id column and its trigger; mailbox_attachments has neither.
  for (std::string_view table : TENANT_TABLES) {
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM pragma_table_info('{}') WHERE name = 'company_id'", table)), 1)
        << table;
  }
  EXPECT_TRUE(tables_missing_company_trigger(pool()).empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'trg_mailbox_attachments_company_fk'"), 0);
  // With the two that keep each line's booking date, the nine that keep and add up the period
  // totals, the four that keep and count the bookings by review status, the twenty that keep
  // and add up the relation totals and the open items, the four that keep and add up the open
  // items' counts, and the four that count each company's audit entries, the four that count
  // its bookings per date and the four that count them per block of numbers.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), 105);
  EXPECT_EQ(count_company_orphans(pool()).total, 0);
}

TEST_F(MigrationsTest, CompanyTriggersRefuseRowsOfUnknownCompanies) {
  migrate(pool());
  ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('acme', 'Acme')"));
  const std::string unknown = "company_id does not reference an existing company";

  struct Case {
    std::string_view sql;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"INSERT INTO journals (company_id, id, description, journal_type) VALUES ('nope', 'MEM', 'M', 'Memorial')",
       unknown},
      {"INSERT INTO journals (company_id, id, description, journal_type) VALUES ('acme', 'MEM', 'M', 'Memorial')",
       std::nullopt},
      {"INSERT INTO bank_match_rules (id, company_id, name, target_account_id) VALUES ('r1', 'nope', 'R', '1000')",
       "company_id_missing"},
      {"INSERT INTO audit_log (company_id, action, entity_type, entity_id) VALUES ('nope', 'create', 'x', '1')",
       unknown},
      {"INSERT INTO user_recap_state (user_id, company_id) VALUES ('u1', 'nope')", unknown},
      {"INSERT INTO group_permissions (company_id, group_id, permission_key) VALUES ('nope', 'g', 'p')", unknown},
      {"INSERT INTO user_groups (company_id, user_id, group_id) VALUES ('nope', 'u', 'g')", unknown},
      {"INSERT INTO user_groups (company_id, user_id, group_id) VALUES ('acme', 'u', 'g')", std::nullopt},
      // Attachments belong to their company through their message and have no trigger.
      {"INSERT INTO mailbox_messages (company_id, imap_uid, received_at) VALUES ('acme', 7, '2024-01-01')",
       std::nullopt},
      {"INSERT INTO mailbox_attachments (message_id, filename, bytes) "
       "SELECT id, 'a.pdf', x'00' FROM mailbox_messages WHERE imap_uid = 7",
       std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = refusal(c.sql);
    if (!c.refusal) {
      EXPECT_FALSE(got) << c.sql << ": " << got.value_or("");
    } else {
      ASSERT_TRUE(got) << c.sql;
      EXPECT_NE(got->find(*c.refusal), std::string::npos) << c.sql << ": " << *got;
      if (*c.refusal == "company_id_missing") {
        EXPECT_EQ(got->find(unknown), std::string::npos) << *got;
      }
    }
  }
}

TEST_F(MigrationsTest, EveryStartRestoresSeedsAndTidiesWhatTheScriptsOwn) {
  run_all();
  ASSERT_TRUE(pool().execute_batch(R"sql(
    INSERT INTO companies (id, name) VALUES ('default', 'Mijn Administratie');
    DELETE FROM currencies WHERE code = 'GBP';
    UPDATE currencies SET name = 'Dollar' WHERE code = 'USD';
    DELETE FROM account_suggestion_rules WHERE prefix = '10';
    UPDATE account_suggestion_rules SET section_label = 'Kas en bank' WHERE prefix = '11';
    INSERT INTO account_suggestion_rules (scope, company_id, prefix, account_type, section_label)
      VALUES ('company', 'default', '10', 'Balance', 'Liquide middelen');
    DELETE FROM account_exclusion_rules WHERE pattern = 'uitzoeken';
    INSERT INTO settings (company_id, key, value)
      VALUES ('default', 'easy_vat_url', 'https://www.belastingdienst.nl/wps/wcm/connect/nl/btw/btw');
    INSERT INTO companies (id, name) VALUES ('acme', 'Acme');
    INSERT INTO settings (company_id, key, value) VALUES ('acme', 'easy_vat_url', 'https://example.org/vat');
    INSERT INTO annual_report_sections (company_id, parent, label) VALUES ('acme', 'pl_expenses', 'Old');
    INSERT INTO annual_report_sections (company_id, parent, label) VALUES ('acme', 'pl_expenses', 'New');
    INSERT INTO annual_report_section_accounts (section_id, company_id, account_id) VALUES (1, 'acme', '4000');
    INSERT INTO annual_report_section_accounts (section_id, company_id, account_id) VALUES (2, 'acme', '4000');
    INSERT INTO annual_report_section_accounts (section_id, company_id, account_id) VALUES (1, 'acme', '4100');
  )sql"));

  MigrationRunReport again = run_all();
  EXPECT_EQ(again.skipped_unexpected(), 0u) << describe(again);

  // A deleted default currency comes back; a changed one keeps the change.
  EXPECT_EQ(count("SELECT COUNT(*) FROM currencies"), 20);
  EXPECT_EQ(rows("SELECT name FROM currencies WHERE code = 'USD'"), std::vector<std::string>{"Dollar|"});

  // Seeded rules whose key is missing among the global rules come back (also the re-keyed one);
  // company rules do not count and nothing is doubled.
  EXPECT_EQ(count("SELECT COUNT(*) FROM account_suggestion_rules WHERE scope = 'global'"), 36);
  EXPECT_EQ(count("SELECT COUNT(*) FROM account_suggestion_rules WHERE scope = 'global' AND prefix IN ('10', '11')"),
            3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM account_exclusion_rules"), 8);

  // Every company gets its mailbox filter mode, once.
  EXPECT_EQ(rows("SELECT company_id, value FROM settings WHERE key = 'mailbox_filter_mode' ORDER BY company_id"),
            (std::vector<std::string>{"acme|permissive|", "default|permissive|"}));

  // An old default address moves to the current one; an address a user entered stays.
  EXPECT_EQ(rows("SELECT company_id, value FROM settings WHERE key = 'easy_vat_url' ORDER BY company_id"),
            (std::vector<std::string>{"acme|https://example.org/vat|",
                                      "default|https://www.belastingdienst.nl/wps/wcm/connect/nl/ondernemers/content/"
                                      "inloggen-voor-ondernemers|"}));

  // An account mapped to two sections keeps only its most recent mapping.
  EXPECT_EQ(rows("SELECT section_id, account_id FROM annual_report_section_accounts ORDER BY account_id"),
            (std::vector<std::string>{"2|4000|", "1|4100|"}));
}

TEST(RetiredIndexes, OnlyTheirCreateStatementsAreTold) {
  struct Case {
    std::string_view sql;
    bool retired;
  };
  const Case cases[] = {
      {"CREATE INDEX IF NOT EXISTS idx_tl_transaction ON transaction_lines (company_id, transaction_id);", true},
      {"\n  create index if not exists idx_transactions_date\nON transactions (company_id, date);", true},
      {"CREATE INDEX IF NOT EXISTS idx_transactions_journal(company_id)", true},
      {"CREATE INDEX IF NOT EXISTS idx_transactions_journal_year ON transactions (company_id);", true},
      {"CREATE INDEX IF NOT EXISTS idx_transactions_journal_posted ON transactions (company_id);", false},
      {"CREATE INDEX IF NOT EXISTS idx_tl_account_amount ON transaction_lines (company_id);", false},
      {"DROP INDEX IF EXISTS idx_tl_account_year;", false},
      {"CREATE TABLE IF NOT EXISTS idx_tl_account_year (x);", false},
      {"CREATE INDEX", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(creates_retired_index(c.sql), c.retired) << c.sql;
}

TEST_F(MigrationsTest, RetiredIndexesGoFromAnOldDatabaseAndAreNeverBuiltAgain) {
  MigrationRunReport fresh = run_all();
  ASSERT_TRUE(fresh.skipped.empty()) << describe(fresh);
  auto present = [&] {
    std::int64_t n = 0;
    for (std::string_view name : RETIRED_INDEXES) {
      n += count(fmt::format("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '{}'", name));
    }
    return n;
  };
  EXPECT_EQ(present(), 0);
  // A database from before the drop still has them.
  ASSERT_TRUE(
      pool().execute_batch("CREATE INDEX idx_tl_account_year ON transaction_lines (company_id, account_id);"
                           "CREATE INDEX idx_tl_transaction ON transaction_lines (company_id, transaction_id);"
                           "CREATE INDEX idx_transactions_journal ON transactions (company_id, journal_id);"
                           "CREATE INDEX idx_transactions_date ON transactions (company_id, date);"
                           "CREATE INDEX idx_transaction_lines_account ON transaction_lines (company_id, account_id);"
                           "CREATE INDEX idx_transactions_journal_year ON transactions "
                           "(company_id, journal_id, fiscal_year);"
                           "CREATE INDEX idx_transaction_lines_relation ON transaction_lines "
                           "(company_id, relation_id);"
                           "CREATE INDEX idx_tl_relation_history ON transaction_lines "
                           "(company_id, relation_id, account_id, debit_credit, transaction_id, amount);"
                           "CREATE INDEX idx_audit_entity ON audit_log (company_id, entity_type, entity_id);"));
  ASSERT_EQ(present(), 9);
  MigrationRunReport upgrade = run_all();
  EXPECT_EQ(upgrade.skipped_unexpected(), 0u) << describe(upgrade);
  EXPECT_EQ(present(), 0);
  run_all();
  EXPECT_EQ(present(), 0);
  // What they served: the same leading columns in the indexes that stay.
  for (std::string_view name :
       {"idx_tl_account_amount", "sqlite_autoindex_transaction_lines_1", "idx_transactions_journal_posted",
        "idx_transactions_report_period", "idx_tl_relation_dates", "idx_audit_entity_time"}) {
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '{}'", name)), 1)
        << name;
  }
}

// Lines carry their booking's date: lines of older books get it at the first start, and whatever
// writes a line or changes a booking's date, the line's copy stays the booking's date.
TEST_F(MigrationsTest, LinesOfOlderBooksGetTheirBookingDatesAndKeepThem) {
  auto scripts = migration_scripts();
  ASSERT_EQ(scripts[83].number, 445);
  MigrationRunReport old = run_migration_scripts(pool(), scripts.first(84));
  ASSERT_TRUE(old.skipped.empty()) << describe(old);
  ASSERT_TRUE(pool().execute_batch(R"sql(
    INSERT OR IGNORE INTO companies (id, name) VALUES ('default', 'Default');
    INSERT INTO journals (company_id, id, description, journal_type) VALUES ('default', 'MEM', 'Memoriaal', 'Memorial');
    INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date)
      VALUES ('default', 1, 'MEM', 'a', 3, 2024, '2024-03-05'), ('default', 2, 'MEM', 'b', 4, 2024, '2024-04-01');
    INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description,
                                   amount, debit_credit)
      VALUES ('default', 1, 1, '1000', '2024-01-31', 'a', '10', 'Debit'),
             ('default', 1, 2, '8000', '2024-03-05', 'a', '10', 'Credit'),
             ('default', 2, 1, '1000', '2024-04-01', 'b', '5', 'Debit');
  )sql"));
  const std::string dates = "SELECT transaction_id, line_nr, booking_date FROM transaction_lines ORDER BY 1, 2";

  MigrationRunReport upgrade = run_all();
  EXPECT_EQ(upgrade.skipped_unexpected(), 0u) << describe(upgrade);
  EXPECT_EQ(rows(dates), (std::vector<std::string>{"1|1|2024-03-05|", "1|2|2024-03-05|", "2|1|2024-04-01|"}));
  // Later starts find no line without it through the index of such lines, and read no other line.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_lines INDEXED BY idx_tl_booking_date_missing "
                  "WHERE booking_date IS NULL"),
            0);

  // A booking's new date reaches its lines; a line written without its date (a script) gets it at
  // the next start.
  ASSERT_TRUE(pool().execute_batch(R"sql(
    INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description,
                                   amount, debit_credit)
      VALUES ('default', 2, 2, '8000', '2024-04-01', 'b', '5', 'Credit');
    UPDATE transactions SET date = '2024-03-06' WHERE company_id = 'default' AND id = 1;
  )sql"));
  EXPECT_EQ(rows(dates),
            (std::vector<std::string>{"1|1|2024-03-06|", "1|2|2024-03-06|", "2|1|2024-04-01|", "2|2|NULL|"}));
  run_all();
  EXPECT_EQ(rows(dates),
            (std::vector<std::string>{"1|1|2024-03-06|", "1|2|2024-03-06|", "2|1|2024-04-01|", "2|2|2024-04-01|"}));
  // A line's own copy set apart from its booking, or the line moved to another booking.
  ASSERT_TRUE(pool().execute_batch(R"sql(
    UPDATE transaction_lines SET booking_date = '2030-01-01' WHERE transaction_id = 2 AND line_nr = 1;
    UPDATE transaction_lines SET transaction_id = 1, line_nr = 9 WHERE transaction_id = 2 AND line_nr = 2;
  )sql"));
  EXPECT_EQ(rows(dates),
            (std::vector<std::string>{"1|1|2024-03-06|", "1|2|2024-03-06|", "1|9|2024-03-06|", "2|1|2024-04-01|"}));
}

// The names of the indexes SQLite may search a table by, so that a plan's step can be told apart
// by the table it reads, whatever alias the statement gave it.
std::vector<std::string> index_names(sqlite3* db, const char* table) {
  std::vector<std::string> names;
  sqlite3_stmt* list = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1", -1, &list,
                               nullptr),
            SQLITE_OK);
  sqlite3_bind_text(list, 1, table, -1, SQLITE_STATIC);
  while (sqlite3_step(list) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
  sqlite3_finalize(list);
  return names;
}

bool searches_by(const std::string& step, const std::vector<std::string>& indexes) {
  return std::ranges::any_of(indexes,
                             [&](const std::string& index) { return step.contains(" INDEX " + index + " ("); });
}

// The triggers on bookings and lines run on every row written or changed (an import writes a
// million lines), and a trigger's statements cannot name their index: each must find its rows by
// the booking's or the line's key on books without statistics, never read the company's lines or
// totals (the deferred companies' table has the company as its whole key) nor those of a range of
// its accounts.
TEST_F(MigrationsTest, TheBookingTriggersFindTheirRowsByKey) {
  ASSERT_TRUE(run_all().skipped.empty());
  auto lease = pool().acquire();
  ASSERT_TRUE(lease);
  sqlite3* db = lease->connection().handle();
  ASSERT_EQ(sqlite3_db_config(db, SQLITE_DBCONFIG_TRIGGER_EQP, 1, nullptr), SQLITE_OK);
  const auto line_indexes = index_names(db, "transaction_lines");
  const auto booking_indexes = index_names(db, "transactions");
  // A line of a relation on a debtor account with an invoice reference: every kept total has a say.
  const char* statements[] = {
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
      "VALUES ('c', 1, 'M', 'd', 1, 2024, '2024-01-01')",
      "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, relation_id, invoice_ref, "
      "effective_date, description, amount, debit_credit, booking_date) "
      "VALUES ('c', 1, 1, '1300', 'r', 'F1', '2024-01-01', 'd', '1', 'Debit', '2024-01-01')",
      "UPDATE transactions SET date = '2024-01-02' WHERE company_id = 'c' AND id = 1",
      "UPDATE transaction_lines SET booking_date = NULL WHERE company_id = 'c' AND transaction_id = 1 AND line_nr = 1",
      "UPDATE transaction_lines SET amount = '2.50' WHERE company_id = 'c' AND transaction_id = 1 AND line_nr = 1",
      "UPDATE transactions SET period_number = 2, is_posted = 0 WHERE company_id = 'c' AND id = 1",
      "INSERT INTO journals (company_id, id, description, journal_type) VALUES ('c', 'O', 'd', 'Opening')",
      "UPDATE journals SET journal_type = 'Opening' WHERE company_id = 'c' AND id = 'M'",
      "DELETE FROM journals WHERE company_id = 'c' AND id = 'O'",
      "DELETE FROM transaction_lines WHERE company_id = 'c' AND transaction_id = 1 AND line_nr = 1",
      "DELETE FROM transactions WHERE company_id = 'c' AND id = 1",
  };
  // A booking is reached by its key, or a journal's bookings through the journal; a line through
  // its booking's key, or an open item's lines through their invoice reference.
  const std::regex booking_key(R"(\bid=\?|journal_id=\?)");
  const std::regex line_key(R"(transaction_id=\?|\(company_id=\? AND invoice_ref=\?\))");
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    sqlite3_stmt* plan = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, fmt::format("EXPLAIN QUERY PLAN {}", sql).c_str(), -1, &plan, nullptr), SQLITE_OK);
    int trigger_steps = 0;
    while (sqlite3_step(plan) == SQLITE_ROW) {
      const unsigned char* detail = sqlite3_column_text(plan, 3);
      const std::string step = detail ? reinterpret_cast<const char*>(detail) : "";
      EXPECT_FALSE(step.starts_with("SCAN")) << step;
      EXPECT_FALSE(step.ends_with("(company_id=?)") && !step.starts_with("SEARCH period_account_totals_deferred"))
          << step;
      // Nor every line of a range of accounts (the debtor accounts, for one open item), nor every
      // line of the company that names a relation.
      EXPECT_FALSE(step.contains("account_id>?")) << step;
      EXPECT_FALSE(step.contains("relation_id>?")) << step;
      if (searches_by(step, booking_indexes)) EXPECT_TRUE(std::regex_search(step, booking_key)) << step;
      if (searches_by(step, line_indexes)) EXPECT_TRUE(std::regex_search(step, line_key)) << step;
      if (step.starts_with("-- TRIGGER trg_transaction") || step.starts_with("-- TRIGGER trg_journals"))
        ++trigger_steps;
    }
    sqlite3_finalize(plan);
    EXPECT_GE(trigger_steps, 1);
  }
}

TEST_F(MigrationsTest, UpgradeCarriesApprovalRolesOverToSystemGroupsAndEndsAsAFreshSchema) {
  auto scripts = migration_scripts();
  ASSERT_EQ(scripts[52].number, 53);
  MigrationRunReport old = run_migration_scripts(pool(), scripts.first(52));
  ASSERT_TRUE(old.skipped.empty()) << describe(old);
  ASSERT_TRUE(pool().execute_batch(R"sql(
    INSERT INTO companies (id, name) VALUES ('acme', 'Acme');
    INSERT INTO groups (id, company_id, name, is_system) VALUES ('g-admin', 'acme', 'Admin', 1);
    INSERT INTO groups (id, company_id, name, is_system) VALUES ('g-own', 'acme', 'Boekhouder', 0);
    INSERT INTO approval_rules (id, company_id, name, approver_role) VALUES ('r1', 'acme', 'big', 'Admin');
    INSERT INTO approval_rules (id, company_id, name, approver_role) VALUES ('r2', 'acme', 'mid', 'Boekhouder');
    INSERT INTO approval_rules (id, company_id, name, approver_role, approver_group_id)
      VALUES ('r3', 'acme', 'set', 'Admin', 'g-own');
    INSERT INTO approval_rules (id, company_id, name, approver_role, approver_group_id)
      VALUES ('r4', 'acme', 'empty', 'Admin', '');
    INSERT INTO approval_requests (id, company_id, transaction_id, rule_id, required_role)
      VALUES ('q1', 'acme', 12, 'r1', 'Admin');
  )sql"));

  MigrationRunReport upgrade = run_all();
  // Only the ADD COLUMN statements of scripts 001 to 052 fail; 053 to 058 run for the first time.
  EXPECT_EQ(upgrade.skipped_expected(), 48u) << describe(upgrade);
  EXPECT_EQ(upgrade.skipped_unexpected(), 0u) << describe(upgrade);

  EXPECT_EQ(rows("SELECT id, approver_group_id FROM approval_rules ORDER BY id"),
            (std::vector<std::string>{"r1|g-admin|", "r2|NULL|", "r3|g-own|", "r4|g-admin|"}));
  EXPECT_EQ(rows("SELECT id, required_group_id FROM approval_requests"), std::vector<std::string>{"q1|g-admin|"});

  const auto upgraded = schema();
  storage_.reset();
  for (const char* file : {"books.db", "books.db-wal", "books.db-shm"}) std::filesystem::remove(dir_ / file);
  open();
  run_all();
  EXPECT_EQ(upgraded, schema());
}

TEST_F(MigrationsTest, AFailingStatementIsSkippedAndTheRunGoesOn) {
  const MigrationScript scripts[] = {
      {1, "001_first.sql", "CREATE TABLE IF NOT EXISTS t (x TEXT);\nINSERT INTO missing VALUES (1);\n"},
      {2, "002_second.sql", "ALTER TABLE t ADD COLUMN x TEXT;\nCREATE TABLE IF NOT EXISTS u (y TEXT)"},
  };
  MigrationRunReport report = run_migration_scripts(pool(), scripts);
  EXPECT_EQ(report.executed, 2u);
  ASSERT_EQ(report.skipped.size(), 2u);
  EXPECT_EQ(report.skipped[0].script, 1);
  EXPECT_FALSE(report.skipped[0].expected) << report.skipped[0].error;
  EXPECT_NE(report.skipped[0].error.find("no such table: missing"), std::string::npos) << report.skipped[0].error;
  EXPECT_EQ(report.skipped[1].script, 2);
  EXPECT_TRUE(report.skipped[1].expected) << report.skipped[1].error;
  EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('t', 'u')"), 2);
}

TEST_F(MigrationsTest, AReadOnlyDatabaseFailsUnexpectedlyAndIsNotMistakenForARerun) {
  run_all();
  open("?mode=ro");
  MigrationRunReport report = run_all();
  ASSERT_GT(report.skipped_unexpected(), 0u);
  for (const SkippedStatement& s : report.skipped) {
    if (!s.expected) {
      EXPECT_NE(s.error.find("readonly"), std::string::npos) << s.error;
    }
  }
}

TEST_F(MigrationsTest, OrphanRowsAreCountedPerTableInListOrder) {
  migrate(pool());
  ASSERT_TRUE(pool().execute_batch(R"sql(
    INSERT INTO companies (id, name) VALUES ('acme', 'Acme'), ('gone', 'Gone');
    INSERT INTO journals (company_id, id, description, journal_type) VALUES
      ('gone', 'J1', 'x', 'Memorial'), ('gone', 'J2', 'x', 'Memorial'),
      ('gone', 'J3', 'x', 'Memorial'), ('gone', 'J4', 'x', 'Memorial'), ('acme', 'J1', 'x', 'Memorial');
    INSERT INTO relations (company_id, id, name) VALUES ('gone', 'R1', 'x'), ('gone', 'R2', 'x'), ('gone', 'R3', 'x');
    INSERT INTO audit_log (company_id, action, entity_type, entity_id) VALUES
      ('gone', 'create', 'journal', 'J1'), ('acme', 'create', 'journal', 'J1');
    DELETE FROM companies WHERE id = 'gone';
  )sql"));

  OrphanCounts counts = count_company_orphans(pool());
  using Entry = std::pair<std::string_view, std::int64_t>;
  EXPECT_EQ(counts.tables, (std::vector<Entry>{{"relations", 3}, {"journals", 4}}));
  EXPECT_EQ(counts.audit_log, 1);
  EXPECT_EQ(counts.total, 8);
  check_company_integrity(pool());  // logs only; must not change anything
  EXPECT_EQ(count("SELECT COUNT(*) FROM journals"), 5);

  ASSERT_TRUE(pool().execute("DROP TRIGGER trg_journals_company_fk"));
  EXPECT_EQ(tables_missing_company_trigger(pool()), std::vector<std::string_view>{"journals"});
}

TEST_F(MigrationsTest, TheOrphanCountSeeksCompaniesInsteadOfReadingEveryRow) {
  migrate(pool());
  std::vector<std::string_view> tables(TENANT_TABLES.begin(), TENANT_TABLES.end());
  tables.push_back("audit_log");
  for (std::string_view table : tables) {
    auto plan = pool().fetch_all("EXPLAIN QUERY PLAN " + orphan_count_sql(table));
    ASSERT_TRUE(plan) << table << ": " << plan.error().message();
    for (const Row& step : *plan) {
      std::string detail = step.lenient_text("detail").value_or("");
      // The walk over the recursive ids is the only scan; every read of the table is a seek.
      EXPECT_FALSE(detail.starts_with("SCAN ") && detail != "SCAN ids" && detail != "SCAN CONSTANT ROW")
          << table << ": " << detail;
    }
  }
}

TEST_F(MigrationsTest, AScriptsAnalyzeRunsOnlyWhileTheDatabaseHasNoStatistics) {
  migrate(pool());
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO companies (id, name) VALUES ('acme', 'Acme');"
      "INSERT INTO journals (company_id, id, description, journal_type) VALUES ('acme', 'J1', 'x', 'Memorial');"));
  ASSERT_GT(count("SELECT COUNT(*) FROM sqlite_stat1"), 0);  // the first run gathered statistics
  ASSERT_EQ(count("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'journals'"), 0);

  // A later start keeps them: reading the whole database at every start would grow with the books.
  migrate(pool());
  EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'journals'"), 0);

  ASSERT_TRUE(pool().execute_batch("DELETE FROM sqlite_stat1"));
  migrate(pool());
  EXPECT_GT(count("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'journals'"), 0);
}

// At start, the books get statistics of their own once they have rows: the migrations' ANALYZE
// ran while they were empty and the database-wide test sees the other tables' rows. Books that
// have statistics keep them (PRAGMA optimize and the daily refresh take over), and empty books get
// none.
TEST_F(MigrationsTest, AStartAnalysesBooksThatHaveRowsButNoStatisticsOfTheirOwn) {
  migrate(pool());
  ASSERT_GT(count("SELECT COUNT(*) FROM sqlite_stat1"), 0);
  auto book_statistics = [&] {
    return rows(
        "SELECT tbl, idx, stat FROM sqlite_stat1 WHERE tbl IN ('transactions', 'transaction_lines') "
        "ORDER BY tbl, idx");
  };
  refresh_unanalysed_books(pool());
  EXPECT_TRUE(book_statistics().empty());

  auto add_bookings = [&](int from, int to) {
    auto added = pool().execute_batch(fmt::format(
        "INSERT OR IGNORE INTO companies (id, name) VALUES ('default', 'D');"
        "WITH RECURSIVE n(i) AS (SELECT {} UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
        "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
        "SELECT 'default', i, 'MEMO', 'b', 3, 2024, '2024-03-05' FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT {} UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
        "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
        "description, amount, debit_credit) SELECT 'default', i, 1, '8000', '2024-03-05', 'l', '1.00', 'Credit' "
        "FROM n;",
        from, to, from, to));
    ASSERT_TRUE(added) << added.error().message();
  };
  add_bookings(1, 50);
  refresh_unanalysed_books(pool());
  const auto gathered = book_statistics();
  EXPECT_GT(count("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'transactions'"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'transaction_lines'"), 0);

  add_bookings(51, 500);
  refresh_unanalysed_books(pool());
  EXPECT_EQ(book_statistics(), gathered);
}

}  // namespace
}  // namespace mendavor::storage
