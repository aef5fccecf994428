// The demo company data: what a seed writes, that a second seed adds nothing, the wipe (all or nothing),
// the body forms and who may seed which company.
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "ledger/balance_check.h"
#include "relations/relation_store.h"
#include "storage/pool.h"

namespace mendavor::api::testing {
namespace {

// Posts to the demo seeding route in-process and then reads the database, because the JSON answer
// reports no more than counts. A test calls seed with a body and, where it matters, a session;
// count, books and text read the rows back through the pool, and counts_json builds the exact
// answer to compare with. SetUp clears the journals and fixes the clock, and the expected counts
// and dates rest on both. Where two companies are seeded the order matters, since the template's
// id can be held by one company at a time.
class DemoTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // Journals left by the base setup would show up in the counts, and the first test expects zero
    // of them in default.
    ASSERT_TRUE(pool().execute("DELETE FROM journals"));  // the demo makes its own
    admin_ = add_session(add_user("root", {{"default", "Admin"}}));
    // The fixture takes its year and the template's next run from the clock, so the literal 2026
    // dates below hold only with this date set.
    clock::set_for_testing(*clock::parse_rfc3339("2026-03-10T08:00:00+00:00"));
  }

  http::Response seed(std::string body, const std::string& session) {
    return call_json("POST", "/api/v1/demo/seed", {session_header(session)}, std::move(body));
  }
  http::Response seed(std::string body) { return seed(std::move(body), admin_); }

  std::int64_t count(std::string_view table, std::string_view company) {
    // A table name cannot be a bound parameter, so it is joined into the SQL, while the company is
    // bound. A failed query returns -1, which no real count can equal.
    auto n = pool().fetch_int("SELECT COUNT(*) FROM " + std::string(table) + " WHERE company_id = ?1", {company});
    EXPECT_TRUE(n);
    return n ? *n : -1;
  }
  // The company's rows in the six tables the wipe empties, in its order.
  std::vector<std::int64_t> books(std::string_view company) {
    std::vector<std::int64_t> counts;
    for (std::string_view table :
         {"transaction_lines", "transactions", "booking_templates", "relations", "journals", "ledger_accounts"}) {
      counts.push_back(count(table, company));
    }
    return counts;
  }
  // The first column of the one row of `sql`, integers as their digits.
  std::string text(std::string_view sql) {
    // ASSERT macros need a void function, so a missing row is reported with EXPECT and gives "". A
    // NULL column gives "<null>", which keeps the two apart in a failure message.
    auto row = pool().fetch_one(sql);
    EXPECT_TRUE(row);
    if (!row) return "";
    const std::string& column = row->names().at(0);
    if (auto number = row->lenient_int64(column)) return std::to_string(*number);
    return row->lenient_text(column).value_or("<null>");
  }
  const ledger::Books& store() const { return state_.pool; }

  std::string admin_;
};

// Doubled braces are literal ones to fmt. The result is compared as a whole string, so the order
// of the fields counts too; it differs from the order of books, and lines are not reported here at
// all.
std::string counts_json(std::string_view company, int a, int j, int r, int t, int tpl) {
  return fmt::format(
      R"({{"status":"seeded","company_id":"{}","accounts":{},"journals":{},"relations":{},"transactions":{},"templates":{}}})",
      company, a, j, r, t, tpl);
}

TEST_F(DemoTest, AFreshCompanyGetsTheWholeFixtureOnceAndASecondCallAddsNothing) {
  auto first = seed(R"({"company_id":"fresh"})");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, counts_json("fresh", 9, 4, 4, 9, 1));
  EXPECT_EQ(text("SELECT name FROM companies WHERE id = 'fresh'"), "Demo Administratie VOF");

  auto second = seed(R"({"company_id":"fresh"})");
  EXPECT_EQ(second.status, 200);
  // Repeating the call is no error: the status stays 200 and each count is zero, since the counts
  // tell what this call added.
  EXPECT_EQ(second.body, R"({"status":"already_seeded","company_id":"fresh","accounts":0,"journals":0,"relations":0,)"
                         R"("transactions":0,"templates":0})");
  // Read in the order of books: 21 lines, 9 bookings, 1 template, 4 relations, 4 journals, 9
  // accounts. The table counts show that the second call left no duplicates, which its answer
  // alone would not prove.
  EXPECT_EQ(books("fresh"), (std::vector<std::int64_t>{21, 9, 1, 4, 4, 9}));
  EXPECT_EQ(books("default"), (std::vector<std::int64_t>{0, 0, 0, 0, 0, 0}));
}

TEST_F(DemoTest, TheFixtureBalancesAndIsDatedInTheSeedingYear) {
  ASSERT_EQ(seed(R"({"company_id":"acme"})").status, 200);

  // Every booking balances, so the ledger check of the company finds nothing.
  auto balance = ledger::check_company_balance(pool(), "acme");
  ASSERT_TRUE(balance);
  // A company without bookings would also differ by 0.00, so the debit total is checked as well;
  // together they put the credit at 3697.00 too.
  EXPECT_EQ(balance->difference.to_string(), "0.00");
  EXPECT_EQ(balance->debit.to_string(), "3697.00");

  // ISO dates sort as text in date order, so MIN and MAX give the first and last booking day.
  EXPECT_EQ(text("SELECT MIN(date) || ' ' || MAX(date) FROM transactions WHERE company_id = 'acme'"),
            "2026-01-20 2026-08-20");
  EXPECT_EQ(text("SELECT group_concat(description, '|') FROM (SELECT description FROM transactions "
                 "WHERE company_id = 'acme' AND journal_id = 'INKOOP' ORDER BY id)"),
            "Office Depot bestelling|Parisian Cloud PAR-042|Parisian Cloud PAR-043|Parisian Cloud PAR-044");

  // A line carries its booking's description and date, and the invoice reference twice.
  auto first = store().get_transaction("acme", 1);
  // Two layers: the outer one tells whether the query worked, the inner one whether the booking
  // exists. Hence the double dereference below.
  ASSERT_TRUE(first && *first);
  const Transaction& sale = **first;
  EXPECT_EQ(sale.journal_id, "VERKOOP");
  // The period is the month of the booking date, 15 February. The description still says 2025-001,
  // as its text does not follow the seeding year.
  EXPECT_EQ(sale.period_number, 2);
  EXPECT_EQ(sale.fiscal_year, 2026);
  ASSERT_EQ(sale.lines.size(), 3u);
  EXPECT_EQ(sale.lines[0].description, "CUST-001 factuur 2025-001");
  EXPECT_EQ(format_date(sale.lines[0].effective_date), "2026-02-15");
  EXPECT_EQ(sale.lines[0].doc_ref, "INV-001");
  EXPECT_EQ(sale.lines[0].invoice_ref, "INV-001");
  EXPECT_EQ(sale.lines[0].relation_id, "CUST-001");
  // The second line has no relation and no invoice reference: the fields are absent, not empty
  // strings.
  EXPECT_EQ(sale.lines[1].relation_id, std::nullopt);
  EXPECT_EQ(sale.lines[1].invoice_ref, std::nullopt);

  auto relation = mendavor::relations::get_relation(store().pool(), "acme", "SUP-EU-001");
  ASSERT_TRUE(relation && *relation);
  EXPECT_EQ((*relation)->tax_registration_country, "FR");
  EXPECT_EQ((*relation)->street_address, (Address{"", "", "", "FR"}));

  // In SQL a NULL operand makes the whole concatenation NULL, so this also shows that none of the
  // seven columns is empty of a value. The next run lies 15 days after the fixed clock's 10 March.
  EXPECT_EQ(text("SELECT company_id || ' ' || journal_id || ' ' || relation_id || ' ' || is_recurring || ' ' || "
                 "recurrence_interval || ' ' || recurring_day || ' ' || next_run_date FROM booking_templates "
                 "WHERE id = 'tpl-saas-parisian'"),
            "acme INKOOP SUP-EU-001 1 monthly 1 2026-03-25");
  EXPECT_EQ(text("SELECT lines FROM booking_templates WHERE id = 'tpl-saas-parisian'"),
            R"([{"account_id":"40200","description":"Parisian Cloud SaaS","amount":"50.00","debit_credit":"Debit",)"
            R"("relation_id":"SUP-EU-001"},{"account_id":"16010","description":"Parisian Cloud SaaS","amount":"50.00",)"
            R"("debit_credit":"Credit","relation_id":"SUP-EU-001"}])");
}

TEST_F(DemoTest, ExistingRowsAreKeptAndATemplateOfAnotherCompanyBlocksIt) {
  ASSERT_TRUE(store().insert_ledger_account(
      LedgerAccount{"acme", "13010", "Vorderingen", AccountType::Balance, std::nullopt, std::nullopt}));
  // One of the nine accounts exists already, so 8 are added. A single account does not make the
  // company count as seeded: the status is still "seeded".
  ASSERT_EQ(seed(R"({"company_id":"acme"})").body, counts_json("acme", 8, 4, 4, 9, 1));
  EXPECT_EQ(text("SELECT description FROM ledger_accounts WHERE company_id = 'acme' AND id = '13010'"), "Vorderingen");

  // The template's id is taken by acme, whether or not beta is wiped first.
  EXPECT_EQ(seed(R"({"company_id":"beta"})").body, counts_json("beta", 9, 4, 4, 9, 0));
  EXPECT_EQ(seed(R"({"company_id":"beta","wipe_existing":true})").body, counts_json("beta", 9, 4, 4, 9, 0));
}

// Seeding acme first gives it the template, which is why beta shows 0 in the third place below.
TEST_F(DemoTest, AWipeEmptiesOnlyThatCompanyAndKeepsItsNumbering) {
  ASSERT_EQ(seed(R"({"company_id":"acme"})").status, 200);
  ASSERT_EQ(seed(R"({"company_id":"beta"})").status, 200);
  ASSERT_TRUE(store().insert_journal(Journal{"acme", "KAS", "Kasboek", JournalType::Cash}));

  EXPECT_EQ(seed(R"({"company_id":"acme","wipe_existing":true})").body, counts_json("acme", 9, 4, 4, 9, 1));
  EXPECT_EQ(books("acme"), (std::vector<std::int64_t>{21, 9, 1, 4, 4, 9}));  // KAS is gone too
  // The first seed used numbers 1 to 9 and the wipe does not reset them, so the new bookings start
  // at 10. Beta's nine bookings in between do not move acme's numbers: with one shared sequence
  // this would be 19.
  EXPECT_EQ(text("SELECT MIN(id) FROM transactions WHERE company_id = 'acme'"), "10");
  EXPECT_EQ(books("beta"), (std::vector<std::int64_t>{21, 9, 0, 4, 4, 9}));  // untouched
}

TEST_F(DemoTest, AWipeThatFailsHalfWayLeavesTheBooksAsTheyWere) {
  ASSERT_EQ(seed(R"({"company_id":"acme"})").status, 200);
  std::vector<std::int64_t> before = books("acme");
  // The fifth delete fails after lines, bookings, templates and relations were deleted.
  ASSERT_TRUE(pool().execute(
      "CREATE TRIGGER keep_journals BEFORE DELETE ON journals BEGIN SELECT RAISE(ABORT, 'journals are kept'); END"));

  auto response = seed(R"({"company_id":"acme","wipe_existing":true})");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(body_json(response).find("error_key")->as_string(), "error.storage");
  // RAISE(ABORT) undoes just the statement that failed. The four earlier deletes come back only if
  // the wipe runs in one transaction that is rolled back; otherwise the first four counts would be
  // 0.
  EXPECT_EQ(books("acme"), before);
}

TEST_F(DemoTest, TheBodyNamesTheCompanyAndTheWipe) {
  ASSERT_TRUE(
      pool().execute("INSERT INTO transactions (company_id, id, journal_id, description, period_number, "
                     "fiscal_year, date) VALUES ('default', 500, 'X', 'own', 1, 2026, '2026-01-01')"));
  struct Case {
    std::string_view body;
    std::string_view company;
    bool wiped;
  };
  // The last case must stay last, because it wipes booking 500, which the earlier ones expect to
  // find. Null and blank names mean default, others are trimmed (the \t is a JSON escape, so a
  // real tab arrives), unknown fields are ignored, and an array gives the fields by position:
  // company, then wipe.
  const Case cases[] = {
      {"{}", "default", false},
      {R"({"company_id":null,"other":1})", "default", false},
      {R"({"company_id":"   "})", "default", false},
      {R"({"company_id":" acme\t"})", "acme", false},
      {R"([null,true])", "default", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto response = seed(std::string(c.body));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(body_json(response).find("company_id")->as_string(), c.company);
    bool own_booking_gone = text("SELECT COUNT(*) FROM transactions WHERE company_id = 'default' AND id = 500") == "0";
    EXPECT_EQ(own_booking_gone, c.wiped);
  }
  // Seeding names a new company but leaves an existing name alone; compare the name that "fresh"
  // gets in the first test.
  EXPECT_EQ(text("SELECT name FROM companies WHERE id = 'default'"), "Default");  // kept its name
}

TEST_F(DemoTest, ABodyThatDoesNotReadIsRefusedBeforeAnyCheck) {
  std::string keeper = add_session(add_user("keeper", {{"default", "Boekhouder"}}, {"default"}));
  struct Case {
    std::string_view body;
    int status;
    std::string_view text;
  };
  // JSON that parses but has the wrong shape gives 422, and text that is not JSON gives 400. The
  // message is searched for within the body, not compared whole.
  const Case cases[] = {
      {"[]", 422, "invalid length 0, expected struct SeedBody with 2 elements"},
      {R"({"wipe_existing":"true"})", 422, "invalid type: string \"true\", expected a boolean"},
      {R"({"company_id":"a","company_id":"b"})", 422, "duplicate field `company_id`"},
      {R"("acme")", 422, "expected struct SeedBody"},
      {"{", 400, "Failed to parse the request body as JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto response = seed(std::string(c.body), keeper);  // the keeper may not seed: the body goes first
    EXPECT_EQ(response.status, c.status);
    EXPECT_NE(response.body.find(c.text), std::string::npos) << response.body;
  }
  EXPECT_EQ(count("transactions", "default"), 0);
}

TEST_F(DemoTest, OnlyAdministratorsOfDefaultSeedAndOnlyCompaniesTheyReach) {
  // admin.settings held in default through a group of its own, by a user listed for default only.
  ASSERT_TRUE(pool().execute("INSERT INTO groups (id, company_id, name) VALUES ('g-settings', 'default', 'Settings')"));
  ASSERT_TRUE(
      pool().execute("INSERT INTO group_permissions (company_id, group_id, permission_key) "
                     "VALUES ('default', 'g-settings', 'admin.settings')"));
  // This user names the group "Settings", so the group and its permission are inserted first.
  std::string settings_user = add_session(add_user("settings", {{"default", "Settings"}}, {"default"}));
  // Default is in this user's company list, so the refusal below comes from the missing right in
  // default and not from the reach check.
  std::string acme_admin = add_session(add_user("acme-admin", {{"acme", "Admin"}}, {"acme", "default"}));
  std::string keeper = add_session(add_user("keeper", {{"default", "Boekhouder"}}, {"default"}));
  struct Case {
    std::string_view name;
    std::string session;
    std::string_view body;
    int status;
    std::string_view error;
  };
  const Case cases[] = {
      {"a bookkeeper lacks admin.settings", keeper, "{}", 403, "error.access_denied.admin_only"},
      {"admin.settings in acme does not count, even for acme", acme_admin, R"({"company_id":"acme"})", 403,
       "error.access_denied.admin_only"},
      {"the body's company must be reached", settings_user, R"({"company_id":"acme"})", 403,
       "error.access_denied.company"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto response = seed(std::string(c.body), c.session);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(body_json(response).find("error")->as_string(), c.error);
  }
  EXPECT_EQ(count("transactions", "acme"), 0);
  // The same user succeeds for default, so the group's permission is enough and the earlier 403
  // was about reaching acme.
  EXPECT_EQ(seed("{}", settings_user).status, 200);
}

}  // namespace
}  // namespace mendavor::api::testing
