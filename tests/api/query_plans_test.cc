// The plans of every statement that runs when a booking is created, changed, listed or read, or a
// report is made, on a database with a few thousand bookings and no statistics (those that a bulk
// write of the roads gathers are dropped before the plans are read): none
// may scan the bookings or their lines, and a join reaches the lines through the booking key.
//
// The statements are not listed here: every connection the test's pool opens records each
// statement it prepares (an SQLite auto-extension installs a trace hook), so a statement added
// to these roads later is checked too.
#include <sqlite3.h>

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <regex>
#include <set>

#include "api_fixture.h"
#include "integrations/auto_confirm.h"
#include "integrations/registry.h"
#include "integrations/scheduler.h"
#include "integrations/sync_run.h"
#include "secrets/secrets.h"
#include "storage/statistics.h"
#include "support/stub_http_server.h"

namespace mendavor::api::testing {
namespace {

std::mutex g_seen_mutex;
std::set<std::string>* g_seen = nullptr;    // guarded by g_seen_mutex
std::vector<std::string>* g_ran = nullptr;  // each run of a statement, in order; guarded by g_seen_mutex

// Every statement but those on the statistics: plan_of's own, and SQLite's as it loads them.
int record_statement(unsigned, void*, void* statement, void*) {
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
  if (!sql || std::string_view(sql).contains("sqlite_stat1")) return 0;
  std::lock_guard lock(g_seen_mutex);
  if (g_seen) g_seen->insert(sql);
  if (g_ran) g_ran->emplace_back(sql);
  return 0;
}

int install_trace(sqlite3* db, const char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, record_statement, nullptr);
  return SQLITE_OK;
}

using EntryPoint = void (*)();

// The names a statement gives `table` ("transactions" and any alias such as "t").
std::set<std::string> names_of(const std::string& sql, const std::string& table) {
  std::set<std::string> names;
  std::regex pattern("\\b" + table +
                         "\\b(?:\\s+(?:AS\\s+)?(?!WHERE|JOIN|INNER|LEFT|ON|SET|ORDER|GROUP|LIMIT|USING)"
                         "([A-Za-z_]\\w*))?",
                     std::regex::icase);
  for (std::sregex_iterator it(sql.begin(), sql.end(), pattern), end; it != end; ++it) {
    names.insert(table);
    if ((*it)[1].matched) names.insert((*it)[1].str());
  }
  return names;
}

class QueryPlanTest : public ApiTest {
 protected:
  void SetUp() override {
    {
      std::lock_guard lock(g_seen_mutex);
      g_seen = &seen_;
      g_ran = &ran_;
    }
    sqlite3_auto_extension(reinterpret_cast<EntryPoint>(install_trace));
    ApiTest::SetUp();
    admin_ = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
    bookkeeper_ = session_header(add_session(add_user("jan", {{"default", "Boekhouder"}}, {"default"})));
  }
  void TearDown() override {
    sqlite3_cancel_auto_extension(reinterpret_cast<EntryPoint>(install_trace));
    std::lock_guard lock(g_seen_mutex);
    g_seen = nullptr;
    g_ran = nullptr;
    ApiTest::TearDown();
  }

  // A sale: the debtor against revenue and VAT payable.
  static constexpr std::tuple<int, std::string_view, std::string_view, std::string_view> kLines[] = {
      {1, "1300", "121.00", "Debit"}, {2, "8000", "100.00", "Credit"}, {3, "1500", "21.00", "Credit"}};

  // Sales of three lines spread over two years, most of them on the same few accounts and
  // relations, so an index on account or relation is a long road while the booking key is short;
  // with the accounts, a VAT code and an approval rule, so every check and the rules run.
  void add_history(int count) {
    auto db = pool().begin();
    ASSERT_TRUE(db);
    for (int id = 1; id <= count; ++id) {
      std::string date = fmt::format("{}-{:02}-{:02}", 2023 + id % 2, id % 12 + 1, id % 28 + 1);
      ASSERT_TRUE(
          db->execute("INSERT INTO transactions (company_id, id, journal_id, description, period_number, "
                      "fiscal_year, date) VALUES ('default', ?1, 'INK', 'Historie', ?2, ?3, ?4)",
                      {id, id % 12 + 1, 2023 + id % 2, date}));
      const std::string relation = fmt::format("R{}", id % 3);
      for (auto [line, account, amount, side] : kLines) {
        ASSERT_TRUE(db->execute(
            "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
            "description, amount, debit_credit, relation_id, invoice_ref) "
            "VALUES ('default', ?1, ?2, ?3, ?4, 'h', ?5, ?6, ?7, ?8)",
            {id, line, account, date, amount, side, relation, fmt::format("F{}", id)}));
      }
    }
    ASSERT_TRUE(
        db->execute("INSERT OR REPLACE INTO sequences (company_id, name, value) "
                    "VALUES ('default', 'transaction_id', ?1)",
                    {count}));
    ASSERT_TRUE(db->commit());
    ASSERT_TRUE(pool().execute_batch(
        "INSERT OR REPLACE INTO ledger_accounts (company_id, id, description, account_type) VALUES "
        "('default', '1300', 'Debiteuren', 'Balance'), ('default', '1500', 'Af te dragen btw', 'Balance'), "
        "('default', '8000', 'Omzet', 'ProfitLoss');"
        "INSERT INTO vat_codes (company_id, id, description, rate, to_pay_account_id) "
        "VALUES ('default', 'H21', 'Hoog', '21', '1500');"
        // The journal and the accounts that the rules, templates and mappings of the roads name.
        "INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) "
        "VALUES ('default', 'INK', 'Inkoop', 'Purchase');"
        "INSERT OR IGNORE INTO ledger_accounts (company_id, id, description, account_type) VALUES "
        "('default', '4000', 'Huur', 'ProfitLoss'), ('default', '4100', 'Energie', 'ProfitLoss'), "
        "('default', '8100', 'Omzet laag', 'ProfitLoss');"));
    ASSERT_TRUE(pool().execute(
        "INSERT INTO approval_rules (id, company_id, name, trigger_json, approver_group_id, mode) VALUES "
        R"(('r1', 'default', 'Groot', '{"type":"amount_over","amount":"100000","side":"debit"}', 'g', 'soft'))"));
    // What the routes' bookings name besides: the history's relations, the default accounts of
    // depreciation, margin purchases and capital corrections, and the VAT codes' accounts.
    add_history_relations();
    seed_accounts({"00400", "0999", "11000", "1501", "1510", "1511", "40090", "44400", "80090"});
  }

  // The relations the history's lines name, for the roads that need every reference to resolve
  // (the audit file names only what it holds).
  void add_history_relations() {
    ASSERT_TRUE(
        pool().execute("INSERT OR IGNORE INTO relations (company_id, id, name) VALUES ('default', 'R0', 'Nul'), "
                       "('default', 'R1', 'Een'), ('default', 'R2', 'Twee')"));
  }

  static std::string booking_json(std::int64_t id, std::string_view relation, std::string_view amount) {
    std::string lines;
    for (auto [line, account, stored_amount, side] : kLines) {
      lines += fmt::format(
          R"({}{{"line_nr":{},"account_id":"{}","effective_date":"2024-03-05","description":"d","amount":"{}",)"
          R"("debit_credit":"{}","relation_id":"{}","invoice_ref":"F9"}})",
          line == 1 ? "" : ",", line, account, line == 1 ? amount : stored_amount, side, relation);
    }
    return fmt::format(R"({{"company_id":"default","id":{},"journal_id":"INK","description":"Nieuw","period_number":3,)"
                       R"("fiscal_year":2024,"date":"2024-03-05","lines":[{}]}})",
                       id, lines);
  }

  // Books, changes, reviews, reverses, reads and deletes through the API, as a bookkeeper and as an
  // administrator, then books in bulk.
  void walk_the_booking_roads() {
    std::vector<std::pair<std::int64_t, std::int64_t>> reversed;  // a booking and its reversal
    for (auto session : {bookkeeper_, admin_}) {
      auto booked = call_json("POST", "/api/v1/journals/book", {session}, booking_json(0, "R1", "121.00"));
      ASSERT_EQ(booked.status, 200) << booked.body;  // a duplicate warning or a new booking
      auto forced = call_json("POST", "/api/v1/journals/book?force=true", {session}, booking_json(0, "R2", "121.00"));
      ASSERT_EQ(forced.status, 200) << forced.body;
      std::int64_t id = body_json(forced).find("id")->as_i64().value_or(0);
      auto updated = call_json("PUT", "/api/v1/transactions/update", {session}, booking_json(id, "R1", "121.00"));
      ASSERT_EQ(updated.status, 200) << updated.body;
      ASSERT_EQ(call("GET", fmt::format("/api/v1/transactions/get?id={}", id), {session}).status, 200);
      auto reviewed = call_json("POST", "/api/v1/transactions/review", {session},
                                fmt::format(R"({{"id":{},"status":"approved"}})", id));
      ASSERT_EQ(reviewed.status, 200) << reviewed.body;
      auto reversal = call_json("POST", "/api/v1/transactions/reverse", {session}, fmt::format(R"({{"id":{}}})", id));
      ASSERT_EQ(reversal.status, 200) << reversal.body;
      reversed.emplace_back(id, body_json(reversal).find("reversal_id")->as_i64().value_or(0));
    }
    // A reversed booking goes after its reversal.
    for (std::int64_t id : {reversed.front().second, reversed.front().first}) {
      auto deleted = call("DELETE", fmt::format("/api/v1/transactions/delete?id={}", id), {admin_});
      ASSERT_EQ(deleted.status, 200) << deleted.body;
    }
    walk_the_bulk_booking_roads();
  }

  // Lists the bookings with each filter and order: a page of the company's bookings, which may
  // walk the company's part of an index in the order asked.
  void list_the_bookings() {
    for (std::string query : {"", "?journal_id=INK", "?fiscal_year=2024", "?fiscal_year=2024&period_number=3",
                              "?search=Nieuw", "?sort_by=date", "?sort_by=date&sort_dir=asc", "?sort_by=description",
                              "?sort_by=journal_id&page=3", "?journal_id=INK&fiscal_year=2023&sort_by=date"}) {
      auto listed = call("GET", "/api/v1/transactions" + query, {bookkeeper_});
      ASSERT_EQ(listed.status, 200) << query << ": " << listed.body;
    }
  }

  // The roads that book several rows in one request, or one from a few fields: a batch, a quick
  // booking, an entry import (with and without a relation) and a bulk review.
  void walk_the_bulk_booking_roads() {
    const std::pair<std::string_view, std::string_view> posts[] = {
        {"/api/v1/journals/book-batch",
         R"({"items":[{"date":"2024-03-15","journal_id":"INK","description":"Inkoop","expense_account_id":"4000",)"
         R"("counter_account_id":"1300","amount":"121.00","vat_rate":21,"vat_account_id":"1500"}]})"},
        {"/api/v1/transactions/quick-book",
         R"({"kind":"income","amount_inc_vat":"121","vat_rate":21,"date":"2024-03-15",)"
         R"("category_account_id":"8000","payment_account_id":"1300"})"},
        {"/api/v1/journals/import-entries",
         R"({"entries":[{"journal_id":"INK","date":"2024-03-06","description":"Import","lines":[)"
         R"({"account_id":"1300","debit":"121.00","relation_id":"R1","invoice_ref":"F8"},)"
         R"({"account_id":"8000","credit":"100.00","relation_id":"R1"},{"account_id":"1500","credit":"21.00"}]},)"
         R"({"journal_id":"INK","date":"2024-03-07","description":"Import","lines":[)"
         R"({"account_id":"4000","debit":"10.00"},{"account_id":"1300","credit":"10.00"}]}]})"},
        {"/api/v1/transactions/bulk", R"({"ids":[1,2,3],"action":"approve"})"},
    };
    for (const auto& [target, body] : posts) {
      auto answer = call_json("POST", target, {admin_}, std::string(body));
      ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
      ASSERT_FALSE(answer.body.contains("error")) << target << ": " << answer.body;
    }
  }

  // Creates, lists, reads, changes and deletes relations and documents through the API.
  void walk_the_relation_and_document_roads() {
    const std::string relation =
        R"({"company_id":"default","id":"R9","name":"Nieuw","tax_registration_country":"NL","street_address":)"
        R"({"street":"s","city":"c","postal_code":"p","country":"NL"},"bank_accounts":[{"account_nr":"NL01"}]})";
    ASSERT_EQ(call_json("POST", "/api/v1/relations", {bookkeeper_}, relation).status, 200);
    ASSERT_EQ(call_json("PUT", "/api/v1/relations/update", {bookkeeper_}, relation).status, 200);
    for (std::string query : {"", "?search=R", "?sort_by=name", "?sort_by=city&sort_dir=desc", "?sort_by=telephone",
                              "?page=2&per_page=1", "/get?id=R9"}) {
      auto listed = call("GET", "/api/v1/relations" + query, {bookkeeper_});
      ASSERT_EQ(listed.status, 200) << query << ": " << listed.body;
    }
    ASSERT_EQ(call("DELETE", "/api/v1/relations/delete?id=R1", {bookkeeper_}).status, 400);  // lines name it
    ASSERT_EQ(call("DELETE", "/api/v1/relations/delete?id=R9", {bookkeeper_}).status, 200);

    auto uploaded =
        call("POST", "/api/v1/documents?transaction_id=5",
             {bookkeeper_, {"content-type", "multipart/form-data; boundary=B"}},
             "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.pdf\"\r\n\r\n%PDF-1\r\n--B--\r\n");
    ASSERT_EQ(uploaded.status, 200) << uploaded.body;
    std::string id = body_json(uploaded).find("id")->as_string();
    for (const std::string& target : std::vector<std::string>{"", "?transaction_id=5", "/download?id=" + id}) {
      auto read = call("GET", "/api/v1/documents" + target, {bookkeeper_});
      ASSERT_EQ(read.status, 200) << target << ": " << read.body;
    }
    ASSERT_EQ(call("DELETE", "/api/v1/documents/delete?id=" + id, {bookkeeper_}).status, 200);
  }

  void clear_seen() {
    std::lock_guard lock(g_seen_mutex);
    seen_.clear();
    ran_.clear();
  }
  std::set<std::string> seen() {
    std::lock_guard lock(g_seen_mutex);
    return seen_;
  }
  // The statements run since clear_seen, once per run.
  std::vector<std::string> ran() {
    std::lock_guard lock(g_seen_mutex);
    return ran_;
  }

 public:
  // EXPLAIN QUERY PLAN with the parameters left unbound (the plan does not depend on them).
  // `with_statistics`: on the statistics the database holds (those the server wrote), else on
  // none.
  std::vector<std::string> plan_of(const std::string& sql, bool with_statistics = false) {
    std::vector<std::string> details;
    auto lease = pool().acquire();
    EXPECT_TRUE(lease);
    if (!lease) return details;
    // The statistics that the roads' bulk writes gathered are dropped, and the connection reloads
    // them (none), so the plan is the one of books never analysed.
    EXPECT_TRUE(lease->connection().execute_batch(with_statistics ? "ANALYZE sqlite_schema"
                                                                  : "DELETE FROM sqlite_stat1; ANALYZE sqlite_schema"));
    sqlite3_stmt* statement = nullptr;
    std::string explain = "EXPLAIN QUERY PLAN " + sql;
    if (sqlite3_prepare_v2(lease->connection().handle(), explain.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(lease->connection().handle());
      return details;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      details.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)));
    }
    sqlite3_finalize(statement);
    return details;
  }

  // The plan's steps, one per line, to show beside a failure.
  std::string shown_plan(const std::string& sql, bool with_statistics = false) {
    std::string shown;
    for (const auto& step : plan_of(sql, with_statistics)) shown += "\n  " + step;
    return shown;
  }

 protected:
  std::set<std::string> seen_;
  std::vector<std::string> ran_;
  std::pair<std::string, std::string> admin_;
  std::pair<std::string, std::string> bookkeeper_;
};

// Whether a plan that joins bookings and lines reaches the lines by the booking key: either the
// lines are looked up per booking by (company_id, transaction_id), or they lead through an index
// of their own (a relation, an invoice reference) and each reaches its booking by its key.
bool joins_lines_by_booking_key(const std::vector<std::string>& plan, const std::set<std::string>& bookings,
                                const std::set<std::string>& lines) {
  static const std::regex kStep("^(SEARCH|SCAN) (\\w+)");
  static const std::regex kBookingKey("\\bid=\\?");
  bool lines_seen = false;
  for (const auto& step : plan) {
    std::smatch table;
    if (!std::regex_search(step, table, kStep)) continue;
    if (lines.contains(table[2])) {
      if (step.find("transaction_id=?") != std::string::npos) return true;
      lines_seen = true;
    } else if (bookings.contains(table[2]) && lines_seen) {
      return std::regex_search(step, kBookingKey);
    }
  }
  return false;
}

// Whether the plan's first step reaches the bookings by their fiscal year.
bool starts_with_the_years_bookings(const std::vector<std::string>& plan, const std::set<std::string>& bookings) {
  static const std::regex kStep("^(SEARCH|SCAN) (\\w+)");
  std::smatch table;
  if (plan.empty() || !std::regex_search(plan.front(), table, kStep)) return false;
  return bookings.contains(table[2]) && plan.front().find("fiscal_year=?") != std::string::npos;
}

// Whether a plan step reads the bookings or their lines (`books`: the names the statement gives
// them) with no constraint narrower than the company. Without statistics the planner takes
// company_id for as selective as a key, so such a step can look cheap while it reads every row
// of the company.
bool reads_the_whole_company(const std::string& step, const std::set<std::string>& books) {
  static const std::regex kCompanyOnly("^SEARCH (\\w+) USING [A-Z ]*(?:INDEX \\w+|PRIMARY KEY) \\(company_id=\\?\\)$");
  std::smatch table;
  return std::regex_search(step, table, kCompanyOnly) && books.contains(table[1]);
}

// Checks the plan of every statement seen since the last clear: none scans a table, and a join of
// bookings and lines reaches the lines by the booking key (and, with `year_first`, starts from the
// bookings of the fiscal year). The number of statements on the books.
int expect_indexed_plans(QueryPlanTest& test, const std::set<std::string>& statements, bool year_first = false);

// The stricter check of the booking and posting-check roads, whose cost must not grow with the
// books: besides expect_indexed_plans, no step on the bookings or their lines is constrained by
// the company alone. The number of statements on
// the books.
int expect_booking_road_plans(QueryPlanTest& test, const std::set<std::string>& statements) {
  for (const auto& sql : statements) {
    std::set<std::string> books = names_of(sql, "transactions");
    books.merge(names_of(sql, "transaction_lines"));
    const auto plan = test.plan_of(sql);
    std::string shown;
    for (const auto& step : plan) shown += "\n  " + step;
    for (const auto& step : plan) {
      EXPECT_FALSE(reads_the_whole_company(step, books)) << "reads every row of the company: " << sql << shown;
    }
  }
  return expect_indexed_plans(test, statements);
}

// The gate reads a session or a key together with the rules that admit its user, by key, and the
// company check of the route after it takes the gate's answer: whoever calls, a request asks the
// database about its caller once.
TEST_F(QueryPlanTest, ARequestAsksAboutItsCallerOnce) {
  const std::string integration = add_user("shop", {{"default", "Api"}}, {"default"});
  const std::string bound = add_api_key(integration, "default");
  const std::string unbound = add_api_key(integration, "");
  const std::pair<std::string, std::string> callers[] = {admin_, bookkeeper_, bearer(bound), bearer(unbound)};
  static const std::regex kAboutTheCaller("\\b(sessions|api_keys|user_companies|user_groups)\\b");
  for (const auto& caller : callers) {
    ASSERT_EQ(call("GET", "/api/v1/ledger?company_id=default", {caller}).status, 200);  // a key's first use
    clear_seen();
    ASSERT_EQ(call("GET", "/api/v1/ledger?company_id=default", {caller}).status, 200);
    std::vector<std::string> about_the_caller;
    for (const std::string& sql : ran()) {
      if (std::regex_search(sql, kAboutTheCaller)) about_the_caller.push_back(sql);
    }
    ASSERT_EQ(about_the_caller.size(), 1u)
        << caller.second << ": " << fmt::format("{}", fmt::join(about_the_caller, "\n"));
    std::string shown = shown_plan(about_the_caller.front());
    EXPECT_TRUE(shown.starts_with("\n  SEARCH ")) << shown;
    EXPECT_FALSE(shown.contains("SCAN")) << shown;
  }
}

TEST_F(QueryPlanTest, NoBookingRoadScansATableAndJoinsReachLinesByTheBookingKey) {
  add_history(3000);
  clear_seen();  // only the roads, not the set-up
  walk_the_booking_roads();
  // The roads ran: the duplicate search, the checks, the writes and the reads.
  EXPECT_GE(expect_booking_road_plans(*this, seen()), 20);
  clear_seen();
  list_the_bookings();
  EXPECT_GE(expect_indexed_plans(*this, seen()), 2);
}

// The posting checks that read a relation's history (the unusual amount per line, the VAT rate)
// find the relation's lines of the window, of one account and side where they ask for one, in an
// index that holds all they read of a line, its booking's date included: no row of either table is
// read, no booking is looked up, and the step names every column it narrows.
TEST_F(QueryPlanTest, ThePostingChecksReadARelationsHistoryFromTheIndexAlone) {
  add_history(300);
  clear_seen();
  auto booked = call_json("POST", "/api/v1/journals/book?force=true", {bookkeeper_}, booking_json(0, "R1", "121.00"));
  ASSERT_EQ(booked.status, 200) << booked.body;
  int by_account = 0;
  int by_relation = 0;
  for (const auto& sql : seen()) {
    if (!sql.contains("idx_tl_relation_dates")) continue;
    const std::string shown = shown_plan(sql);
    EXPECT_FALSE(shown.contains(" t ")) << sql << shown;  // no booking row or key
    if (shown.contains("COVERING INDEX idx_tl_relation_dates (company_id=? AND relation_id=? AND account_id=? AND "
                       "debit_credit=? AND booking_date>? AND booking_date<?)")) {
      ++by_account;
    } else {
      EXPECT_TRUE(shown.contains("COVERING INDEX idx_tl_relation_dates (company_id=? AND relation_id=?)"))
          << sql << shown;
      ++by_relation;
    }
  }
  EXPECT_EQ(by_account, 1);   // the unusual amount's lines (the booking's two lines share one relation)
  EXPECT_EQ(by_relation, 1);  // the VAT rate's count and sums
}

// The year close legitimately reads the year's lines, through the year's bookings; the status,
// the checklist and the period routes read no more than their own rows.
TEST_F(QueryPlanTest, NoYearEndRoadScansATable) {
  add_history(3000);
  ASSERT_TRUE(pool().execute_batch(
      "INSERT OR REPLACE INTO ledger_accounts (company_id, id, description, account_type) VALUES "
      "('default', '99997', 'Resultaat vorige boekjaren', 'Balance'), ('default', '99998', 'Resultaat', 'Balance');"
      "INSERT INTO fixed_assets (id, company_id, description, purchase_date, purchase_price, expense_account_id) "
      "VALUES ('a1', 'default', 'Bus', '2022-01-01', '30000', '4800');"));
  clear_seen();
  for (std::string_view target : {"/api/v1/periods?year=2023", "/api/v1/periods/close?year=2023&period=2",
                                  "/api/v1/yearend/2023/close", "/api/v1/yearend/2023/close"}) {
    auto answer = call("POST", target, {admin_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  for (std::string_view target :
       {"/api/v1/periods?year=2024", "/api/v1/yearend/status", "/api/v1/yearend/2024/checklist"}) {
    auto answer = call("GET", target, {admin_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  auto step = call_json("PUT", "/api/v1/yearend/2024/checklist/inventory", {admin_}, R"({"completed":true})");
  ASSERT_EQ(step.status, 200) << step.body;
  EXPECT_GE(expect_indexed_plans(*this, seen()), 7);
}

// The budget variance and the alerts built on it read the year's posted lines, through the year's
// bookings; the cell routes touch no more than their year's cells.
TEST_F(QueryPlanTest, NoBudgetRoadScansATable) {
  add_history(3000);
  clear_seen();
  const std::pair<std::string_view, std::string_view> writes[] = {
      {"/api/v1/budgets", R"({"fiscal_year":2024,"account_id":"8000","month":3,"amount":"500.00"})"},
      {"/api/v1/budgets/bulk", R"({"fiscal_year":2024,"items":[{"account_id":"8000","month":4,"amount":"1"},)"
                               R"({"account_id":"8000","month":5,"amount":""}]})"},
      {"/api/v1/budgets/copy-from", R"({"source_year":2024,"target_year":2025,"overwrite":true})"},
      {"/api/v1/budgets/send-alerts", R"({"year":2024,"through_month":12,"dry_run":true})"},
  };
  for (const auto& [target, body] : writes) {
    auto answer = call_json("POST", target, {admin_}, std::string(body));
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  for (std::string_view target : {"/api/v1/budgets?year=2024", "/api/v1/budgets/variance?year=2024",
                                  "/api/v1/budgets/variance?year=2024&account_id=8000"}) {
    auto answer = call("GET", target, {admin_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  ASSERT_EQ(call("DELETE", "/api/v1/budgets/delete?fiscal_year=2024&account_id=8000&month=4", {admin_}).status, 200);
  EXPECT_GE(expect_indexed_plans(*this, seen()), 2);
}

// The template routes and both runs reach a company's templates through its indexes and the
// template key, with templates of other companies beside them.
TEST_F(QueryPlanTest, NoTemplateRoadScansATable) {
  add_history(3000);
  const std::string lines = R"([{"account_id":"1300","description":"","amount":"1","debit_credit":"Debit"},)"
                            R"({"account_id":"8000","description":"","amount":"1","debit_credit":"Credit"}])";
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO booking_templates (id, company_id, name, journal_id, lines, relation_id, match_iban, "
        "match_name_contains, is_recurring, next_run_date) VALUES (?1, ?2, 'T', 'INK', ?3, 'R1', 'NL01', 'x', 1, "
        "'2099-01-01')",
        {fmt::format("t{}", i), i % 2 ? "default" : "acme", lines}));
  }
  clear_seen();
  auto saved = call_json("POST", "/api/v1/templates", {admin_},
                         R"({"company_id":"default","id":"mine","name":"Huur","journal_id":"INK","lines":)" + lines +
                             R"(,"is_recurring":true,"next_run_date":"2024-01-01","recurrence_interval":"yearly"})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  for (std::string_view target :
       {"/api/v1/templates", "/api/v1/templates/get?id=mine", "/api/v1/templates/for-relation?relation_id=R1",
        "/api/v1/templates/for-match?iban=NL01", "/api/v1/templates/for-match?name=y"}) {
    auto answer = call("GET", target, {admin_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  for (std::string_view target : {"/api/v1/templates/run-recurring", "/api/v1/templates/run-one"}) {
    auto answer = call_json("POST", target, {admin_}, R"({"id":"mine"})");
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  ASSERT_EQ(call("DELETE", "/api/v1/templates/delete?id=mine", {admin_}).status, 200);
  EXPECT_GE(expect_booking_road_plans(*this, seen()), 2);  // the booking and its lines
}

// A type change asks whether a closed period holds the account's or journal's bookings: one key
// search of the period totals per closed period, or, before the totals are added up, of the
// period's bookings, never the account's or journal's whole history.
TEST_F(QueryPlanTest, TheTypeChangeCheckReadsEachClosedPeriodByKey) {
  add_history(3000);
  for (int period = 1; period <= 6; ++period) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, end_date, "
        "status) VALUES ('default', 2024, ?1, 'p', '2024-01-01', '2024-01-31', 'Closed')",
        {period}));
  }
  const std::pair<std::string_view, std::string_view> changes[] = {
      {"/api/v1/ledger/update",
       R"({"company_id":"default","id":"8000","description":"Omzet","account_type":"Balance"})"},
      {"/api/v1/journals/update",
       R"({"company_id":"default","id":"INK","description":"Inkoop","journal_type":"Memorial"})"},
  };
  for (bool totals : {true, false}) {
    if (!totals) ASSERT_TRUE(pool().execute("DELETE FROM period_account_totals_complete"));
    clear_seen();
    for (const auto& [target, body] : changes) {
      auto answer = call_json("PUT", target, {admin_}, std::string(body));
      ASSERT_EQ(answer.status, 409) << target << ": " << answer.body;
    }
    EXPECT_GE(expect_booking_road_plans(*this, seen()), totals ? 0 : 2);
    int by_totals = 0;
    for (const auto& sql : seen()) {
      if (!sql.contains("FROM period_account_totals s")) continue;
      ++by_totals;
      const std::string shown = shown_plan(sql);
      EXPECT_TRUE(shown.contains("SEARCH s USING PRIMARY KEY (company_id=? AND fiscal_year=? AND period_number=?"))
          << sql << shown;
    }
    EXPECT_EQ(by_totals, totals ? 2 : 0);
  }
}

// The margin register's roads read a company's goods through its indexes, and its bookings and
// their lines only by their keys.
TEST_F(QueryPlanTest, NoMarginRoadScansATable) {
  add_history(3000);
  ASSERT_TRUE(pool().execute_batch(
      "INSERT OR REPLACE INTO ledger_accounts (company_id, id, description, account_type) VALUES "
      "('default', '13000', 'Debiteuren', 'Balance'), ('default', '80000', 'Omzet', 'ProfitLoss'), "
      "('default', '15030', 'Btw marge', 'Balance'), ('default', '30000', 'Voorraad', 'Balance'), "
      "('default', '30100', 'Kostprijs', 'ProfitLoss');"
      "INSERT INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, end_date) "
      "VALUES ('default', 2024, 3, 'Periode 3', '2024-03-01', '2024-03-31');"));
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO margin_goods (id, company_id, description, purchase_date, purchase_price, status, sale_date, "
        "sale_price) VALUES (?1, ?2, 'Oud', ?3, '10', ?4, ?5, ?6)",
        {fmt::format("g{}", i), i % 2 ? "default" : "acme", fmt::format("2023-{:02}-10", i % 12 + 1),
         i % 3 ? "sold" : "in_stock",
         i % 3 ? std::optional<std::string>(fmt::format("2023-{:02}-20", i % 12 + 1)) : std::nullopt,
         i % 3 ? std::optional<std::string>("25") : std::nullopt}));
  }
  clear_seen();
  for (std::string_view body :
       {R"({"description":"Stoel","purchase_date":"2024-03-01","purchase_price":"100","auto_book":true})",
        R"({"description":"Kast","purchase_date":"2024-03-02","purchase_price":"50"})"}) {
    auto created = call_json("POST", "/api/v1/margin/goods", {bookkeeper_}, std::string(body));
    ASSERT_EQ(created.status, 200) << created.body;
    const std::string id = body_json(created).find("id")->as_string();
    auto sold = call_json("POST", "/api/v1/margin/goods/sell", {bookkeeper_},
                          fmt::format(R"({{"good_id":"{}","sale_date":"2024-03-15","sale_price":"221"}})", id));
    ASSERT_EQ(sold.status, 200) << sold.body;
  }
  auto kept = call_json("POST", "/api/v1/margin/goods", {bookkeeper_},
                        R"({"description":"Vaas","purchase_date":"2024-03-03","purchase_price":"5"})");
  auto written_off = call_json("POST", "/api/v1/margin/goods/write-off", {bookkeeper_},
                               fmt::format(R"({{"good_id":"{}"}})", body_json(kept).find("id")->as_string()));
  ASSERT_EQ(written_off.status, 200) << written_off.body;
  for (std::string_view target :
       {"/api/v1/margin/goods",
        "/api/v1/margin/goods?status=sold&category=general&date_from=2023-01-01&date_to=2023-12-31",
        "/api/v1/margin/goods/get?id=g1", "/api/v1/margin/report?fiscal_year=2023&quarter=2",
        "/api/v1/margin/period-totals?fiscal_year=2023"}) {
    auto answer = call("GET", target, {bookkeeper_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  EXPECT_GE(expect_indexed_plans(*this, seen()), 2);
}

// Bulk edit selects, counts and changes a company's lines through its bookings by index, and the
// anomaly list reads the lines of the company's last five years by index, never the whole table.
TEST_F(QueryPlanTest, NoBulkEditOrAnomalyRoadScansATable) {
  add_history(3000);
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO vat_codes (company_id, id, description, to_pay_account_id, to_claim_account_id) VALUES "
      "('default', 'V21', 'Hoog', '1500', '1510'), ('default', 'N21', 'Nieuw', '1501', '1511');"
      "INSERT INTO margin_goods (id, company_id, description, purchase_date, purchase_price, status, sale_date, "
      "sale_price) VALUES ('g1', 'default', 'Stoel', '2024-03-01', '100', 'sold', '2024-03-20', '221');"
      "INSERT INTO vat_return_status (company_id, fiscal_year, period_type, period_number) "
      "VALUES ('default', 2024, 'quarter', 1);"
      "INSERT INTO anomaly_dismissals (company_id, transaction_id, anomaly_type) VALUES ('default', 1, "
      "'amount_outlier');"
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
      "reverses_id) VALUES ('default', 9001, 'MEMO', 'Terugboeking', 3, 2024, '2024-03-02', 1);"));
  clear_seen();
  const std::string_view filters[] = {"{}", R"({"account_id":"8000"})",
                                      R"({"journal_id":"INK","date_from":"2024-01-01","date_to":"2024-12-31"})",
                                      R"({"fiscal_year":2024,"relation_id":"R1"})"};
  const std::string_view actions[] = {
      R"({"type":"move_account","new_account_id":"8000"})",
      R"({"type":"change_vat_code","from_vat_code_id":"V21","to_vat_code_id":"N21"})",
      R"({"type":"add_attachment","filename":"a.pdf","mime_type":"application/pdf","data_base64":"QQ=="})",
      R"({"type":"recompute_margin"})"};
  for (std::string_view filter : filters) {
    for (std::string_view action : actions) {
      for (std::string_view route : {"preview", "apply"}) {
        auto answer = call_json("POST", fmt::format("/api/v1/bulk-edit/{}", route), {admin_},
                                fmt::format(R"({{"filter":{},"action":{}}})", filter, action));
        ASSERT_EQ(answer.status, 200) << route << " " << filter << " " << action << ": " << answer.body;
      }
    }
  }
  auto listed = call("GET", "/api/v1/anomalies", {bookkeeper_});
  ASSERT_EQ(listed.status, 200) << listed.body;
  auto dismissed = call_json("POST", "/api/v1/anomalies/dismiss", {bookkeeper_},
                             R"({"transaction_id":2,"anomaly_type":"possible_duplicate"})");
  ASSERT_EQ(dismissed.status, 200) << dismissed.body;
  EXPECT_GE(seen().size(), 8u);
  // The confirm's booking writes are the statements on the books.
  EXPECT_GE(expect_indexed_plans(*this, seen()), 2);
}

// The ICP listing reads a quarter's lines and the KOR status a year's, both through the bookings
// of that period and their lines by the booking key; the other VAT roads read only their own rows.
TEST_F(QueryPlanTest, NoVatOrKorRoadScansATable) {
  add_history(3000);
  ASSERT_TRUE(pool().execute_batch(
      "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', 'icp_goods_accounts', '8000'), "
      "('default', 'icp_services_accounts', '8100, 8200');"
      "INSERT OR REPLACE INTO relations (company_id, id, name, tax_registration_country, tax_ident) "
      "VALUES ('default', 'R1', 'Kunde', 'DE', 'DE1');"));
  clear_seen();
  const std::pair<std::string_view, std::string_view> writes[] = {
      {"/api/v1/vat/codes", R"({"company_id":"default","id":"L9","description":"Laag","rate":"9"})"},
      {"/api/v1/vat/rates", R"({"company_id":"default","vat_code_id":"L9","rate":"6","valid_from":"2020-01-01"})"},
      {"/api/v1/vat/ob-mapping", R"({"rubriek":"1a","account_ids":["8000","8100"]})"},
      {"/api/v1/vat/return-status", R"({"fiscal_year":2024,"period_type":"quarter","period_number":1})"},
      {"/api/v1/kor/enable", R"({"start_date":"2024-01-01"})"},
      {"/api/v1/kor/disable", "{}"},
  };
  for (const auto& [target, body] : writes) {
    auto answer = call_json("POST", target, {admin_}, std::string(body));
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  auto updated = call_json("PUT", "/api/v1/vat/codes/update", {admin_},
                           R"({"company_id":"default","id":"L9","description":"Laag","rate":"9.0"})");
  ASSERT_EQ(updated.status, 200) << updated.body;
  for (std::string_view target :
       {"/api/v1/vat/codes", "/api/v1/vat/rates", "/api/v1/vat/rates?vat_code_id=L9",
        "/api/v1/vat/rates/effective?vat_code_id=L9&date=2024-01-01",
        "/api/v1/vat/rates/effective?vat_code_id=L9&date=2019-01-01", "/api/v1/vat/ob-mapping",
        "/api/v1/vat/icp?year=2024&quarter=2", "/api/v1/vat/icp/csv?year=2023&quarter=4",
        "/api/v1/vat/return-status?fiscal_year=2024", "/api/v1/kor/status?year=2024"}) {
    auto answer = call("GET", target, {admin_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  for (std::string_view target : {"/api/v1/vat/return-status?fiscal_year=2024&period_type=quarter&period_number=1",
                                  "/api/v1/vat/rates/delete?id=1", "/api/v1/vat/codes/delete?id=L9"}) {
    auto answer = call("DELETE", target, {admin_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  EXPECT_EQ(expect_indexed_plans(*this, seen(), true), 2);  // the listing and the status
}

// The conversion and the revaluation read the rates by pair and the receivable and payable lines
// through their account index, each reaching its booking by its key; the booking writes by key.
TEST_F(QueryPlanTest, NoCurrencyRoadScansATable) {
  add_history(3000);
  ASSERT_TRUE(
      pool().execute_batch("INSERT INTO exchange_rates (from_currency, to_currency, rate, date) "
                           "VALUES ('USD', 'EUR', '0.9234', '2024-03-01');"
                           "UPDATE transactions SET currency = 'USD' WHERE company_id = 'default' AND id % 50 = 0;"));
  clear_seen();
  for (std::string_view target :
       {"/api/v1/currency/convert?amount=10&from=USD", "/api/v1/currency/convert?amount=10&from=EUR&to=USD",
        "/api/v1/currency/revalue/preview?year=2024&period=3"}) {
    auto answer = call("GET", target, {admin_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  auto applied = call("POST", "/api/v1/currency/revalue/apply?year=2024&period=3", {admin_});
  ASSERT_EQ(applied.status, 200) << applied.body;
  EXPECT_NE(applied.body.find("posted"), std::string::npos) << applied.body;
  EXPECT_GE(expect_indexed_plans(*this, seen()), 3);
}

// Whether a plan step walks a JSON array bound as a parameter (`json_each(?N)`, under its own
// name or an alias): the elements of a value the statement was given, not the rows of a table.
bool walks_a_bound_array(const std::string& sql, const std::string& step) {
  static const std::regex kVirtualScan("^SCAN (\\w+) VIRTUAL TABLE");
  static const std::regex kBoundArray(
      "\\bjson_each\\(\\?\\d+\\)(?:\\s+(?:AS\\s+)?(?!(?:WHERE|JOIN|CROSS|ON)\\b)(\\w+))?", std::regex::icase);
  std::smatch scan;
  if (!std::regex_search(step, scan, kVirtualScan)) return false;
  for (std::sregex_iterator it(sql.begin(), sql.end(), kBoundArray), end; it != end; ++it) {
    if (((*it)[1].matched ? (*it)[1].str() : std::string("json_each")) == scan[1].str()) return true;
  }
  return false;
}

int expect_indexed_plans(QueryPlanTest& test, const std::set<std::string>& statements, bool year_first) {
  static const std::regex kScan("^SCAN (?!\\d+ CONSTANT ROW|CONSTANT ROW)");
  int on_the_books = 0;
  for (const auto& sql : statements) {
    auto plan = test.plan_of(sql);
    std::string shown;
    for (const auto& step : plan) shown += "\n  " + step;
    // Not only the books: the permission, setting and rule lookups of every request count too.
    // One read goes over all users on purpose (the integrity check's usernames that differ only
    // in case): the installation's staff, which does not grow with the books.
    // A subquery's rows (a co-routine) are read as it yields them; its own steps are checked.
    static const std::regex kSubquery("^(?:CO-ROUTINE|MATERIALIZE) (\\w+)$");
    std::set<std::string> subqueries;
    for (const auto& step : plan) {
      std::smatch name;
      if (std::regex_search(step, name, kSubquery)) subqueries.insert("SCAN " + name[1].str());
    }
    for (const auto& step : plan) {
      if (step == "SCAN users USING COVERING INDEX idx_users_username_nocase") continue;
      if (walks_a_bound_array(sql, step) || subqueries.contains(step)) continue;
      EXPECT_FALSE(std::regex_search(step, kScan)) << "scans a table: " << sql << shown;
    }

    auto bookings = names_of(sql, "transactions");
    auto lines = names_of(sql, "transaction_lines");
    if (!bookings.empty() || !lines.empty()) ++on_the_books;
    if (!bookings.empty() && !lines.empty()) {
      EXPECT_TRUE(joins_lines_by_booking_key(plan, bookings, lines))
          << "joins the lines by another road: " << sql << shown;
      if (year_first) {
        EXPECT_TRUE(starts_with_the_years_bookings(plan, bookings)) << "does not start from the year: " << sql << shown;
      }
    }
  }
  return on_the_books;
}

// The bank roads: an import with rules, relations, templates and open items to match, the
// booking of a staged line, the rule routes and the open-item lists reach the company's rows
// through its indexes, and the lines of the debtor and creditor accounts by the account index.
TEST_F(QueryPlanTest, NoBankRoadScansATable) {
  add_history(3000);
  ASSERT_TRUE(pool().execute_batch(
      "INSERT OR REPLACE INTO relations (company_id, id, name) VALUES ('default', 'R1', 'Een'), ('default', 'R2', "
      "'Twee');"
      "INSERT INTO relation_bank_accounts (company_id, relation_id, account_nr) VALUES ('default', 'R1', 'NL01');"
      "INSERT INTO booking_templates (id, company_id, name, journal_id, lines, match_name_contains) "
      "VALUES ('t1', 'default', 'T', 'INK', '[{\"account_id\":\"8000\"}]', 'een');"
      "INSERT OR REPLACE INTO ledger_accounts (company_id, id, description, account_type) VALUES "
      "('default', '1100', 'Bank', 'Balance'), ('default', '1600', 'Crediteuren', 'Balance');"));
  clear_seen();
  auto rule = call_json("POST", "/api/v1/bank/match-rules", {bookkeeper_},
                        R"({"name":"Huur","description_pattern":"%huur%","target_account_id":"4000"})");
  ASSERT_EQ(rule.status, 200) << rule.body;
  const std::string id = body_json(rule).find("id")->as_string();
  ASSERT_EQ(call_json("PUT", "/api/v1/bank/match-rules/" + id, {bookkeeper_},
                      R"({"name":"Huur","description_pattern":"%huur%","target_account_id":"4100"})")
                .status,
            200);
  ASSERT_EQ(call("POST", "/api/v1/bank/match-rules/" + id + "/toggle", {bookkeeper_}).status, 200);
  ASSERT_EQ(call("GET", "/api/v1/bank/match-rules", {bookkeeper_}).status, 200);
  auto imported = call("POST", "/api/v1/bank/parse", {bookkeeper_, {"content-type", "multipart/form-data; boundary=B"}},
                       "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"s.sta\"\r\n\r\n"
                       ":20:X\r\n:25:NL91ABNA0417164300EUR\r\n:28C:1/1\r\n:60F:C240101EUR0,00\r\n"
                       ":61:2403050305C121,00NTRFNONREF\r\n:86:Factuur F7\r\n/IBAN/NL01\r\n"
                       ":61:2403050305C121,00NTRFNONREF\r\n:86:Factuur F7\r\n/IBAN/NL01\r\n"
                       ":62F:C240131EUR0,00\r\n\r\n--B--\r\n");
  ASSERT_EQ(imported.status, 200) << imported.body;
  // Two equal lines: the second is found among the repeats of the first.
  const std::string entry =
      R"({"date":"2024-03-05","amount":"121.00","credit_debit":"Credit","description":"Factuur F7",)"
      R"("counter_account_id":"1300","relation_id":"R1","invoice_ref":"F7"})";
  auto booked = call_json(
      "POST", "/api/v1/bank/book", {bookkeeper_},
      R"({"journal_id":"INK","bank_account_id":"1100","fiscal_year":2024,"entries":[)" + entry + "," + entry + "]}");
  ASSERT_EQ(booked.body, R"({"status":"booked","count":2})");
  for (std::string_view target : {"/api/v1/bank/open-items", "/api/v1/bank/open-items?kind=creditor&relation_id=R1",
                                  "/api/v1/bank/open-items?relation_id=R1&amount=121&min_open=5&per_page=1",
                                  "/api/v1/bank/open-items/summary", "/api/v1/bank/open-items?amount=121",
                                  "/api/v1/bank/open-items?min_open=5", "/api/v1/bank/open-items/summary?amount=121"}) {
    auto answer = call("GET", target, {bookkeeper_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  // A page of open items reads the company's side of the kept items in the list's order through
  // the index of that order (no sort of every item to reach the page). Its count adds up the kept
  // counts of the side's accounts, each found by its key; an amount filter counts the items in
  // its range of open cents per account, one seek of an index that holds them (no item's row, no
  // sort), and so do the summary read those items and the suggestions the kept items of each
  // account by relation.
  static const std::regex kKeptRange(
      "SEARCH o USING COVERING INDEX idx_open_item_totals_(account_open|open_count) \\(company_id=\\? AND "
      "side=\\? AND account_id=\\? AND (relation_key=\\? AND open_cents>\\? AND open_cents<\\?|"
      "open_cents>\\? AND open_cents<\\?|relation_key>\\?)\\)");
  static const std::regex kKeptCount(
      "SEARCH c USING PRIMARY KEY \\(company_id=\\? AND side=\\? AND (relation_key=\\? AND )?account_id=\\?\\)");
  int pages = 0;
  int counts = 0;
  int ranges = 0;
  int odd_checks = 0;
  for (const std::string& sql : seen()) {
    const std::string shown = shown_plan(sql);
    // Whether the side holds an item the kept sums cannot stand for: the partial index of those,
    // not every kept item of the company.
    if (sql.contains("lines_odd > 0")) {
      ++odd_checks;
      EXPECT_TRUE(shown.contains("USING INDEX idx_open_item_totals_odd (company_id=? AND side=?)")) << sql << shown;
      continue;
    }
    if (sql.contains("JOIN open_item_counts c") || sql.contains("JOIN open_item_relation_sums c")) {
      ++counts;
      EXPECT_TRUE(std::regex_search(shown, kKeptCount)) << sql << shown;
      continue;
    }
    if (sql.contains("JOIN open_item_totals o INDEXED BY")) {
      ++ranges;
      EXPECT_TRUE(std::regex_search(shown, kKeptRange)) << sql << shown;
      EXPECT_FALSE(shown.contains("TEMP B-TREE")) << sql << shown;
      continue;
    }
    if (!sql.contains("FROM open_item_totals o INDEXED BY")) continue;
    EXPECT_TRUE(shown.contains("SEARCH o USING INDEX idx_open_item_totals_open (company_id=? AND side=?)") ||
                shown.contains("SEARCH o USING INDEX idx_open_item_totals_all (company_id=? AND side=?)"))
        << sql << shown;
    if (!sql.contains(" LIMIT ")) continue;
    ++pages;
    EXPECT_FALSE(shown.contains("TEMP B-TREE")) << "sorts to page: " << sql << shown;
  }
  EXPECT_GE(pages, 2);   // the plain page and the filtered one
  EXPECT_EQ(counts, 2);  // of every relation and of one
  EXPECT_EQ(ranges, 4);  // counted by relation and by account, read for the summary, and the suggestions' items
  EXPECT_GE(odd_checks, 1);
  ASSERT_EQ(call("DELETE", "/api/v1/bank/match-rules/" + id, {bookkeeper_}).status, 200);
  EXPECT_GE(expect_booking_road_plans(*this, seen()), 2);  // the booking and its lines
}

// The relation and document roads scan no table either, and the document list reads only its
// index: a document's bytes lie in its row before `uploaded_at`, so reading the rows would walk
// every stored file.
TEST_F(QueryPlanTest, NoRelationOrDocumentRoadScansATableAndTheDocumentListReadsNoRow) {
  add_history(3000);
  ASSERT_TRUE(
      pool().execute_batch("INSERT OR REPLACE INTO relations (company_id, id, name) VALUES ('default', 'R0', 'Nul'), "
                           "('default', 'R1', 'Een'), ('default', 'R2', 'Twee')"));
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO documents (id, company_id, transaction_id, filename, mime_type, "
                       "size_bytes, data) VALUES (?1, 'default', ?2, 'f.pdf', 'application/pdf', 5, X'00')",
                       {fmt::format("doc-{}", i), i % 7}));
  }
  clear_seen();
  walk_the_relation_and_document_roads();

  const std::set<std::string> statements = seen();
  expect_indexed_plans(*this, statements);
  int lists = 0;
  for (const auto& sql : statements) {
    if (sql.find("uploaded_at FROM documents") == std::string::npos) continue;
    ++lists;
    std::string shown = shown_plan(sql);
    EXPECT_NE(shown.find("USING COVERING INDEX idx_documents_list"), std::string::npos) << sql << shown;
  }
  EXPECT_EQ(lists, 2);  // the list of the company and that of one booking
}

TEST_F(QueryPlanTest, NoReportScansATableAndEachReachesTheYearsLinesByTheBookingKey) {
  add_history(3000);
  auto run_reports = [&] {
    clear_seen();
    auto comparison = call("GET", "/api/v1/reports/comparison?year1=2023&year2=2024", {bookkeeper_});
    ASSERT_EQ(comparison.status, 200) << comparison.body;
    for (std::string route :
         {"/trial-balance", "/balance-sheet", "/profit-loss", "/debtors", "/creditors", "/annual-accounts", "/stats"}) {
      auto answer = call("GET", "/api/v1/reports" + route + "?fiscal_year=2024&year1=2023", {bookkeeper_});
      ASSERT_EQ(answer.status, 200) << route << ": " << answer.body;
    }
  };
  // The passes over the lines of one or two years start from the years' bookings. The debtors
  // and creditors read the relation totals of the matching accounts instead (a range of the
  // totals' key), never a line.
  std::set<std::string> year_passes;
  std::set<std::string> relation_passes;
  auto sort_seen = [&] {
    year_passes.clear();
    relation_passes.clear();
    for (const std::string& sql : seen())
      (sql.contains("FROM relation_year_totals y") ? relation_passes : year_passes).insert(sql);
  };
  // With the period totals complete the statements read the years' totals by their key and no
  // booking or line of the years.
  run_reports();
  sort_seen();
  EXPECT_EQ(expect_indexed_plans(*this, year_passes, true), 0);
  EXPECT_TRUE(std::ranges::any_of(year_passes, [&](const std::string& sql) {
    return shown_plan(sql).contains("SEARCH period_account_totals USING PRIMARY KEY (company_id=? AND fiscal_year=?)");
  }));
  // Without them, the lines.
  ASSERT_TRUE(pool().execute("DELETE FROM period_account_totals_complete"));
  run_reports();
  sort_seen();
  EXPECT_GE(expect_indexed_plans(*this, year_passes, true), 1);
  EXPECT_EQ(relation_passes.size(), 1u);
  for (const std::string& sql : relation_passes) {
    const std::string shown = shown_plan(sql);
    EXPECT_TRUE(
        shown.contains("SEARCH y USING PRIMARY KEY (company_id=? AND is_posted=? AND account_id>? AND account_id<?)"))
        << sql << shown;
    EXPECT_FALSE(shown.contains("transaction")) << sql << shown;
  }
}

// Under days cut within the year the statements take each period's first and last booking date
// and the cut periods' bookings from the period index, and the whole periods from the totals'
// key: no statement reads the year's bookings or lines.
TEST_F(QueryPlanTest, TheStatementsCutByDaysReachEachPeriodByIndex) {
  add_history(3000);
  ASSERT_TRUE(pool().execute_batch("UPDATE transactions SET date = '2024-07-01' WHERE id = 8"));
  clear_seen();
  for (std::string query :
       {"/trial-balance?fiscal_year=2024&date=2024-06-15", "/balance-sheet?fiscal_year=2024&date=2024-06-30",
        "/profit-loss?fiscal_year=2024&from=2024-03-10&to=2024-05-31"}) {
    auto answer = call("GET", "/api/v1/reports" + query, {bookkeeper_});
    ASSERT_EQ(answer.status, 200) << query << ": " << answer.body;
  }
  std::set<std::string> period_statements;
  for (const std::string& sql : seen()) {
    if (sql.contains("idx_transactions_period_dates") || sql.contains("FROM period_account_totals ")) {
      period_statements.insert(sql);
    }
  }
  EXPECT_GE(period_statements.size(), 3u);
  EXPECT_GE(expect_indexed_plans(*this, period_statements), 1);
  for (const std::string& sql : period_statements) {
    const std::string shown = shown_plan(sql);
    EXPECT_TRUE(shown.contains("USING COVERING INDEX idx_transactions_period_dates (company_id=? AND fiscal_year=? "
                               "AND period_number=? AND is_posted=?") ||
                shown.contains("SEARCH period_account_totals USING PRIMARY KEY (company_id=? AND fiscal_year=?)"))
        << sql << shown;
  }
}

// A page of ledger entries, of the bookings, of the client portal's list and of the audit trail
// reads the page (a deep page of entries from its period on), and its total comes from a kept
// count or counts by the narrowest road: on books never analysed and on the statistics the server
// writes, whose sample makes an account's lines look as few as a year's bookings. The history's
// three accounts each hold a third of its lines.
TEST_F(QueryPlanTest, APageOfAListReadsThePageAndCountsByTheNarrowestRoad) {
  add_history(3000);
  ASSERT_TRUE(
      pool().execute_batch("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                           "INSERT INTO audit_log (company_id, action, entity_type, entity_id) "
                           "SELECT 'default', 'update', 'transaction', i % 300 FROM n;"
                           "UPDATE audit_log SET timestamp = datetime('now', '-' || (id % 30) || ' days');"
                           "UPDATE transactions SET is_private = 1 WHERE company_id = 'default' AND id % 7 = 0;"));
  // Every line carries its booking's date, as the booking writers write it.
  ASSERT_TRUE(pool().execute(
      "UPDATE transaction_lines SET booking_date = (SELECT t.date FROM transactions t WHERE t.company_id = "
      "transaction_lines.company_id AND t.id = transaction_lines.transaction_id)"));
  storage::refresh_statistics(pool());  // as after a bulk write or the daily refresh
  // What a step of each statement must read, by a text only that statement holds, and whether it
  // reads its rows in the page's order (nothing sorted).
  const struct {
    std::string_view statement_text;
    std::string_view step;
    bool in_page_order;
  } kSteps[] = {
      {"ORDER BY tl.booking_date",
       "SEARCH tl USING INDEX idx_tl_account_booking_date (company_id=? AND account_id=? AND booking_date>?)", true},
      {"AS lines FROM period_account_totals",
       "SEARCH period_account_totals USING PRIMARY KEY (company_id=? AND fiscal_year=?)", false},
      {"MIN(date) FROM transactions INDEXED BY idx_transactions_period_dates",
       "SEARCH transactions USING COVERING INDEX idx_transactions_period_dates (company_id=? AND fiscal_year=? AND "
       "period_number=? AND is_posted=?)",
       false},
      {"FROM booking_review_counts WHERE company_id = ?1",
       "SEARCH booking_review_counts USING PRIMARY KEY (company_id=?)", false},
      {"FROM audit_log_counts WHERE company_id = ?1", "SEARCH audit_log_counts USING PRIMARY KEY (company_id=?)",
       false},
      {"COUNT(*) FROM audit_log a WHERE a.company_id = ?1 AND a.entity_type = ?3",
       "SEARCH a USING COVERING INDEX idx_audit_entity_time (company_id=? AND entity_type=?", false},
      // A filtered count of the bookings reads the filter's part of one index, whichever it is.
      {"COUNT(*) FROM transactions t WHERE", "USING COVERING INDEX idx_transactions_", false},
      {"COUNT(*) FROM transactions t WHERE t.company_id = ?1 AND t.fiscal_year = ?5", "(company_id=? AND fiscal_year=?",
       false},
      {"COUNT(*) FROM transactions t WHERE t.company_id = ?1 AND t.journal_id = ?3", "(company_id=? AND journal_id=?",
       false},
      {"a.entity_type = ?3 AND a.entity_id = ?5 ORDER BY",
       "SEARCH a USING COVERING INDEX idx_audit_entity_time (company_id=? AND entity_type=? AND entity_id=?)", true},
      {"WHERE a.company_id = ?1 ORDER BY a.timestamp DESC, a.id DESC LIMIT",
       "SEARCH a USING COVERING INDEX idx_audit_timestamp (company_id=?)", true},
      {"FROM audit_log_day_counts WHERE company_id = ?1",
       "SEARCH audit_log_day_counts USING PRIMARY KEY (company_id=?)", true},
      {"AND a.timestamp < ?8", "SEARCH a USING COVERING INDEX idx_audit_timestamp (company_id=? AND timestamp<?)",
       true},
      {"COUNT(*) FROM audit_log a WHERE a.company_id = ?1 AND a.entity_type = ?3 AND a.entity_id = ?5",
       "SEARCH a USING COVERING INDEX idx_audit_entity_time (company_id=? AND entity_type=? AND entity_id=?)", false},
      {"is_private = 1", "idx_transactions_private (company_id=? AND is_private=?)", false},
      {"FROM booking_day_counts WHERE company_id = ?1", "SEARCH booking_day_counts USING PRIMARY KEY (company_id=?)",
       true},
      {"AND date <= ?4 ORDER BY date DESC, id DESC",
       "SEARCH transactions USING INDEX idx_transactions_date_id (company_id=? AND date<?)", true},
      {"ORDER BY date DESC, id DESC LIMIT ?2 OFFSET ?3",
       "SEARCH transactions USING INDEX idx_transactions_date_id (company_id=?", true},
      {"FROM booking_block_counts WHERE company_id = ?1",
       "SEARCH booking_block_counts USING PRIMARY KEY (company_id=?)", true},
      {"AND t.id <= ?17 ORDER BY t.id DESC", "(company_id=? AND id<?)", true},
      {"AND t.id >= ?17 ORDER BY t.id ASC", "(company_id=? AND id>?)", true},
  };
  clear_seen();
  for (std::string_view target :
       {"/api/v1/ledger/entries?id=1300&fiscal_year=2024", "/api/v1/ledger/entries?id=1300&fiscal_year=2024&page=20",
        "/api/v1/audit", "/api/v1/audit?page=30", "/api/v1/audit?entity_type=transaction&entity_id=7",
        "/api/v1/client/transactions", "/api/v1/client/transactions?filter=business",
        "/api/v1/client/transactions?page=30", "/api/v1/client/transactions?filter=business&page=30",
        "/api/v1/transactions", "/api/v1/transactions?fiscal_year=2024",
        "/api/v1/transactions?fiscal_year=2024&period_number=3", "/api/v1/transactions?journal_id=INK",
        "/api/v1/transactions?journal_id=INK&fiscal_year=2024", "/api/v1/transactions?page=30",
        "/api/v1/transactions?page=30&sort_dir=asc", "/api/v1/audit?entity_type=transaction"}) {
    auto answer = call("GET", target, {admin_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  const std::set<std::string> statements = seen();
  for (bool with_statistics : {false, true}) {
    SCOPED_TRACE(with_statistics ? "with the server's statistics" : "without statistics");
    for (const auto& [statement_text, step, in_page_order] : kSteps) {
      int found = 0;
      for (const std::string& sql : statements) {
        if (!sql.contains(statement_text)) continue;
        ++found;
        const std::string shown = shown_plan(sql, with_statistics);
        EXPECT_TRUE(shown.contains(step)) << sql << shown;
        if (in_page_order) EXPECT_FALSE(shown.contains("TEMP B-TREE")) << "sorts to page: " << sql << shown;
      }
      EXPECT_GT(found, 0) << statement_text;
    }
  }
  EXPECT_GE(expect_indexed_plans(*this, statements), 4);
}

// The XAF export reads each journal's posted bookings of the year, with their lines, in one
// statement through the index made for it; the master data through the company's keys.
TEST_F(QueryPlanTest, TheXafExportReadsEachJournalsYearByIndex) {
  add_history(3000);
  add_history_relations();
  ASSERT_TRUE(
      pool().execute("INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) "
                     "VALUES ('default', 'INK', 'Inkoop', 'Purchase'), ('default', 'MEM', 'Memo', 'Memorial')"));
  clear_seen();
  auto answer = call("GET", "/api/v1/xaf/export?year=2024", {bookkeeper_});
  ASSERT_EQ(answer.status, 200) << answer.body;
  ASSERT_NE(answer.body.find("<jrnID>INK</jrnID>"), std::string::npos);
  const std::set<std::string> statements = seen();
  EXPECT_GE(expect_indexed_plans(*this, statements), 1);
  int journal_reads = 0;
  for (const auto& sql : statements) {
    if (sql.find("visit_rows(t.id") == std::string::npos) continue;
    ++journal_reads;
    std::string shown = shown_plan(sql);
    EXPECT_NE(shown.find("INDEX idx_transactions_journal_posted"), std::string::npos) << sql << shown;
  }
  EXPECT_EQ(journal_reads, 1);  // one statement, run once per journal
}

// The integrity check reads every line of the company once, through an index that holds the
// amounts, and counts the ids without a row through the company's part of the account, relation
// and journal indexes, looking each id up by its key.
TEST_F(QueryPlanTest, TheIntegrityCheckReadsTheCompanysRowsByIndex) {
  add_history(3000);
  clear_seen();
  auto answer = call("POST", "/api/v1/integrity/check-now", {admin_});
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_GE(expect_indexed_plans(*this, seen()), 4);
}

// The audit-file import finds the company's opening bookings of the year through the period index
// and the opening journals, and writes everything through the tables' keys; its earlier imports,
// and whether their bookings are still in the books, through the register's keys and the
// bookings' key.
TEST_F(QueryPlanTest, TheAuditFileImportReadsItsYearByIndex) {
  add_history(3000);
  add_history_relations();
  ASSERT_TRUE(
      pool().execute("INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) "
                     "VALUES ('default', 'BEG', 'Beginbalans', 'Opening'), ('default', 'INK', 'Verkoop', 'Sales')"));
  auto exported = call("GET", "/api/v1/xaf/export?year=2024", {bookkeeper_});
  ASSERT_EQ(exported.status, 200) << exported.body;
  clear_seen();
  auto form = [](std::string_view file) {
    return "--B\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\n" + std::string(file) + "\r\n--B--\r\n";
  };
  auto import = [&](std::string_view file) {
    return call("POST", "/api/v1/xaf/import?company_id=default&opening_balance_mode=overwrite",
                {admin_, {"content-type", "multipart/form-data; boundary=B"}}, form(file));
  };
  auto answer = import(exported.body);
  ASSERT_EQ(answer.status, 200) << answer.body;
  // The same bookings in other bytes: refused after the earlier import's booking numbers are read.
  EXPECT_EQ(import(exported.body + "\n").status, 409);
  EXPECT_EQ(call("POST", "/api/v1/xaf/peek", {admin_, {"content-type", "multipart/form-data; boundary=B"}},
                 form(exported.body))
                .status,
            200);
  const std::set<std::string> statements = seen();
  EXPECT_GE(expect_booking_road_plans(*this, statements), 1);
  EXPECT_EQ(std::ranges::count_if(
                statements, [](const std::string& sql) { return sql.contains("FROM audit_file_import_bookings"); }),
            1);
}

// The imports write through their tables' keys. The quick search is the one read whose cost grows
// with the books: its patterns start with a wildcard, so no index can serve them, and each statement
// reads all the company's rows of its table (until 10 match). It reads them through the company's
// part of an index, never another company's rows, and the lines reach their booking by its key.
TEST_F(QueryPlanTest, ImportsWriteByKeyAndTheSearchReadsOnlyTheCompanysRows) {
  add_history(3000);
  clear_seen();
  const std::pair<std::string_view, std::string_view> imports[] = {
      {"relations", "id;naam\nR1;Een\nR7;Zeven\n"},
      {"vat-codes", "code;omschrijving;percentage\nH21;Hoog;21\n"},
      {"exchange-rates", "datum;van;naar;koers\n2024-03-01;USD;EUR;0.92\n"},
      {"currencies", "code;naam\nXTS;Test\n"},
  };
  for (const auto& [kind, csv] : imports) {
    auto answer = call("POST", fmt::format("/api/v1/imports/csv/{}", kind),
                       {admin_, {"content-type", "multipart/form-data; boundary=B"}},
                       fmt::format("--B\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\n{}\r\n--B--\r\n", csv));
    ASSERT_EQ(answer.status, 200) << kind << ": " << answer.body;
  }
  for (std::string_view q : {"Historie", "nergens", ""}) {
    auto answer = call("GET", fmt::format("/api/v1/search?q={}", q), {bookkeeper_});
    ASSERT_EQ(answer.status, 200) << answer.body;
  }

  const std::set<std::string> statements = seen();
  expect_indexed_plans(*this, statements);
  std::set<std::string> imports_statements;
  std::ranges::copy_if(statements, std::inserter(imports_statements, imports_statements.end()),
                       [](const std::string& sql) { return !sql.contains("LIKE ?2"); });
  expect_booking_road_plans(*this, imports_statements);
  int searches = 0;
  for (const auto& sql : statements) {
    if (sql.find("LIKE ?2") == std::string::npos) continue;
    ++searches;
    std::string shown = shown_plan(sql);
    static const std::regex kByCompany(
        "SEARCH (relations|ledger_accounts|transactions|tl) USING [A-Z ]*INDEX \\w+ \\(company_id=\\?\\)");
    EXPECT_TRUE(std::regex_search(shown, kByCompany)) << sql << shown;
  }
  EXPECT_EQ(searches, 4);
}

// The trend and cash reports: the year passes read the period totals by their key, or, where a
// line's amount is one the totals do not add, start from the year's bookings; the cash and
// open-invoice passes from the lines of their own accounts; the forecast's open invoices reach
// only the lines of the 13 and 16 accounts, never all of the books.
TEST_F(QueryPlanTest, NoTrendOrCashReportScansATableAndTheOpenInvoicesReadOnlyTheirAccounts) {
  add_history(3000);
  ASSERT_TRUE(pool().execute_batch(
      "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES ('default', 'BNK', 'Bank', "
      "'Bank');"
      "INSERT INTO booking_templates (id, company_id, name, journal_id, lines, is_recurring, next_run_date) "
      "VALUES ('t', 'default', 'T', 'MEMO', '[]', 1, '2024-01-01');"));
  auto run_reports = [&](std::initializer_list<std::string> routes) {
    clear_seen();
    for (std::string route : routes) {
      if (!route.contains('?')) route += "?fiscal_year=2024";
      auto answer = call("GET", "/api/v1/reports" + route, {bookkeeper_});
      EXPECT_EQ(answer.status, 200) << route << ": " << answer.body;
    }
    return seen();
  };
  const std::set<std::string> statements = run_reports(
      {"/monthly-trend", "/liquidity-trend", "/aging", "/missing-bookings?fiscal_year=2023", "/liquidity-forecast"});
  // The starting balance, open invoices, aging and the journal counts.
  EXPECT_GE(expect_indexed_plans(*this, statements), 4);
  int invoice_passes = 0;
  for (const auto& sql : statements) {
    if (!sql.contains("tl.invoice_ref")) continue;
    ++invoice_passes;
    std::string shown = shown_plan(sql);
    EXPECT_TRUE(shown.contains("SEARCH tl USING INDEX") && shown.contains("account_id>? AND account_id<?"))
        << sql << shown;
  }
  EXPECT_EQ(invoice_passes, 1);
  // The trend (one statement for both sides), the cash movements and the opening read the
  // totals of their year's range of the totals' key.
  int total_passes = 0;
  for (const auto& sql : statements) {
    if (!sql.contains("FROM period_account_totals ")) continue;
    ++total_passes;
    std::string shown = shown_plan(sql);
    EXPECT_TRUE(shown.contains("SEARCH period_account_totals USING PRIMARY KEY (company_id=? AND fiscal_year"))
        << sql << shown;
  }
  EXPECT_EQ(total_passes, 3);

  // A line amount that the totals do not add sends the trends to the lines. Their passes over
  // the year read no table row: the bookings and their lines come from the covering indexes that
  // hold the period, journal, posted mark, account, side and amounts.
  ASSERT_TRUE(pool().execute_batch(
      "UPDATE transaction_lines SET amount = '100.005' WHERE company_id = 'default' AND transaction_id = 1 "
      "AND line_nr = 2;"
      "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
      "amount, debit_credit) VALUES ('default', 1, 4, '1000', '2024-02-02', 'kas', '0.005', 'Debit');"));
  const std::set<std::string> line_statements = run_reports({"/monthly-trend", "/liquidity-trend"});
  EXPECT_GE(expect_indexed_plans(*this, line_statements), 2);
  int trend_passes = 0;
  for (const auto& sql : line_statements) {
    if (!sql.starts_with("SELECT visit_rows(") || !sql.contains("BETWEEN 1 AND 12") ||
        sql.contains("period_account_totals")) {
      continue;
    }
    ++trend_passes;
    std::string shown = shown_plan(sql);
    EXPECT_TRUE(shown.contains("SEARCH t USING COVERING INDEX idx_transactions_year_posted") &&
                shown.contains("SEARCH tl USING COVERING INDEX idx_tl_booking_amounts"))
        << sql << shown;
  }
  EXPECT_EQ(trend_passes, 2);  // the monthly and the liquidity trend
}

// The company administration's reading roads (the list, the dashboard, a workflow change) reach
// the books by index: the review counts read only the (company_id, review_status) index and the
// month's minutes a range of the (company_id, entry_date) index. Only the companies table itself
// is read whole, as a list of every company must.
// The annual report's roads reach a company's sections, placements and texts through their keys
// and indexes, with another company's layout beside them.
TEST_F(QueryPlanTest, NoAnnualReportRoadScansATable) {
  for (std::string_view company : {"acme", "default"}) {
    auto applied = call(
        "POST", fmt::format("/api/v1/annual-report/apply-template?legal_form=bv&company_id={}", company), {admin_});
    ASSERT_EQ(applied.status, 200) << applied.body;
  }
  auto first = pool().fetch_int("SELECT MIN(id) FROM annual_report_sections WHERE company_id = 'default'");
  ASSERT_TRUE(first);
  const std::int64_t a = *first;
  clear_seen();
  ASSERT_EQ(call("POST", "/api/v1/annual-report/apply-template?legal_form=vof&company_id=beta", {admin_}).status, 200);
  const std::tuple<std::string_view, std::string_view, std::string> writes[] = {
      {"POST", "/sections", R"({"parent":"pl_tax","label":"Vpb"})"},
      {"PUT", "/sections/update", fmt::format(R"({{"id":{},"label":"Activa"}})", a)},
      {"POST", "/sections/reorder", fmt::format(R"({{"items":[{{"id":{},"sort_order":5}}]}})", a)},
      {"POST", "/sections/accounts", fmt::format(R"({{"section_id":{},"account_id":"0100"}})", a)},
      {"POST", "/sections/accounts", fmt::format(R"({{"section_id":{},"account_id":"0100"}})", a + 1)},
      {"POST", "/sections/accounts/bulk",
       fmt::format(R"({{"mappings":[{{"section_id":{},"account_id":"0200"}}]}})", a)},
      {"POST", "/texts", R"({"key":"employees_note","value":"Geen"})"},
  };
  for (const auto& [method, path, body] : writes) {
    auto answer = call_json(method, fmt::format("/api/v1/annual-report{}", path), {admin_}, body);
    ASSERT_EQ(answer.status, 200) << path << ": " << answer.body;
  }
  for (std::string target : {std::string("/sections"), std::string("/sections?parent=pl_expenses"),
                             fmt::format("/sections/accounts?section_id={}", a), std::string("/texts")}) {
    auto answer = call("GET", "/api/v1/annual-report" + target, {admin_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  for (std::string target : {fmt::format("/sections/accounts/delete?section_id={}&account_id=0200", a),
                             fmt::format("/sections/delete?id={}", a + 1)}) {
    auto answer = call("DELETE", "/api/v1/annual-report" + target, {admin_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  expect_indexed_plans(*this, seen());
}

// The annual report's data set reads the two years' figures from the period totals by their key
// (the lines, through the bookings of the years, only where the totals cannot stand for them), and
// the layout, texts, registers and rules through their keys.
TEST_F(QueryPlanTest, TheAnnualReportDataSetScansNoTable) {
  add_history(3000);
  auto applied = call("POST", "/api/v1/annual-report/apply-template?legal_form=bv", {admin_});
  ASSERT_EQ(applied.status, 200) << applied.body;
  auto first = pool().fetch_int("SELECT MIN(id) FROM annual_report_sections WHERE company_id = 'default'");
  ASSERT_TRUE(first);
  ASSERT_TRUE(
      pool().execute("INSERT OR REPLACE INTO ledger_accounts (company_id, id, description, account_type) "
                     "VALUES ('default', '0600', 'Kapitaal', 'Balance')"));
  ASSERT_EQ(call_json("POST", "/api/v1/annual-report/sections/accounts", {admin_},
                      fmt::format(R"({{"section_id":{},"account_id":"0600"}})", *first))
                .status,
            200);
  ASSERT_EQ(call_json("POST", "/api/v1/annual-report/fixed-assets", {admin_},
                      R"({"description":"Bus","purchase_date":"2023-04-15","purchase_price":"12000.00"})")
                .status,
            200);
  ASSERT_EQ(call_json("POST", "/api/v1/annual-report/stakeholders", {admin_},
                      R"({"name":"Vennoot","capital_account_id":"0600"})")
                .status,
            200);
  clear_seen();
  auto answer = call("GET",
                     "/api/v1/annual-report/generate?fiscal_year=2024&post_result_destination=true"
                     "&exclude_result_accounts=true",
                     {admin_});
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_GE(expect_indexed_plans(*this, seen()), 1);
  EXPECT_TRUE(std::ranges::any_of(seen(), [&](const std::string& sql) {
    return shown_plan(sql).contains("SEARCH period_account_totals USING PRIMARY KEY (company_id=? AND fiscal_year=?)");
  }));
}

// The configuration export reads each kind through the company's indexes, the global rules through
// the scope index; the import finds sections, stakeholders, placements and rules by their keys.
TEST_F(QueryPlanTest, NoAnnualReportConfigurationRoadScansATable) {
  for (std::string_view company : {"acme", "default"}) {
    auto applied = call(
        "POST", fmt::format("/api/v1/annual-report/apply-template?legal_form=vof&company_id={}", company), {admin_});
    ASSERT_EQ(applied.status, 200) << applied.body;
  }
  ASSERT_TRUE(
      pool().execute_batch("INSERT INTO stakeholders (id, company_id, name) VALUES ('sh1', 'default', 'Vennoot A');"
                           "INSERT INTO partner_profit_shares (company_id, stakeholder_id, fiscal_year, share_pct) "
                           "VALUES ('default', 'sh1', 2024, '50');"
                           "INSERT INTO fixed_assets (id, company_id, description, purchase_date, purchase_price) "
                           "VALUES ('a1', 'default', 'Bus', '2022-01-01', '30000');"
                           "INSERT INTO account_suggestion_rules (scope, company_id, prefix, section_label) "
                           "VALUES ('company', 'default', '81', 'Netto-omzet');"
                           "INSERT INTO account_exclusion_rules (scope, company_id, match_type, pattern) "
                           "VALUES ('company', 'default', 'prefix', '998');"));
  auto first = pool().fetch_int("SELECT MIN(id) FROM annual_report_sections WHERE company_id = 'default'");
  ASSERT_TRUE(first);
  ASSERT_EQ(call_json("POST", "/api/v1/annual-report/sections/accounts", {admin_},
                      fmt::format(R"({{"section_id":{},"account_id":"0100"}})", *first))
                .status,
            200);
  clear_seen();
  auto exported = call("GET", "/api/v1/annual-report/config/export?include_global_rules=true", {admin_});
  ASSERT_EQ(exported.status, 200) << exported.body;
  ASSERT_EQ(call("GET", "/api/v1/annual-report/config/export", {admin_}).status, 200);
  for (std::string_view mode : {"merge", "replace"}) {
    auto imported = call_json("POST", "/api/v1/annual-report/config/import", {admin_},
                              fmt::format(R"({{"company_id":"acme","mode":"{}","data":{}}})", mode, exported.body));
    ASSERT_EQ(imported.status, 200) << imported.body;
  }
  expect_indexed_plans(*this, seen());
}

// The fixed-asset roads reach a company's register through its indexes, and the depreciation
// booking finds an earlier one of the year through the bookings' keys.
TEST_F(QueryPlanTest, NoFixedAssetRoadScansATable) {
  add_history(3000);
  clear_seen();
  auto created = call_json("POST", "/api/v1/annual-report/fixed-assets", {admin_},
                           R"({"description":"Bus","category":"Vervoer","purchase_date":"2023-04-15",)"
                           R"("purchase_price":"12000.00"})");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = body_json(created).find("id")->as_string();
  auto updated = call_json("PUT", "/api/v1/annual-report/fixed-assets/update", {admin_},
                           fmt::format(R"({{"id":"{}","notes":"n"}})", id));
  ASSERT_EQ(updated.status, 200) << updated.body;
  for (std::string_view target : {"", "?category=Vervoer", "?year=2024", "?category=Vervoer&year=2024"}) {
    auto answer = call("GET", fmt::format("/api/v1/annual-report/fixed-assets{}", target), {admin_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  for (std::string_view target :
       {"/calculate-depreciation?year=2024", "/post-depreciation?year=2024", "/post-depreciation?year=2024"}) {
    auto answer = call("POST", fmt::format("/api/v1/annual-report/fixed-assets{}", target), {admin_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  auto deleted = call("DELETE", fmt::format("/api/v1/annual-report/fixed-assets/delete?id={}", id), {admin_});
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_GE(expect_indexed_plans(*this, seen()), 2);
}

// The saved report routes reach a company's definitions through the table's key and its index,
// with other companies' reports beside them.
TEST_F(QueryPlanTest, NoCustomReportRoadScansATable) {
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(pool().execute("INSERT INTO saved_reports (id, company_id, name) VALUES (?1, ?2, ?1)",
                               {fmt::format("rep_{}", i), i % 2 == 0 ? "acme" : "beta"}));
  }
  clear_seen();
  auto created = call_json("POST", "/api/v1/custom-reports/create", {admin_},
                           R"({"name":"Omzet","config":{"rows":["account"],"columns":["total"]}})");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = body_json(created).find("id")->as_string();
  auto updated = call_json("POST", "/api/v1/custom-reports/update", {admin_},
                           fmt::format(R"({{"id":"{}","description":null}})", id));
  ASSERT_EQ(updated.status, 200) << updated.body;
  for (std::string target : {std::string("/api/v1/custom-reports/list"), "/api/v1/custom-reports/get?id=" + id}) {
    auto answer = call("GET", target, {admin_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  auto deleted = call_json("POST", "/api/v1/custom-reports/delete", {admin_}, fmt::format(R"({{"id":"{}"}})", id));
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  const auto statements = seen();
  expect_indexed_plans(*this, statements);
  // The list, the read, the owner look-up, the insert, the update and the delete.
  EXPECT_EQ(std::count_if(statements.begin(), statements.end(),
                          [](const std::string& sql) { return sql.find("saved_reports") != std::string::npos; }),
            6);
}

// A computed custom report reads the period's posted lines in one statement, whatever its rows,
// filters and columns, reaching them through the bookings' key; the saved definitions by their
// key and the pinned index.
TEST_F(QueryPlanTest, TheCustomReportEngineReachesThePeriodsLinesByTheBookingKey) {
  add_history(3000);
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO saved_reports (id, company_id, name, config_json, pinned_dashboard) VALUES "
      R"(('rep_a', 'default', 'A', '{"rows":["journal"],"columns":["period","quarter"]}', 1),)"
      R"(('rep_b', 'default', 'B', '{"rows":["account"],"columns":["comparison",2024,2023,true]}', 1);)"));
  clear_seen();
  for (
      std::string config :
      {R"({"rows":["account"],"columns":["period","month"],"filter":{"date_range":{"from":"2024-01-01","to":"2024-12-31"}}})",
       R"({"rows":["account_group",2],"columns":["total"],"filter":{"account_ids":["8000"],"journal_ids":["INK"]}})",
       R"({"rows":{"type":"dimension","dimension_id":"d1"},"columns":["period_comparison","month",2024,2023,true],)"
       R"("filter":{"relation_ids":["R1"],"account_range":["1000","1999"],)"
       R"("dimension_filters":[{"dimension_id":"d2","value_ids":["v1","v2"]}]}})"}) {
    auto answer = call_json("POST", "/api/v1/custom-reports/preview", {bookkeeper_}, R"({"config":)" + config + "}");
    ASSERT_EQ(answer.status, 200) << config << ": " << answer.body;
  }
  auto ran = call_json("POST", "/api/v1/custom-reports/run", {bookkeeper_}, R"({"id":"rep_a","date_to":"2024-06-30"})");
  ASSERT_EQ(ran.status, 200) << ran.body;
  for (std::string target :
       {"/api/v1/custom-reports/dashboard", "/api/v1/custom-reports/dashboard-data?ids=rep_a,rep_b"}) {
    auto answer = call("GET", target, {bookkeeper_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  EXPECT_GE(expect_indexed_plans(*this, seen()), 5);
}

TEST_F(QueryPlanTest, TheCompanyRoadsReadTheBooksByIndex) {
  add_history(3000);
  ASSERT_TRUE(
      pool().execute_batch("INSERT INTO time_entries (company_id, action, minutes, entry_date) VALUES "
                           "('default', 'boeken', 30, '2024-03-01'), ('default', 'boeken', 15, '2024-04-01');"));
  clear_seen();
  for (auto session : {admin_, bookkeeper_}) {
    for (std::string_view target : {"/api/v1/companies", "/api/v1/companies/dashboard"}) {
      auto answer = call("GET", target, {session});
      ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
    }
  }
  auto changed = call_json("PUT", "/api/v1/companies/default/workflow", {admin_}, R"({"status":"intake"})");
  ASSERT_EQ(changed.status, 200) << changed.body;

  static const std::regex kScan("^SCAN (?!\\d+ CONSTANT ROW|CONSTANT ROW)(\\w+)");
  int counts = 0;
  int minutes = 0;
  for (const auto& sql : seen()) {
    std::string shown = shown_plan(sql);
    for (const auto& step : plan_of(sql)) {
      std::smatch table;
      if (!std::regex_search(step, table, kScan)) continue;
      EXPECT_EQ(table[1], "companies") << "scans a table: " << sql << shown;
    }
    if (sql.contains("FROM booking_review_counts WHERE")) {
      ++counts;
      EXPECT_TRUE(shown.contains("SEARCH booking_review_counts USING PRIMARY KEY (company_id=?)")) << sql << shown;
    }
    if (sql.contains("FROM time_entries")) {
      ++minutes;
      EXPECT_TRUE(shown.contains("entry_date>? AND entry_date<?")) << sql << shown;
    }
  }
  EXPECT_EQ(counts, 1);
  EXPECT_EQ(minutes, 1);
}

// The deletes of master data look up what still names the row by index: a company's rows by the
// company key, the bookings in a currency by the currency index, a company's scenarios by their
// parent. Only the companies are walked (for the one whose base currency is the code; they are
// few), and a template's own lines.
TEST_F(QueryPlanTest, TheDeleteRoadsFindWhatNamesTheRowByIndex) {
  add_history(3000);
  ASSERT_TRUE(pool().execute_batch(
      "INSERT OR REPLACE INTO ledger_accounts (company_id, id, description, account_type) VALUES "
      "('default', '4000', 'Huur', 'ProfitLoss'), ('default', '4100', 'Licht', 'ProfitLoss');"
      "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES ('default', 'VK', 'Verkoop', "
      "'Sales');"
      "INSERT INTO booking_templates (id, company_id, name, journal_id, lines) VALUES ('t1', 'default', 'Huur', 'INK', "
      "'[{\"account_id\":\"4000\",\"description\":\"\",\"amount\":\"1\",\"debit_credit\":\"Debit\"}]');"
      "INSERT INTO budgets (company_id, fiscal_year, account_id, month, amount) VALUES ('default', 2024, '4100', 1, "
      "'5');"
      "INSERT INTO integrations (id, company_id, provider, name, credentials_encrypted, created_at, updated_at) "
      "VALUES ('i1', 'default', 'mollie', 'M', x'00', 'x', 'x');"
      "INSERT INTO integration_runs (id, integration_id, company_id, started_at, status) VALUES "
      "('r1', 'i1', 'default', 'x', 'ok');"
      "UPDATE transactions SET currency = 'USD' WHERE company_id = 'default' AND id % 50 = 0;"));
  clear_seen();
  const std::tuple<std::string_view, std::string_view, int> deletes[] = {
      {"DELETE", "/api/v1/ledger/delete?id=4000", 409},
      {"DELETE", "/api/v1/ledger/delete?id=4100", 409},
      {"DELETE", "/api/v1/ledger/delete?id=1300", 400},
      {"DELETE", "/api/v1/journals/delete?id=VK", 200},
      {"DELETE", "/api/v1/vat/codes/delete?id=H21", 200},
      {"DELETE", "/api/v1/currency/currencies/delete?code=USD", 409},
      {"DELETE", "/api/v1/currency/currencies/delete?code=CHF", 200},
      {"POST", "/api/v1/integrations/delete?id=i1", 200},
  };
  for (const auto& [method, target, status] : deletes) {
    auto answer = call(method, target, {admin_});
    ASSERT_EQ(answer.status, status) << target << ": " << answer.body;
  }

  static const std::regex kScan("^SCAN (?!\\d+ CONSTANT ROW|CONSTANT ROW)(\\w+)( VIRTUAL TABLE)?");
  int lookups = 0;
  for (const auto& sql : seen()) {
    std::string shown = shown_plan(sql);
    const auto companies = names_of(sql, "companies");
    for (const auto& step : plan_of(sql)) {
      std::smatch scan;
      if (!std::regex_search(step, scan, kScan)) continue;
      EXPECT_TRUE(companies.contains(scan[1]) || scan[2].matched) << "scans a table: " << sql << shown;
    }
    if (sql.contains("WHERE currency = ?1")) {
      ++lookups;
      EXPECT_TRUE(shown.contains("USING COVERING INDEX idx_transactions_currency (currency=?)")) << sql << shown;
    }
    if (sql.contains("FROM budgets WHERE company_id = ?1 AND account_id = ?2")) {
      ++lookups;
      EXPECT_TRUE(shown.contains("idx_budgets_account (company_id=? AND account_id=?)")) << sql << shown;
    }
  }
  EXPECT_EQ(lookups, 2);
  // The purge finds the company's scenarios by their parent.
  EXPECT_TRUE(shown_plan("SELECT id FROM companies WHERE parent_company_id = ?1 AND is_scenario = 1 ORDER BY id")
                  .contains("USING INDEX idx_companies_parent (parent_company_id=?)"));
}

}  // namespace
}  // namespace mendavor::api::testing

namespace mendavor::api::testing {
namespace {

// The approvals' own statements on a request path: the rule list and merge, the approver lookup
// and the cancelling of an unmade change reach their rows by index, never by a scan.
TEST_F(QueryPlanTest, ApprovalStatementsUseTheirIndexes) {
  const std::string statements[] = {
      "SELECT id, name, trigger_json, approver_group_id, mode, enabled, sort_order, created_at, updated_at "
      "FROM approval_rules WHERE company_id = ?1 ORDER BY sort_order ASC, name ASC",
      "SELECT id, company_id, name, trigger_json, approver_group_id, mode, enabled, sort_order FROM approval_rules "
      "WHERE company_id = ?1 AND id = ?2",
      "SELECT DISTINCT u.email FROM user_groups ug JOIN users u ON u.id = ug.user_id "
      "WHERE ug.company_id = ?1 AND ug.group_id = ?2 AND u.active = 1 AND u.email IS NOT NULL AND u.email <> ''",
      "UPDATE pending_changes SET status = 'cancelled' WHERE company_id = ?1 AND id = ?2 AND status = 'applied'",
      "UPDATE approval_requests SET status = 'cancelled' WHERE company_id = ?1 AND pending_change_id = ?2 "
      "AND status = 'pending'",
      // Carrying out an approved held change: the kept name of a relation update, and the journal
      // delete's check for bookings.
      "SELECT name FROM relations WHERE company_id = ?1 AND id = ?2",
      "SELECT COUNT(*) FROM transactions WHERE company_id = ?1 AND journal_id = ?2",
      // What a rule, group or user deletion looks at so as to strand no pending request, and the
      // posted test of a reversal.
      "SELECT id FROM approval_rules WHERE company_id = ?1 AND approver_group_id = ?2 ORDER BY id",
      "SELECT id FROM approval_requests WHERE company_id = ?1 AND status = 'pending' "
      "AND required_group_id = ?2 ORDER BY created_at, id",
      "SELECT ar.id FROM user_groups mine "
      "JOIN approval_requests ar ON ar.company_id = mine.company_id AND ar.status = 'pending' "
      "AND ar.required_group_id = mine.group_id "
      "LEFT JOIN pending_changes pc ON pc.company_id = ar.company_id AND pc.id = ar.pending_change_id "
      "WHERE mine.user_id = ?1 AND NOT EXISTS (SELECT 1 FROM user_groups other JOIN users u ON u.id = other.user_id "
      "WHERE other.company_id = ar.company_id AND other.group_id = ar.required_group_id AND other.user_id <> ?1 "
      "AND other.user_id IS NOT ar.requested_by AND other.user_id IS NOT pc.requested_by) "
      "ORDER BY ar.created_at, ar.id",
      "SELECT id FROM approval_requests WHERE company_id = ?1 AND rule_id = ?2 "
      "AND status = 'pending' AND mode = 'hard' ORDER BY created_at, id",
      "UPDATE approval_requests SET status = 'cancelled', decided_at = datetime('now'), "
      "decision_reason = 'auto: regel verwijderd' WHERE company_id = ?1 AND rule_id = ?2 AND status = 'pending'",
      "DELETE FROM user_groups WHERE company_id = ?1 AND group_id = ?2",
      "SELECT is_posted FROM transactions WHERE company_id = ?1 AND id = ?2",
  };
  for (const std::string& sql : statements) {
    for (const std::string& step : plan_of(sql)) {
      EXPECT_FALSE(step.starts_with("SCAN")) << sql << shown_plan(sql);
    }
  }
}

// The integration roads: a scheduled round (the selection, the sync run's reads and writes) and
// the auto-confirm of drafts into bookings reach their rows through indexes.
TEST_F(QueryPlanTest, NoIntegrationRoadScansATable) {
  add_history(3000);
  secrets::MasterKey key{};
  std::string plain = R"({"token":"t"})";
  auto blob =
      secrets::encrypt_secret(key, std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
  ASSERT_TRUE(blob);
  const std::string draft =
      R"({"date":"2024-03-15","description":"d","issues":[],"lines":[{"account_id":"1300","debit":"5","credit":"0",)"
      R"("description":"x"},{"account_id":"8000","debit":"0","credit":"5","description":"y"}]})";
  ASSERT_TRUE(pool().execute(
      "INSERT INTO integrations (id, company_id, provider, name, credentials_encrypted, config_json, sync_journal_id, "
      "created_at, updated_at) VALUES ('i1', 'default', 'mollie', 'M', ?1, '{\"auto_confirm_mode\":\"always\"}', "
      "'INK', 'x', 'x')",
      {storage::Blob{*blob}}));
  for (int n = 0; n < 50; ++n) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO integration_events (id, integration_id, company_id, provider, external_id, event_type, "
        "payload_json, processed_at, match_confidence, suggested_lines_json, match_status) VALUES "
        "(?1, 'i1', 'default', 'mollie', ?1, 'payment', '{}', 'x', 'high', ?2, ?3)",
        {fmt::format("e{}", n), draft, n < 2 ? "pending_review" : "confirmed"}));
  }
  auto registry = std::make_shared<integrations::Registry>(integrations::build_provider_registry());
  const integrations::IntegrationsContext context{state_.pool, key, registry};
  clear_seen();
  EXPECT_EQ(integrations::run_due_integration_syncs(context), 0u);  // the provider fails: a recorded run
  EXPECT_EQ(integrations::auto_confirm_drafts(context, "i1", "default"), 2u);
  EXPECT_GE(seen().size(), 10u);
  expect_indexed_plans(*this, seen());
}

// The PSD2 roads: the consent start, the callback's state lookup and activation, and the sync's
// consent read and staging inserts reach their rows through indexes.
TEST_F(QueryPlanTest, NoPsd2RoadScansATable) {
  add_history(3000);
  ::setenv("MENDAVOR_ALLOW_MOCK_BASE_URL", "1", 1);
  mendavor::testing::StubHttpServer stub([](const mendavor::testing::StubRequest& request) {
    if (request.target == "/api/v1/oauth/token")
      return mendavor::testing::StubReply{.body = R"({"access_token":"at"})"};
    return mendavor::testing::StubReply{
        .body = R"({"transactions":[{"id":"x","amount":{"value":{"unscaledValue":"5"}}}]})"};
  });
  secrets::MasterKey key{};
  const std::string plain = R"({"client_id":"c","client_secret":"s"})";
  auto blob =
      secrets::encrypt_secret(key, std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
  ASSERT_TRUE(blob);
  ASSERT_TRUE(pool().execute(
      "INSERT INTO integrations (id, company_id, provider, name, credentials_encrypted, config_json, created_at, "
      "updated_at) VALUES ('p1', 'default', 'tink', 'T', ?1, ?2, 'x', 'x')",
      {storage::Blob{*blob},
       fmt::format(R"({{"redirect_uri":"https://x.test/cb","mock_base_url":"{}"}})", stub.url())}));
  state_.integrations = std::make_shared<const integrations::IntegrationsContext>(integrations::IntegrationsContext{
      state_.pool, key, std::make_shared<integrations::Registry>(integrations::build_provider_registry())});
  build_router();
  clear_seen();
  auto started = call_json("POST", "/api/v1/integrations/psd2/start-consent", {admin_}, R"({"id":"p1","bank_id":"b"})");
  ASSERT_EQ(started.status, 200) << started.body;
  std::smatch state;
  const std::string url = body_json(started).find("authorize_url")->as_string();
  ASSERT_TRUE(std::regex_search(url, state, std::regex("state=([0-9a-f]{64})")));
  auto back = call("GET", fmt::format("/api/v1/integrations/psd2/callback?state={}&code=c", state[1].str()));
  ASSERT_EQ(back.headers.get("location"), "/integraties.html?psd2=integrations.psd2.consent_active");
  auto synced = call_json("POST", "/api/v1/integrations/sync?id=p1", {admin_}, "");
  ASSERT_EQ(synced.status, 200) << synced.body;
  ::unsetenv("MENDAVOR_ALLOW_MOCK_BASE_URL");
  // None of them reads the books; each must still reach its rows through an index.
  EXPECT_GE(seen().size(), 8u);
  expect_indexed_plans(*this, seen());
}

// The Mollie roads: a sync whose paid payments take every step of the invoice matcher (metadata
// booking and relation, the invoice number, the amount within the date window) and whose
// settlements look for their bank lines, then the payout matching route.
TEST_F(QueryPlanTest, NoMollieRoadScansATable) {
  add_history(3000);
  ASSERT_TRUE(pool().execute_batch(
      "INSERT OR REPLACE INTO relations (company_id, id, name) VALUES ('default', 'R1', 'Een');"
      "INSERT INTO bank_staging_lines (company_id, statement_date, amount, debit_credit, description, dedup_hash) "
      "VALUES ('default', '2024-05-03', '250.00', 'Credit', 'MOLLIE S1 R1', 'h1');"));
  ::setenv("MENDAVOR_ALLOW_MOCK_BASE_URL", "1", 1);
  mendavor::testing::StubHttpServer stub([](const mendavor::testing::StubRequest& request) {
    if (request.target.starts_with("/settlements")) {
      return mendavor::testing::StubReply{
          .body = R"({"_embedded":{"settlements":[{"id":"S1","reference":"R1","status":"paidout",)"
                  R"("amount":{"value":"250.00"}},{"id":"S2","reference":"R2","status":"paidout",)"
                  R"("amount":{"value":"9.00"}}]}})"};
    }
    return mendavor::testing::StubReply{
        .body = R"({"_embedded":{"payments":[)"
                R"({"id":"tr_a","status":"paid","metadata":{"invoice_id":"5"},"amount":{"value":"1.00"}},)"
                R"({"id":"tr_b","status":"paid","metadata":{"invoice_id":"999999","relation_id":"R1"}},)"
                R"({"id":"tr_c","status":"paid","description":"Factuur F700"},)"
                R"({"id":"tr_d","status":"paid","description":"x","amount":{"value":"121.00"},)"
                R"("paidAt":"2024-03-05T10:00:00+00:00"}]}})"};
  });
  secrets::MasterKey key{};
  const std::string plain = R"({"api_key":"test_abcdefghijklmnopqrstuvwxyz012"})";
  auto blob =
      secrets::encrypt_secret(key, std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
  ASSERT_TRUE(blob);
  ASSERT_TRUE(pool().execute(
      "INSERT INTO integrations (id, company_id, provider, name, sandbox, credentials_encrypted, config_json, "
      "created_at, updated_at) VALUES ('m1', 'default', 'mollie', 'M', 1, ?1, ?2, 'x', 'x')",
      {storage::Blob{*blob}, fmt::format(R"({{"mock_base_url":"{}","bank_mollie_account_id":"1110"}})", stub.url())}));
  state_.integrations = std::make_shared<const integrations::IntegrationsContext>(integrations::IntegrationsContext{
      state_.pool, key, std::make_shared<integrations::Registry>(integrations::build_provider_registry())});
  build_router();
  clear_seen();
  auto synced = call_json("POST", "/api/v1/integrations/sync?id=m1", {admin_}, "");
  ASSERT_EQ(synced.status, 200) << synced.body;
  ASSERT_TRUE(
      pool().execute("INSERT INTO bank_staging_lines (company_id, statement_date, amount, debit_credit, "
                     "description, dedup_hash) VALUES ('default', '2024-05-03', '9.00', 'Credit', 'R2', 'h2')"));
  auto matched = call_json("POST", "/api/v1/integrations/match-payouts?id=m1", {admin_}, "");
  ::unsetenv("MENDAVOR_ALLOW_MOCK_BASE_URL");
  ASSERT_EQ(matched.body, R"({"matched":1})");
  const std::set<std::string> roads = seen();
  // Every step of the matcher ran and found its row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_events WHERE match_reasons_json LIKE '%metadata_invoice_id%' "
                  "OR match_reasons_json LIKE '%metadata_relation_id%' OR match_reasons_json LIKE "
                  "'%invoice_number_in_description%' OR match_reasons_json LIKE '%amount%'"),
            4);
  EXPECT_GE(expect_indexed_plans(*this, roads), 3);
}

// The CRM road: a Pipedrive sync that creates relations and their mappings, and a second one that
// finds and refreshes them, each through the keys of relations and relation_external_mappings.
TEST_F(QueryPlanTest, NoCrmRoadScansATable) {
  add_history(3000);
  for (int n = 0; n < 200; ++n) {
    ASSERT_TRUE(
        pool().execute("INSERT OR REPLACE INTO relations (company_id, id, name) VALUES ('default', ?1, 'Bestaand')",
                       {fmt::format("R{}", n)}));
  }
  ::setenv("MENDAVOR_ALLOW_MOCK_BASE_URL", "1", 1);
  mendavor::testing::StubHttpServer stub(mendavor::testing::StubReply{
      .body = R"({"data":[{"id":1,"name":"Een","email":[{"value":"a@x.nl"}]},{"id":2,"name":"Twee"}]})"});
  secrets::MasterKey key{};
  const std::string plain = R"({"api_token":"t"})";
  auto blob =
      secrets::encrypt_secret(key, std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
  ASSERT_TRUE(blob);
  ASSERT_TRUE(pool().execute(
      "INSERT INTO integrations (id, company_id, provider, name, credentials_encrypted, config_json, created_at, "
      "updated_at) VALUES ('p1', 'default', 'pipedrive', 'P', ?1, ?2, 'x', 'x')",
      {storage::Blob{*blob}, fmt::format(R"({{"mock_base_url":"{}"}})", stub.url())}));
  state_.integrations = std::make_shared<const integrations::IntegrationsContext>(integrations::IntegrationsContext{
      state_.pool, key, std::make_shared<integrations::Registry>(integrations::build_provider_registry())});
  build_router();
  clear_seen();
  for (int run = 0; run < 2; ++run) {
    auto synced = call_json("POST", "/api/v1/integrations/sync?id=p1", {admin_}, "");
    ASSERT_EQ(synced.status, 200) << synced.body;
  }
  ::unsetenv("MENDAVOR_ALLOW_MOCK_BASE_URL");
  const std::set<std::string> roads = seen();
  EXPECT_EQ(count("SELECT COUNT(*) FROM relation_external_mappings"), 2);
  EXPECT_TRUE(std::any_of(roads.begin(), roads.end(),
                          [](const std::string& sql) { return sql.starts_with("UPDATE relations SET name"); }));
  expect_indexed_plans(*this, roads);
}

// The draft review queue lists, counts, shows, edits, rejects and confirms drafts through the
// event indexes, whatever the state it is asked for.
TEST_F(QueryPlanTest, NoDraftQueueRoadScansATable) {
  add_history(3000);
  const std::string draft =
      R"({"date":"2024-03-15","description":"d","issues":[],"lines":[{"account_id":"1300","debit":"5","credit":"0",)"
      R"("description":"x"},{"account_id":"8000","debit":"0","credit":"5","description":"y"}]})";
  ASSERT_TRUE(pool().execute(
      "INSERT INTO integrations (id, company_id, provider, name, credentials_encrypted, sync_journal_id, created_at, "
      "updated_at) VALUES ('i1', 'default', 'mollie', 'M', x'00', 'INK', 'x', 'x')"));
  for (int n = 0; n < 50; ++n) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO integration_events (id, integration_id, company_id, provider, external_id, event_type, "
        "payload_json, processed_at, match_confidence, suggested_lines_json, match_status) VALUES "
        "(?1, 'i1', 'default', 'mollie', ?1, 'payment', '{}', ?2, 'high', ?3, ?4)",
        {fmt::format("e{}", n), fmt::format("2024-03-{:02}T10:00:00+00:00", n % 28 + 1), draft,
         n < 3   ? "pending_review"
         : n % 2 ? "confirmed"
                 : "auto_booked"}));
  }
  clear_seen();
  for (std::string_view target :
       {"/api/v1/integrations/drafts", "/api/v1/integrations/drafts?status=auto_booked&limit=5",
        "/api/v1/integrations/drafts?integration_id=i1", "/api/v1/integrations/drafts/count",
        "/api/v1/integrations/drafts/get?id=e1"}) {
    auto answer = call("GET", target, {admin_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  const std::pair<std::string_view, std::string_view> writes[] = {
      {"/api/v1/integrations/drafts/update?id=e0", R"({"matched_relation_id":"R1"})"},
      {"/api/v1/integrations/drafts/reject?id=e1", "{}"},
      {"/api/v1/integrations/drafts/confirm?id=e2", "{}"},
  };
  for (const auto& [target, body] : writes) {
    auto answer = call_json("POST", target, {admin_}, std::string(body));
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  EXPECT_GE(seen().size(), 8u);
  // The confirm's booking writes are the statements on the books.
  EXPECT_GE(expect_indexed_plans(*this, seen()), 2);
}

// The stakeholder and profit-share registers read their own rows by company; the capital
// overview reads the year's result through the year's bookings and each stakeholder's lines
// through the account index; the corrections read the same and book by key.
TEST_F(QueryPlanTest, NoStakeholderOrCapitalRoadScansATable) {
  add_history(3000);
  ASSERT_TRUE(
      pool().execute_batch("INSERT INTO stakeholders (id, company_id, name, capital_account_id, current_account_id) "
                           "VALUES ('sh1', 'default', 'Vennoot A', '1300', '1500');"
                           "INSERT OR REPLACE INTO ledger_accounts (company_id, id, description, account_type) "
                           "VALUES ('default', '0600', 'Kapitaal', 'Balance');"));
  clear_seen();
  auto created = call_json("POST", "/api/v1/annual-report/stakeholders", {admin_},
                           R"({"name":"Vennoot B","capital_account_id":"0600"})");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = body_json(created).find("id")->as_string();
  const std::pair<std::string_view, std::string> writes[] = {
      {"PUT /api/v1/annual-report/stakeholders/update", fmt::format(R"({{"id":"{}","share_pct":"40"}})", id)},
      {"POST /api/v1/annual-report/profit-shares", R"({"stakeholder_id":"sh1","fiscal_year":2024,"share_pct":"60"})"},
      {"POST /api/v1/annual-report/capital-mutations/book-correction",
       R"({"fiscal_year":2024,"stakeholder_id":"sh1","target_opening_balance":"100","offset_account_id":"0999"})"},
      {"POST /api/v1/annual-report/capital-mutations/book-voorraadmutation",
       R"({"fiscal_year":2024,"voorraad_account_id":"1300","kostprijs_account_id":"8000",)"
       R"("target_closing_balance":"0","period_number":3})"},
  };
  for (const auto& [route, body] : writes) {
    const auto space = route.find(' ');
    auto answer = call_json(route.substr(0, space), route.substr(space + 1), {admin_}, body);
    ASSERT_EQ(answer.status, 200) << route << ": " << answer.body;
  }
  for (std::string_view target : {"/api/v1/annual-report/stakeholders", "/api/v1/annual-report/profit-shares",
                                  "/api/v1/annual-report/profit-shares?fiscal_year=2024",
                                  "/api/v1/annual-report/capital-mutations?fiscal_year=2024"}) {
    auto answer = call("GET", target, {admin_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  for (const std::string& target : std::vector<std::string>{"/api/v1/annual-report/profit-shares/delete?id=1",
                                                            "/api/v1/annual-report/stakeholders/delete?id=" + id}) {
    auto answer = call("DELETE", target, {admin_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  // The year's result, the movements, the inventory balance and the two bookings' writes.
  EXPECT_GE(expect_indexed_plans(*this, seen()), 5);
}

}  // namespace
}  // namespace mendavor::api::testing

namespace mendavor::api::testing {
namespace {

// The OCR roads: the supplier rules are read and changed through the company's own rows, and
// an extract reads the active rules through their partial index.
TEST_F(QueryPlanTest, NoOcrRoadScansATable) {
  add_history(3000);
  mendavor::testing::StubHttpServer service(
      mendavor::testing::StubReply{.body = R"({"text":"Bakkerij Jansen\n1,00"})"});
  set("ocr_enabled", "true");
  set("ocr_engine", "pirvo");
  set("pirvo_service_url", service.url());
  clear_seen();
  auto learned =
      call_json("POST", "/api/v1/ocr/learn", {bookkeeper_}, R"({"supplier":"Bakkerij Jansen","account_id":"4000"})");
  ASSERT_EQ(learned.status, 200) << learned.body;
  auto extracted =
      call("POST", "/api/v1/ocr/extract", {bookkeeper_, {"content-type", "multipart/form-data; boundary=B"}},
           "--B\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nimg\r\n--B--\r\n");
  ASSERT_EQ(extracted.status, 200) << extracted.body;
  ASSERT_NE(extracted.body.find("\"match_kind\":\"exact\""), std::string::npos) << extracted.body;
  for (auto [method, target] :
       {std::pair<std::string_view, std::string_view>{"GET", "/api/v1/ocr/rules?supplier=jansen"},
        {"DELETE", "/api/v1/ocr/rules?supplier_pattern=bakkerij%20jansen"}}) {
    auto answer = call(method, target, {bookkeeper_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  auto dismissed = call_json("POST", "/api/v1/ocr/rules/dismiss", {bookkeeper_}, R"({"supplier_pattern":"x"})");
  ASSERT_EQ(dismissed.status, 404) << dismissed.body;
  EXPECT_EQ(expect_indexed_plans(*this, seen()), 0);
}

}  // namespace
}  // namespace mendavor::api::testing

namespace mendavor::api::testing {
namespace {

// The annual report's proposals and multi-year figures read a company's sections, placements,
// accounts and rules by index, and the years' figures from the period totals by their key, with
// another company's layout beside them.
TEST_F(QueryPlanTest, NoAnnualReportProposalRoadScansATable) {
  add_history(3000);
  for (std::string_view company : {"acme", "default"}) {
    auto applied = call(
        "POST", fmt::format("/api/v1/annual-report/apply-template?legal_form=bv&company_id={}", company), {admin_});
    ASSERT_EQ(applied.status, 200) << applied.body;
  }
  clear_seen();
  auto assigned = call_json("POST", "/api/v1/annual-report/auto-assign-mappings", {admin_}, "{}");
  ASSERT_EQ(assigned.status, 200) << assigned.body;
  for (std::string_view target :
       {"/suggest-mappings", "/reclassify-suggestions?fiscal_year=2024", "/multi-year?fiscal_year=2024&years=3"}) {
    auto answer = call("GET", fmt::format("/api/v1/annual-report{}", target), {admin_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  expect_indexed_plans(*this, seen(), true);
  // The one-year and the window balances.
  EXPECT_GE(
      std::ranges::count_if(seen(),
                            [&](const std::string& sql) {
                              return shown_plan(sql).contains(
                                  "SEARCH period_account_totals USING PRIMARY KEY (company_id=? AND fiscal_year=?)");
                            }),
      2);
}

}  // namespace
}  // namespace mendavor::api::testing

namespace mendavor::api::testing {
namespace {

// The integration routes: create, list, read, update, test, sync, run history and delete reach
// their rows through the company's index or the key.
TEST_F(QueryPlanTest, NoIntegrationRouteScansATable) {
  add_history(3000);
  state_.integrations = std::make_shared<const integrations::IntegrationsContext>(integrations::IntegrationsContext{
      state_.pool, {}, std::make_shared<integrations::Registry>(integrations::build_provider_registry())});
  build_router();
  clear_seen();
  auto created =
      call_json("POST", "/api/v1/integrations", {bookkeeper_}, R"({"provider":"loket","name":"L","credentials":{}})");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = body_json(created).find("id")->as_string();
  const std::pair<std::string_view, std::string> calls[] = {
      {"GET", "/api/v1/integrations"},
      {"GET", "/api/v1/integrations/get?id=" + id},
      {"POST", "/api/v1/integrations/update?id=" + id},
      {"POST", "/api/v1/integrations/test?id=" + id},
      {"POST", "/api/v1/integrations/sync?id=" + id},
      {"GET", "/api/v1/integrations/runs?id=" + id},
      {"POST", "/api/v1/integrations/delete?id=" + id},
  };
  for (const auto& [method, target] : calls) {
    auto answer = call_json(method, target, {bookkeeper_}, "{}");
    // Without its api_key the loket client refuses the test and the sync after their rows were read.
    EXPECT_TRUE(answer.status == 200 || error_key(answer) == "error.integrations.invalid_credentials")
        << target << answer.body;
  }
  EXPECT_GE(expect_indexed_plans(*this, seen()), 0);
  EXPECT_GE(seen().size(), 8u);
}

// The client portal reads a page of the company's bookings and its debit lines by the booking
// key, counts by index and stores an upload's uid from the company's own messages.
TEST_F(QueryPlanTest, NoClientPortalRoadScansATable) {
  add_history(3000);
  ASSERT_TRUE(pool().execute("UPDATE transactions SET is_private = 1 WHERE company_id = 'default' AND id % 7 = 0"));
  clear_seen();
  for (std::string_view target :
       {"/api/v1/client/dashboard", "/api/v1/client/transactions", "/api/v1/client/transactions?page=3&per_page=200",
        "/api/v1/client/transactions?filter=business", "/api/v1/client/transactions?filter=private"}) {
    auto answer = call("GET", target, {admin_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  auto toggled = call("POST", "/api/v1/client/transactions/5/toggle-private", {bookkeeper_});
  ASSERT_EQ(toggled.status, 200) << toggled.body;
  auto uploaded =
      call("POST", "/api/v1/client/upload", {bookkeeper_, {"content-type", "multipart/form-data; boundary=B"}},
           "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.pdf\"\r\n\r\n%PDF\r\n--B--\r\n");
  ASSERT_EQ(uploaded.status, 200) << uploaded.body;
  EXPECT_GE(expect_indexed_plans(*this, seen()), 6);
}

// The analysis roads reach a company's dimensions, values and line tags through their keys and
// indexes, with many tagged lines and another company's dimensions beside them: no statement's
// cost grows with the books.
TEST_F(QueryPlanTest, NoAnalysisRoadScansATable) {
  add_history(3000);
  for (std::string_view company : {"acme", "default"}) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO analysis_dimensions (id, company_id, code, name) VALUES "
                       "('d-' || ?1, ?1, 'PRJ', 'Project')",
                       {company}));
    ASSERT_TRUE(
        pool().execute("INSERT INTO analysis_values (id, company_id, dimension_id, code, name) VALUES "
                       "('v-' || ?1, ?1, 'd-' || ?1, 'P1', 'Een'), ('w-' || ?1, ?1, 'd-' || ?1, 'P2', 'Twee')",
                       {company}));
  }
  ASSERT_TRUE(
      pool().execute("INSERT INTO transaction_line_analysis (company_id, transaction_id, line_nr, "
                     "dimension_id, value_id) SELECT company_id, transaction_id, line_nr, 'd-default', "
                     "'v-default' FROM transaction_lines WHERE company_id = 'default'"));
  clear_seen();
  const std::pair<std::string_view, std::string> writes[] = {
      {"/dimensions", R"({"code":"LOC","name":"Locatie"})"},
      {"/dimensions/update", R"({"id":"d-default","icon":null,"sort_order":2})"},
      {"/values", R"({"dimension_id":"d-default","code":"P3","name":"Drie"})"},
      {"/values/update", R"({"id":"w-default","status":"archived","budget_amount":"10"})"},
      {"/lines/tag", R"({"transaction_id":5,"line_nr":1,"dimension_id":"d-default","value_id":"w-default"})"},
      {"/lines/tag-batch",
       R"({"tags":[{"transaction_id":6,"line_nr":2,"dimension_id":"d-default","value_id":"w-default"}]})"},
      {"/lines/untag", R"({"transaction_id":6,"line_nr":2,"dimension_id":"d-default"})"},
      {"/values/delete", R"({"id":"w-default"})"},
  };
  for (const auto& [path, body] : writes) {
    auto answer = call_json("POST", fmt::format("/api/v1/analysis{}", path), {bookkeeper_}, body);
    ASSERT_EQ(answer.status, path == "/values/delete" ? 400 : 200) << path << ": " << answer.body;  // w is in use
  }
  auto in_use = call_json("POST", "/api/v1/analysis/dimensions/delete", {bookkeeper_}, R"({"id":"d-default"})");
  ASSERT_EQ(in_use.status, 409) << in_use.body;  // its value tags lines
  for (std::string_view target :
       {"/dimensions", "/values", "/values?dimension_id=d-default&include_archived=true",
        "/lines?transaction_id=5&line_nr=1", "/lines/by-transaction?transaction_id=5", "/usage?value_id=v-default"}) {
    auto answer = call("GET", fmt::format("/api/v1/analysis{}", target), {bookkeeper_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  // The one statement on the books: tagging and untagging look up their booking by its key.
  EXPECT_EQ(expect_indexed_plans(*this, seen()), 1);
  // The deletes' foreign-key checks run inside SQLite and are not traced: the tag lookups they
  // need are these, each served by an index of the tags.
  for (std::string sql : {"SELECT 1 FROM transaction_line_analysis WHERE company_id = ?1 AND value_id = ?2",
                          "SELECT 1 FROM transaction_line_analysis WHERE company_id = ?1 AND dimension_id = ?2",
                          "SELECT 1 FROM transaction_line_analysis WHERE company_id = ?1 AND transaction_id = ?2",
                          "SELECT 1 FROM analysis_values WHERE company_id = ?1 AND dimension_id = ?2"}) {
    for (const std::string& step : plan_of(sql)) EXPECT_FALSE(step.starts_with("SCAN")) << sql << shown_plan(sql);
  }
}

// A scenario is a whole copy of the books, so its copy, totals and deletion read every row of the
// company: through the company's indexes, never by a scan of the bookings or their lines. The
// recap's counts reach only the rows after the reference time, through a (company_id, time) index.
TEST_F(QueryPlanTest, TheScenarioRoadsReachTheBooksByCompanyAndTheRecapByTime) {
  add_history(3000);
  clear_seen();
  auto created = call_json("POST", "/api/v1/scenarios", {admin_}, R"({"label":"Plan"})");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = body_json(created).find("scenario_id")->as_string();
  for (const std::string& target :
       {std::string("/api/v1/scenarios"), "/api/v1/scenarios/" + id + "/compare", std::string("/api/v1/recap"),
        std::string("/api/v1/recap"), std::string("/api/v1/recap/changes")}) {
    auto answer = call("GET", target, {bookkeeper_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  ASSERT_EQ(call("POST", "/api/v1/recap/seen", {bookkeeper_}).status, 200);
  auto deleted = call("DELETE", "/api/v1/scenarios/" + id, {admin_});
  ASSERT_EQ(deleted.status, 200) << deleted.body;

  static const std::regex kScan("^SCAN (?!\\d+ CONSTANT ROW|CONSTANT ROW)(\\w+)");
  const std::set<std::string> books = {"transactions",       "transaction_lines", "ledger_accounts", "journals",
                                       "bank_staging_lines", "mailbox_messages",  "audit_log"};
  const std::pair<std::string_view, std::string_view> kTimeRoads[] = {
      {"AND imported_at > ?2", "imported_at>?"},
      {"AND booked_at > ?2", "booked_at>?"},
      {"mailbox_messages WHERE company_id = ?1 AND created_at > ?2", "created_at>?"},
      {"AND t.created_at > ?2", "created_at>?"},
      {"AND timestamp > ?2", "timestamp>?"},
  };
  int copies = 0;
  int time_roads = 0;
  for (const auto& sql : seen()) {
    const std::string shown = shown_plan(sql);
    for (const auto& step : plan_of(sql)) {
      std::smatch table;
      if (std::regex_search(step, table, kScan)) {
        EXPECT_FALSE(books.contains(table[1])) << sql << shown;
      }
    }
    // The copy reads the parent's lines in key order, from the key itself.
    if (sql.starts_with("SELECT") && sql.contains(" FROM \"transaction_lines\" WHERE company_id = ?1 ORDER BY")) {
      ++copies;
      EXPECT_TRUE(shown.contains("company_id=?")) << sql << shown;
      EXPECT_FALSE(shown.contains("TEMP B-TREE")) << sql << shown;
    }
    for (const auto& [marker, road] : kTimeRoads) {
      if (!sql.contains(marker)) continue;
      ++time_roads;
      EXPECT_TRUE(shown.contains(road)) << "does not reach the rows by time: " << sql << shown;
    }
  }
  EXPECT_EQ(copies, 1);
  EXPECT_GE(time_roads, 5);
}

}  // namespace
}  // namespace mendavor::api::testing

namespace mendavor::api::testing {
namespace {

// The question threads and the time registration: posting (the booking check, the message and
// the thread row), the thread view and list, resolve and reopen, and the time entries' writes,
// list and summary reach their rows through the company's indexes.
TEST_F(QueryPlanTest, NoQuestionOrTimeEntryRoadScansATable) {
  add_history(3000);
  clear_seen();
  const std::pair<std::string_view, std::string_view> posts[] = {
      {"/api/v1/transactions/17/questions", R"({"body":"Waarom?"})"},
      {"/api/v1/transactions/17/questions/resolve", ""},
      {"/api/v1/transactions/17/questions/reopen", ""},
      {"/api/v1/time-entries", R"({"action":"intake","minutes":30})"},
  };
  for (const auto& [target, body] : posts) {
    auto answer = body.empty() ? call("POST", target, {bookkeeper_})
                               : call_json("POST", target, {bookkeeper_}, std::string(body));
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  for (std::string_view target :
       {"/api/v1/transactions/17/questions", "/api/v1/questions/threads", "/api/v1/questions/threads?status=all",
        "/api/v1/questions/threads?status=resolved", "/api/v1/time-entries",
        "/api/v1/time-entries?from=2024-01-01&to=2024-12-31&action=intake&limit=5",
        "/api/v1/time-entries/summary?from=2024-01-01&to=2024-12-31"}) {
    auto answer = call("GET", target, {bookkeeper_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  auto deleted = call("DELETE", "/api/v1/time-entries/1", {bookkeeper_});
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  // The booking check of the post and the booking columns of the list.
  EXPECT_GE(expect_indexed_plans(*this, seen()), 2);
}

// The start screen's action items reach the company's rows through their indexes, the latest bank
// booking one step down the (company, journal, date) index per bank journal, and the workbench
// reads and changes each listed company by its key.
TEST_F(QueryPlanTest, TheStartScreenAndTheWorkbenchReadByIndex) {
  add_history(3000);
  ASSERT_TRUE(pool().execute_batch(
      "INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) VALUES ('default', 'BNK', 'Bank', "
      "'Bank'), "
      "('default', 'INK', 'Inkoop', 'Purchase');"
      "UPDATE transactions SET journal_id = 'BNK' WHERE company_id = 'default' AND id % 3 = 0;"
      "INSERT INTO fiscal_years (company_id, year, start_date, end_date, closed) VALUES "
      "('default', 2023, '2023-01-01', '2023-12-31', 1), ('default', 2024, '2024-01-01', '2024-12-31', 0);"
      "INSERT INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, end_date, status) "
      "VALUES ('default', 2023, 1, 'p', '2023-01-01', '2023-01-31', 'Closed'), "
      "('default', 2024, 1, 'p', '2024-01-01', '2024-01-31', 'Open');"));
  clear_seen();
  auto listed = call("GET", "/api/v1/action-items", {bookkeeper_});
  ASSERT_EQ(listed.status, 200) << listed.body;
  EXPECT_NE(listed.body.find("dormant_bank"), std::string::npos) << listed.body;
  auto bulk = call_json("POST", "/api/v1/workbench/bulk-workflow", {admin_},
                        R"({"company_ids":["default","acme","nope"],"status":"intake"})");
  ASSERT_EQ(bulk.status, 200) << bulk.body;
  // The review count, the year's bookings, the quarters' bookings, the latest bank booking and
  // the anomaly list's lines.
  EXPECT_GE(expect_indexed_plans(*this, seen()), 5);
}

// The exports: the company's CSV files and the accountant bundle (balances per account, the
// documents of the year's posted bookings) reach their rows through the company's indexes and the
// lines by index; the full export reads every row of the company in each table, and reads the
// bookings, their lines and the documents through the company's part of an index, never by
// scanning another company's rows too.
TEST_F(QueryPlanTest, TheExportsReadTheCompanysRowsByIndex) {
  add_history(3000);
  add_history_relations();
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO documents (id, company_id, transaction_id, filename, mime_type, "
                       "size_bytes, data) VALUES (?1, 'default', ?2, 'f.pdf', 'application/pdf', 1, X'00')",
                       {fmt::format("doc-{}", i), i * 2 + 1}));
  }
  clear_seen();
  for (std::string_view target :
       {"/api/v1/exports/csv/relations", "/api/v1/exports/csv/vat-codes", "/api/v1/exports/csv/templates",
        "/api/v1/exports/csv/periods", "/api/v1/exports/accountant?year=2024"}) {
    auto answer = call("GET", target, {bookkeeper_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  EXPECT_GE(expect_indexed_plans(*this, seen()), 3);  // bookings per journal, balances, documents

  clear_seen();
  auto full = call("GET", "/api/v1/exports/full", {bookkeeper_});
  ASSERT_EQ(full.status, 200) << full.body;
  static const std::regex kScan("^SCAN (transactions|transaction_lines|documents)\\b");
  int dumps = 0;
  for (const auto& sql : seen()) {
    if (sql.find("visit_rows(json_object(") == std::string::npos) continue;
    ++dumps;
    std::string shown = shown_plan(sql);
    for (const auto& step : plan_of(sql)) EXPECT_FALSE(std::regex_search(step, kScan)) << sql << shown;
  }
  EXPECT_GE(dumps, 20);
}

// The UBL invoice reads one booking by its key and the company's own rows; the Peppol upload
// reads no books at all, only the company's relations through their company index.
TEST_F(QueryPlanTest, NoUblOrPeppolRoadScansATable) {
  add_history(3000);
  ASSERT_TRUE(pool().execute_batch(
      "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES ('default', 'VKP', "
      "'Verkoop', 'Sales');"
      "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date) "
      "VALUES ('default', 3001, 'VKP', 'Verkoop', 3, 2024, '2024-03-05');"
      "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, description, "
      "amount, debit_credit, relation_id) VALUES ('default', 3001, 1, '1300', '2024-03-05', 'd', '121.00', 'Debit', "
      "'R1'), ('default', 3001, 2, '8000', '2024-03-05', 'd', '100.00', 'Credit', NULL), "
      "('default', 3001, 3, '1500', '2024-03-05', 'd', '21.00', 'Credit', NULL);"
      "INSERT OR IGNORE INTO relations (company_id, id, name) VALUES ('default', 'R1', 'Klant');"));
  clear_seen();
  for (std::string_view target : {"/api/v1/ubl?id=3001", "/api/v1/ubl/preview?id=3001"}) {
    auto answer = call("GET", target, {bookkeeper_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  auto uploaded = call("POST", "/api/v1/peppol/upload", {admin_, {"content-type", "multipart/form-data; boundary=B"}},
                       "--B\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\n<Invoice><ID>1</ID>"
                       "<AccountingSupplierParty><Party><PartyName><Name>Lev</Name></PartyName><PartyTaxScheme>"
                       "<CompanyID>NL1</CompanyID></PartyTaxScheme></Party></AccountingSupplierParty></Invoice>"
                       "\r\n--B--\r\n");
  ASSERT_EQ(uploaded.status, 200) << uploaded.body;
  // The booking and its lines, read by the booking key.
  EXPECT_GE(expect_indexed_plans(*this, seen()), 2);
}

}  // namespace
}  // namespace mendavor::api::testing

namespace mendavor::api::testing {
namespace {

// The received messages: a mobile capture, the list of one status and of all, the download, the
// processing and the dismissal reach the company's messages through its indexes and single rows
// by their keys.
TEST_F(QueryPlanTest, NoMailboxMessageRoadScansATable) {
  add_history(3000);
  mendavor::testing::StubHttpServer service(
      mendavor::testing::StubReply{.body = R"({"items":[{"parsed":null}],"succeeded":0,"failed":1})"});
  set("pirvo_service_url", service.url());
  clear_seen();
  auto captured =
      call("POST", "/api/v1/mobile-capture", {bookkeeper_, {"content-type", "multipart/form-data; boundary=B"}},
           "--B\r\nContent-Disposition: form-data; name=\"photo\"\r\n\r\njpg\r\n--B--\r\n");
  ASSERT_EQ(captured.status, 200) << captured.body;
  const std::int64_t id = body_json(captured).find("mailbox_message_id")->as_i64().value_or(0);
  const std::pair<std::string_view, std::string> calls[] = {
      {"GET", "/api/v1/mailbox/messages"},
      {"GET", "/api/v1/mailbox/messages?status=all"},
      {"GET", "/api/v1/mailbox/attachments/1"},
      {"POST", fmt::format("/api/v1/mailbox/messages/{}/process", id)},
      {"POST", fmt::format("/api/v1/mailbox/messages/{}/dismiss", id)},
  };
  for (const auto& [method, target] : calls) {
    auto answer = call(method, target, {bookkeeper_});
    ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
  }
  EXPECT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(expect_indexed_plans(*this, seen()), 0);
}

// The mail routes read one period's or one week's lines through the bookings of that period or
// week; with no mail server the figures are still read before the send fails.
TEST_F(QueryPlanTest, TheReportMailsReadTheirPeriodOrWeekByIndex) {
  add_history(3000);
  clear_seen();
  const std::pair<std::string_view, std::string_view> mails[] = {
      {"/api/v1/email/send-monthly-pl", R"({"year":2024,"month":3,"to":"a@b.test"})"},
      {"/api/v1/email/send-weekly-summary", R"({"to":"a@b.test"})"},
  };
  for (const auto& [target, body] : mails) {
    auto answer = call_json("POST", target, {bookkeeper_}, std::string(body));
    ASSERT_EQ(answer.status, 409) << target << ": " << answer.body;  // mail is not configured
  }
  const std::set<std::string> mail_statements = seen();
  // The lines are reached from the period's or the week's bookings, never the other way round.
  int from_bookings = 0;
  for (const auto& sql : mail_statements) {
    if (names_of(sql, "transaction_lines").empty()) continue;
    auto plan = plan_of(sql);
    ASSERT_FALSE(plan.empty()) << sql;
    const bool by_period = plan.front().find("period_number=?") != std::string::npos;
    const bool by_date = plan.front().find("date>?") != std::string::npos;
    EXPECT_TRUE(plan.front().starts_with("SEARCH t ") && (by_period || by_date)) << sql << shown_plan(sql);
    ++from_bookings;
  }
  EXPECT_EQ(from_bookings, 3);  // the month's lines, the week's debit lines and its profit and loss

  auto bundle =
      call_json("POST", "/api/v1/exports/accountant/email", {bookkeeper_}, R"({"year":2024,"to":"a@b.test"})");
  ASSERT_EQ(bundle.status, 400) << bundle.body;
  EXPECT_GE(expect_indexed_plans(*this, seen()), 5);
}

}  // namespace
}  // namespace mendavor::api::testing
