// The books a what-if scenario is copied from, written straight into the tables, and the row
// counts that tell what a copy or a deletion changed: shared by the scenario store's tests here and
// the scenario routes' tests in tests/api/.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "storage/pool.h"

namespace mendavor::companies::testing {

// The id of the scenario of `default` made at 14:07:09 UTC on 5 March 2026.
inline constexpr std::string_view kScenario = "default__scn_20260305_140709";

struct BookLine {
  std::string_view account;
  std::string_view amount;
  std::string_view side;
  std::optional<std::string_view> base_amount = std::nullopt;
};

inline std::int64_t count_of(storage::Pool& pool, const std::string& sql, const storage::Params& params = {}) {
  auto n = pool.fetch_int(sql, params);
  EXPECT_TRUE(n) << n.error().message();
  return n.value_or(-1);
}

inline void add_accounts(storage::Pool& pool, std::string_view company) {
  ASSERT_TRUE(pool.execute(
      "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
      "(?1, '1100', 'Bank', 'Balance'), (?1, '1600', 'Crediteuren', 'Balance'), (?1, '0100', 'Inventaris', "
      "'Balance'), (?1, '4000', 'Kosten', 'ProfitLoss'), (?1, '8000', 'Omzet', 'ProfitLoss')",
      {company}));
}

inline void add_booking(storage::Pool& pool, std::string_view company, int id, std::initializer_list<BookLine> lines) {
  ASSERT_TRUE(pool.execute(
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
      "VALUES (?1, ?2, 'MEMO', 'Boeking', 3, 2026, '2026-03-01')",
      {company, id}));
  int nr = 0;
  for (const BookLine& line : lines) {
    ASSERT_TRUE(pool.execute(
        "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
        "description, amount, debit_credit, base_amount) VALUES (?1, ?2, ?3, ?4, '2026-03-01', 'r', ?5, ?6, ?7)",
        {company, id, ++nr, line.account, line.amount, line.side, line.base_amount}));
  }
}

// Something in every one of the fifteen tables a scenario copies, in company `default`.
inline void fill_the_books(storage::Pool& pool) {
  add_accounts(pool, "default");
  add_booking(pool, "default", 1,
              {{"8000", "1000.00", "Credit"},
               {"1600", "250.00", "Credit"},
               {"4000", "400.00", "Debit"},
               {"1100", "850.00", "Debit"}});
  ASSERT_TRUE(pool.execute_batch(
      "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES ('default', 'MEMO', "
      "'Memoriaal', "
      "'Memorial');"
      "INSERT INTO fiscal_years (company_id, year, start_date, end_date) VALUES ('default', 2026, '2026-01-01', "
      "'2026-12-31');"
      "INSERT OR IGNORE INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, "
      "end_date) VALUES ('default', 2026, 3, 'Maart', '2026-03-01', '2026-03-31');"
      "INSERT INTO vat_codes (company_id, id, description, rate) VALUES ('default', 'H21', 'Hoog', '21');"
      "INSERT INTO ob_rubriek_mapping (company_id, rubriek, account_id) VALUES ('default', '1a', '8000');"
      "INSERT INTO relations (company_id, id, name) VALUES ('default', 'R1', 'Bakker');"
      "INSERT INTO relation_bank_accounts (company_id, relation_id, account_nr) VALUES ('default', 'R1', 'NL01');"
      "INSERT INTO budgets (company_id, fiscal_year, account_id, month, amount) VALUES ('default', 2026, '4000', 1, "
      "'10');"
      "INSERT INTO annual_report_texts (company_id, key, value) VALUES ('default', 'intro', 'Tekst');"
      "INSERT INTO margin_period_totals (company_id, fiscal_year, period_number) VALUES ('default', 2026, 1);"
      "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', 'mailbox_enabled', 'true');"
      "INSERT OR REPLACE INTO sequences (company_id, name, value) VALUES ('default', 'transaction_id', 41);"
      "UPDATE companies SET tax_ident = 'NL001', city = 'Utrecht' WHERE id = 'default';"));
}

// Rows the scenario kScenario gathers while it lives, outside the fifteen copied tables: an
// analysis dimension with a value and a tag of booking 1, a time entry, a recap state.
inline void add_rows_gathered_by_scenario(storage::Pool& pool) {
  ASSERT_TRUE(pool.execute(
      "INSERT INTO analysis_dimensions (id, company_id, code, name) VALUES ('dim_1', ?1, 'KP', 'Kostenplaats')",
      {kScenario}));
  ASSERT_TRUE(pool.execute(
      "INSERT INTO analysis_values (id, company_id, dimension_id, code, name) VALUES ('av_1', ?1, 'dim_1', 'A', 'A')",
      {kScenario}));
  ASSERT_TRUE(
      pool.execute("INSERT INTO transaction_line_analysis (company_id, transaction_id, line_nr, "
                   "dimension_id, value_id) VALUES (?1, 1, 1, 'dim_1', 'av_1')",
                   {kScenario}));
  ASSERT_TRUE(pool.execute(
      "INSERT INTO time_entries (company_id, action, minutes, entry_date) VALUES (?1, 'boeken', 5, '2026-03-05')",
      {kScenario}));
  ASSERT_TRUE(pool.execute("INSERT INTO user_recap_state (user_id, company_id) VALUES ('u', ?1)", {kScenario}));
}

// Every row of every table, to tell that a refused call changed nothing.
inline std::int64_t all_rows(storage::Pool& pool) {
  std::int64_t total = 0;
  auto tables = pool.fetch_all("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
  EXPECT_TRUE(tables);
  for (const auto& table : tables.value_or(std::vector<storage::Row>{})) {
    total += count_of(pool, fmt::format("SELECT COUNT(*) FROM \"{}\"", *table.lenient_text("name")));
  }
  return total;
}

// The tables with a company_id column that hold a row of `company`.
inline std::vector<std::string> tables_holding(storage::Pool& pool, std::string_view company) {
  std::vector<std::string> holding;
  auto tables = pool.fetch_all(
      "SELECT m.name FROM sqlite_master m WHERE m.type = 'table' AND EXISTS (SELECT 1 FROM pragma_table_info(m.name) "
      "p WHERE p.name = 'company_id') ORDER BY m.name");
  EXPECT_TRUE(tables);
  for (const auto& row : tables.value_or(std::vector<storage::Row>{})) {
    std::string table = *row.lenient_text("name");
    if (count_of(pool, fmt::format("SELECT COUNT(*) FROM \"{}\" WHERE company_id = ?1", table), {company}) > 0) {
      holding.push_back(table);
    }
  }
  return holding;
}

}  // namespace mendavor::companies::testing
