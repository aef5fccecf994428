// The annual report's stakeholders, their profit shares per year, the capital-mutation overview
// and the two year-end corrections (a stakeholder's opening balance, the inventory mutation).
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>

#include <fmt/format.h>

#include "annual_report_fixture.h"

namespace mendavor::api::testing {
namespace {

// Exercises the annual report's stakeholder, profit-share and capital-mutation routes and checks
// both the exact answers and the rows left behind. Accounts, journals and bookings are seeded by
// direct SQL, while stakeholders and shares go in through the routes. A test seeds, sends a
// request, then compares the body or rereads the tables through count and stored_booking. Two
// derived fixtures add a request builder for the corrections, which write bookings themselves. The
// helpers share one counter, booking_id_, which does not learn of ids given out by a route, so
// seeding belongs before the first booking made through one.
class CapitalTest : public AnnualReportApiTest {
 protected:
  // A fatal failure in here, also one raised inside account(), makes googletest skip the test
  // body, so no test runs on half a chart of accounts.
  void SetUp() override {
    AnnualReportApiTest::SetUp();
    // The capital and current accounts the stakeholders name, the offset and inventory accounts the
    // bookings name; the journals are the test's own (the inventory mutation makes its memorial one).
    for (std::string_view id : {"0600", "0610", "0620", "0999", "1800", "3000"}) account(id);
    // The cost side of the inventory mutation posts to this account, so it is a profit-and-loss
    // account where the six above take the default type Balance. Tests that need a year's result
    // add 8000 and 4000 themselves.
    account("7000", "ProfitLoss");
    // Comes after the base set-up so that journals existing by then go too. The tests count
    // journals from zero: journals() must be 0 after an inventory no-op, and 1 in the correction
    // tests, which add their own BEGIN.
    ASSERT_TRUE(pool().execute("DELETE FROM journals"));
  }

  // A stakeholder created through the route from the body's members; its id.
  std::string stakeholder(std::string_view members) {
    // In the format string the doubled braces print one brace each and the middle pair takes the
    // members, so "name":"A" is sent as {"name":"A"}. The caller therefore passes members without
    // outer braces, and may include company_id to create the stakeholder elsewhere.
    auto created = post("/stakeholders", fmt::format("{{{}}}", members));
    // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and do not
    // compile in a function that returns a string. After a refused create the helper goes on and
    // the failure is still reported with the body.
    EXPECT_EQ(created.status, 200) << created.body;
    const json::Value body = body_json(created);
    const json::Value* id = body.find("id");
    // An answer without a string id gives an empty id, which later requests then carry.
    return id && id->is_string() ? id->as_string() : "";
  }

  // A ledger account of the company.
  void account(std::string_view id, std::string_view type = "Balance", std::string_view company = "default") {
    // The id is bound twice and so doubles as the description. ASSERT leaves this helper and not
    // the calling test: a failed insert is reported as fatal, but a test body that called it runs
    // on.
    ASSERT_TRUE(pool().execute(
        "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES (?1, ?2, ?2, ?3)",
        {company, id, type}));
  }

  // A booking stored as is: lines of (account, side, amount).
  void booking(std::int32_t year, int period, std::string_view journal,
               std::initializer_list<std::tuple<std::string_view, std::string_view, std::string_view>> lines,
               bool posted = true, std::string_view company = "default") {
    // Incremented before use, so the first booking of a test is number 1. The counter is shared by
    // all companies, which means ids are not restarted for a second company.
    const std::int64_t id = ++booking_id_;
    // Plain SQL, so nothing here checks that debits equal credits or that the journal and accounts
    // exist. The tests rely on that for one-sided bookings, the journal NOJOURNAL and account
    // 9999. The date is 15 January whatever the period: a booking in period 7 differs from one in
    // period 3 by period_number and not by its date.
    ASSERT_TRUE(
        pool().execute("INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, "
                       "date, is_posted) "
                       "VALUES (?1, ?2, ?3, 'b', ?4, ?5, ?6, ?7)",
                       {company, id, journal, period, year, fmt::format("{}-01-15", year), posted ? 1 : 0}));
    // Lines are numbered from 1 in the order given, which is the order stored_booking sorts by.
    int nr = 0;
    for (auto [account_id, side, amount] : lines) {
      // The tuple holds side before amount, while the columns take amount before debit_credit, so
      // the last two values are bound in swapped order. Both are strings; exchanging them would
      // still compile.
      ASSERT_TRUE(
          pool().execute("INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, "
                         "effective_date, description, "
                         "amount, debit_credit) VALUES (?1, ?2, ?3, ?4, ?5, 'l', ?6, ?7)",
                         {company, id, ++nr, account_id, fmt::format("{}-01-15", year), amount, side}));
    }
    // Moves the company's sequence up to the id just used. Without it, a booking later numbered
    // from this sequence could be given an id that a seeded booking already holds.
    ASSERT_TRUE(pool().execute(
        "INSERT OR REPLACE INTO sequences (company_id, name, value) VALUES (?1, 'transaction_id', ?2)", {company, id}));
  }

  // The type matters more than the id: a booking in an Opening journal counts towards the opening
  // balance whatever its period, and stays out of the year's result. A journal seeded twice is
  // replaced instead of failing, and the row is made for the default company.
  void journal(std::string_view id, std::string_view type) {
    ASSERT_TRUE(pool().execute(
        "INSERT OR REPLACE INTO journals (company_id, id, description, journal_type) VALUES ('default', ?1, ?1, ?2)",
        {id, type}));
  }

  // The stored booking as "journal|description|period|year|date" and its lines as
  // "account side amount description".
  std::vector<std::string> stored_booking(std::int64_t id) {
    std::vector<std::string> shown;
    auto head = pool().fetch_one(
        "SELECT journal_id, description, period_number, fiscal_year, date, currency, is_posted FROM transactions "
        "WHERE company_id = 'default' AND id = ?1",
        {id});
    // Lets a comparison fail with readable text. A refused request gives transaction_id -1, no
    // booking has that id, and the expected lines are then shown against "no booking".
    if (!head) return {"no booking"};
    // The head ends with the currency and the posted flag, so an expected "...|2024-01-01|EUR|1"
    // also proves that the correction was stored as posted.
    shown.push_back(fmt::format("{}|{}|{}|{}|{}|{}|{}", *head->lenient_text("journal_id"),
                                *head->lenient_text("description"), *head->lenient_int64("period_number"),
                                *head->lenient_int64("fiscal_year"), *head->lenient_text("date"),
                                *head->lenient_text("currency"), *head->lenient_int64("is_posted")));
    auto lines = pool().fetch_all(
        "SELECT account_id, debit_credit, amount, description, effective_date FROM transaction_lines "
        "WHERE company_id = 'default' AND transaction_id = ?1 ORDER BY line_nr",
        {id});
    // A failed query counts as no lines, leaving the head alone in the result. Amounts are read as
    // text, so the comparison is sensitive to scale: "500.00" and "500" differ.
    for (const auto& row : lines.value_or(std::vector<storage::Row>{})) {
      shown.push_back(fmt::format("{} {} {} {} {}", *row.lenient_text("account_id"), *row.lenient_text("debit_credit"),
                                  *row.lenient_text("amount"), *row.lenient_text("description"),
                                  *row.lenient_text("effective_date")));
    }
    return shown;
  }

  // Counts the rows of every company, posted or not, so a stray write for another company would
  // show up as well.
  std::int64_t bookings() { return count("SELECT COUNT(*) FROM transactions"); }
  std::int64_t journals() { return count("SELECT COUNT(*) FROM journals"); }

  // Gives -1 when the body is no object, lacks the member or holds something other than an integer
  // there, so error answers can be passed in without a crash.
  static std::int64_t transaction_id(const http::Response& response) {
    const json::Value body = body_json(response);
    const json::Value* id = body.is_object() ? body.find("transaction_id") : nullptr;
    return id ? id->as_i64().value_or(-1) : -1;
  }

  // googletest builds a new fixture object for each test, so the count starts again at 0 every
  // time.
  std::int64_t booking_id_ = 0;
};

// The tests compare whole bodies as text, so the order of members is part of what is checked: id,
// company_id and name first, then rest exactly as written, without a leading comma.
std::string stakeholder_json(std::string_view id, std::string_view name, std::string_view rest) {
  return fmt::format(R"({{"id":"{}","company_id":"default","name":"{}",{}}})", id, name, rest);
}

// ---------------------------------------------------------------- stakeholders

TEST_F(CapitalTest, AStakeholderCreatedWithANameTakesTheRegistersDefaults) {
  EXPECT_EQ(get("/stakeholders").body, "[]");
  auto created = post("/stakeholders", R"({"name":"Vennoot A","capital_account_id":"0600"})");
  ASSERT_EQ(created.status, 200);
  const std::string id = body_json(created).find("id")->as_string();
  // The pattern is that of a random (version 4) UUID in lower case: the third group starts with 4
  // and the fourth with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;
  EXPECT_EQ(created.body, fmt::format(R"({{"status":"created","id":"{}"}})", id));
  // Covers every member the request left out. The two percentages have defaults of different
  // scale, "100.00" and "0", and an account that was not given is listed as null, not omitted.
  EXPECT_EQ(get("/stakeholders").body,
            "[" +
                stakeholder_json(id, "Vennoot A",
                                 R"("role":"partner","share_pct":"100.00","capital_account_id":"0600",)"
                                 R"("current_account_id":null,"interest_rate_pct":"0","sort_order":0)") +
                "]");
  // The stakeholder belongs to the default company, which the create used without being told, so
  // another company's list stays empty.
  EXPECT_EQ(get("/stakeholders?company_id=acme").body, "[]");
}

TEST_F(CapitalTest, StakeholdersListBySortOrderThenNameInByteOrderWithTheirTextsAsSent) {
  // Created in the reverse of the expected order, so a list in order of creation would fail. Sort
  // order -5 comes first; the two with sort order 1 go by name, where "B" (0x42) precedes "a"
  // (0x61). An order that ignores case would put "a kleine" first.
  const std::string a = stakeholder(R"("name":"a kleine","sort_order":1,"share_pct":"100","interest_rate_pct":"7.50")");
  const std::string b = stakeholder(R"("name":"B grote","sort_order":1,"share_pct":"0.10","role":"shareholder")");
  const std::string c = stakeholder(R"("name":" Z ","sort_order":-5,"role":"member","current_account_id":"1800")");
  // Texts come back unchanged: the spaces around Z stay, and "0.10", "100" and "7.50" keep the
  // scale they were sent with.
  EXPECT_EQ(get("/stakeholders").body,
            "[" +
                stakeholder_json(c, " Z ",
                                 R"("role":"member","share_pct":"100.00","capital_account_id":null,)"
                                 R"("current_account_id":"1800","interest_rate_pct":"0","sort_order":-5)") +
                "," +
                stakeholder_json(b, "B grote",
                                 R"("role":"shareholder","share_pct":"0.10","capital_account_id":null,)"
                                 R"("current_account_id":null,"interest_rate_pct":"0","sort_order":1)") +
                "," +
                stakeholder_json(a, "a kleine",
                                 R"("role":"partner","share_pct":"100","capital_account_id":null,)"
                                 R"("current_account_id":null,"interest_rate_pct":"7.50","sort_order":1)") +
                "]");
}

TEST_F(CapitalTest, CreateRefusesBadInputInStepOrderAndStoresNothing) {
  const auto kRoles =
      "(must be one of: owner, partner, limited_partner, managing_partner, shareholder, board_member, member)";
  // Several bodies hold two faults, to pin which is reported first: a blank name wins over role x,
  // role x wins over share_pct abc, and share_pct wins over interest_rate_pct. Blank includes a
  // no-break space, and an empty role is an error, not a request for the default. Decimals allow
  // neither a leading space nor a comma.
  const std::tuple<std::string_view, int, std::string, std::string> cases[] = {
      {R"({"name":"A","role":"Partner"})", 400, fmt::format("Invalid stakeholder role 'Partner' {}", kRoles),
       "error.validation"},
      {R"({"name":"A","role":""})", 400, fmt::format("Invalid stakeholder role '' {}", kRoles), "error.validation"},
      {R"({"name":"   ","role":"x"})", 400, "error.annual_report.name_required", "error.annual_report.name_required"},
      {R"({"name":"\u00a0"})", 400, "error.annual_report.name_required", "error.annual_report.name_required"},
      {R"({"name":"A","role":"x","share_pct":"abc"})", 400, fmt::format("Invalid stakeholder role 'x' {}", kRoles),
       "error.validation"},
      {R"({"name":"A","share_pct":"abc","interest_rate_pct":"x"})", 400, "Invalid decimal for 'share_pct': abc",
       "error.validation"},
      {R"({"name":"A","share_pct":" 5"})", 400, "Invalid decimal for 'share_pct':  5", "error.validation"},
      {R"({"name":"A","interest_rate_pct":"1,5"})", 400, "Invalid decimal for 'interest_rate_pct': 1,5",
       "error.validation"},
  };
  for (const auto& [body, status, text, key] : cases) {
    auto refused = post("/stakeholders", body);
    EXPECT_EQ(refused.status, status) << body;
    EXPECT_EQ(error_text(refused), text) << body;
    EXPECT_EQ(error_key(refused), key) << body;
  }
  // The body reader refuses decimals sent as JSON numbers and a missing name.
  EXPECT_EQ(post("/stakeholders", R"({"name":"A","share_pct":50})").status, 422);
  EXPECT_EQ(post("/stakeholders", R"({"role":"owner"})").status, 422);
  // One count after all the refusals is enough, because nothing in this test creates a stakeholder
  // successfully.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stakeholders"), 0);
}

TEST_F(CapitalTest, UpdateLaysTheGivenFieldsOverTheStoredRow) {
  // Three fields are set here so that the updates below can show which survive: the name and the
  // interest rate are never sent again in an accepted update.
  const std::string id = stakeholder(R"("name":"Vennoot A","capital_account_id":"0600","interest_rate_pct":"4")");
  const std::string other = stakeholder(R"("company_id":"acme","name":"Elders")");

  // An explicit null counts as not given. The request succeeds, yet the listing below still shows
  // capital account 0600, so an account cannot be cleared this way.
  auto same = put("/stakeholders/update", fmt::format(R"({{"id":"{}","capital_account_id":null}})", id));
  EXPECT_EQ(same.body, fmt::format(R"({{"status":"updated","id":"{}"}})", id));
  auto changed = put("/stakeholders/update", fmt::format(R"({{"id":"{}","role":"owner","share_pct":"60",)"
                                                         R"("current_account_id":"1800","sort_order":3}})",
                                                         id));
  EXPECT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(get("/stakeholders").body,
            "[" +
                stakeholder_json(id, "Vennoot A",
                                 R"("role":"owner","share_pct":"60","capital_account_id":"0600",)"
                                 R"("current_account_id":"1800","interest_rate_pct":"4","sort_order":3)") +
                "]");

  // The first three aim at an existing stakeholder with one bad field each. The fourth uses the
  // same bad role as the first on the acme stakeholder and must give 404, which shows that the
  // lookup in the caller's company comes before validation.
  const std::tuple<std::string, int, std::string> refusals[] = {
      {fmt::format(R"({{"id":"{}","role":"Owner"}})", id), 400,
       "Invalid stakeholder role 'Owner' (must be one of: owner, partner, limited_partner, managing_partner, "
       "shareholder, board_member, member)"},
      {fmt::format(R"({{"id":"{}","name":" "}})", id), 400, "error.annual_report.name_required"},
      {fmt::format(R"({{"id":"{}","interest_rate_pct":"x"}})", id), 400, "Invalid decimal for 'interest_rate_pct': x"},
      // Another company's stakeholder is not found, before its other faults are looked at.
      {fmt::format(R"({{"id":"{}","role":"Owner"}})", other), 404, fmt::format("Stakeholder '{}' not found", other)},
      {R"({"id":"nope"})", 404, "Stakeholder 'nope' not found"},
  };
  for (const auto& [body, status, text] : refusals) {
    auto refused = put("/stakeholders/update", body);
    EXPECT_EQ(refused.status, status) << body;
    EXPECT_EQ(error_text(refused), text) << body;
  }
  // Checks that the refused updates changed nothing: the first row keeps its role and name, and
  // the acme row keeps the default role partner.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stakeholders WHERE role = 'owner' AND name = 'Vennoot A'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stakeholders WHERE company_id = 'acme' AND role = 'partner'"), 1);
}

TEST_F(CapitalTest, DeletingAStakeholderTakesItsProfitSharesOfEveryYear) {
  const std::string id = stakeholder(R"("name":"Vennoot A")");
  const std::string kept = stakeholder(R"("name":"Vennoot B")");
  // Two stakeholders with two years each make four share rows. After the delete, the counts of 0
  // and 2 show that all years of one go and those of the other stay.
  for (std::string_view who : {id, kept}) {
    for (int year : {2023, 2024}) {
      ASSERT_EQ(post("/profit-shares",
                     fmt::format(R"({{"stakeholder_id":"{}","fiscal_year":{},"share_pct":"50"}})", who, year))
                    .status,
                200);
    }
  }
  // Naming the wrong company must not delete anything. The next request proves it, as the same id
  // can still be deleted there.
  EXPECT_EQ(del(fmt::format("/stakeholders/delete?id={}&company_id=acme", id)).status, 404);
  auto deleted = del(fmt::format("/stakeholders/delete?id={}", id));
  EXPECT_EQ(deleted.body, R"({"status":"deleted"})");
  auto again = del(fmt::format("/stakeholders/delete?id={}", id));
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(error_text(again), fmt::format("Stakeholder '{}' not found", id));
  EXPECT_EQ(count("SELECT COUNT(*) FROM partner_profit_shares WHERE stakeholder_id = ?1", {id}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM partner_profit_shares WHERE stakeholder_id = ?1", {kept}), 2);
  EXPECT_EQ(del("/stakeholders/delete").status, 400);  // the query must name the id
}

// ---------------------------------------------------------------- profit shares

TEST_F(CapitalTest, AProfitShareIsSavedOncePerStakeholderAndYearAndListedAsSent) {
  const std::string id = stakeholder(R"("name":"Vennoot A")");
  auto saved =
      post("/profit-shares", fmt::format(R"({{"stakeholder_id":"{}","fiscal_year":2024,"share_pct":"50"}})", id));
  ASSERT_EQ(saved.status, 200) << saved.body;
  // The row id is read from the first answer instead of being assumed, and every later save for
  // this stakeholder and year must return the same one.
  const std::int64_t row = *body_json(saved).find("id")->as_i64();
  EXPECT_EQ(saved.body, fmt::format(R"({{"id":{},"status":"saved"}})", row));
  const std::string item =
      fmt::format(R"({{"id":{},"company_id":"default","stakeholder_id":"{}","fiscal_year":2024,"share_pct":"50",)"
                  R"("fixed_interest_amount":"0"}})",
                  row, id);
  // The member notes is absent while there is no note, unlike a stakeholder's missing accounts,
  // which are listed as null. The interest amount that was not sent is listed as "0".
  EXPECT_EQ(get("/profit-shares").body, fmt::format(R"({{"items":[{}]}})", item));

  // The same stakeholder and year again: the same row, its note set and then cleared.
  auto noted = post("/profit-shares", fmt::format(R"({{"id":999,"stakeholder_id":"{}","fiscal_year":2024,)"
                                                  R"("share_pct":"40.00","fixed_interest_amount":"12.5","notes":"n"}})",
                                                  id));
  // The id 999 in the body is ignored: stakeholder and year decide which row is written.
  EXPECT_EQ(noted.body, fmt::format(R"({{"id":{},"status":"saved"}})", row));
  EXPECT_EQ(get("/profit-shares?fiscal_year=2024").body,
            fmt::format(R"({{"items":[{{"id":{},"company_id":"default","stakeholder_id":"{}","fiscal_year":2024,)"
                        R"("share_pct":"40.00","fixed_interest_amount":"12.5","notes":"n"}}]}})",
                        row, id));
  // A save replaces the whole row instead of laying fields over it, as a stakeholder update does.
  // This body leaves out the interest and the note, so 12.5 falls back to "0" and the note
  // disappears, which makes the listing equal to the first one again.
  EXPECT_EQ(
      post("/profit-shares", fmt::format(R"({{"stakeholder_id":"{}","fiscal_year":2024,"share_pct":"50"}})", id)).body,
      saved.body);
  EXPECT_EQ(get("/profit-shares").body, fmt::format(R"({{"items":[{}]}})", item));

  // Every year newest first; one year alone; another company sees none.
  auto older =
      post("/profit-shares", fmt::format(R"({{"stakeholder_id":"{}","fiscal_year":2023,"share_pct":"1"}})", id));
  const std::int64_t older_row = *body_json(older).find("id")->as_i64();
  const std::string older_item =
      fmt::format(R"({{"id":{},"company_id":"default","stakeholder_id":"{}","fiscal_year":2023,"share_pct":"1",)"
                  R"("fixed_interest_amount":"0"}})",
                  older_row, id);
  EXPECT_EQ(get("/profit-shares").body, fmt::format(R"({{"items":[{},{}]}})", item, older_item));
  EXPECT_EQ(get("/profit-shares?fiscal_year=2023").body, fmt::format(R"({{"items":[{}]}})", older_item));
  EXPECT_EQ(get("/profit-shares?company_id=acme").body, R"({"items":[]})");
  EXPECT_EQ(get("/profit-shares?fiscal_year=x").status, 400);

  // With another company named, the share is not found and stays, as the successful delete after
  // it shows.
  EXPECT_EQ(del(fmt::format("/profit-shares/delete?id={}&company_id=acme", older_row)).status, 404);
  EXPECT_EQ(del(fmt::format("/profit-shares/delete?id={}", older_row)).body, R"({"status":"deleted"})");
  auto gone = del(fmt::format("/profit-shares/delete?id={}", older_row));
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(error_text(gone), fmt::format("ProfitShare '{}' not found", older_row));
}

// Only a stakeholder of the body's company takes a share: one of another company (whose deletion
// would otherwise remove this company's row) or none at all is not found, and nothing is written.
TEST_F(CapitalTest, AProfitShareIsRefusedForAStakeholderOutsideTheCompanyAndForBadInput) {
  const std::string own = stakeholder(R"("name":"Vennoot A")");
  const std::string foreign = stakeholder(R"("company_id":"acme","name":"Elders")");
  // The id is looked up exactly as sent, so the own stakeholder's id with a space on each side is
  // not found. An id of spaces alone is refused earlier, and before the amounts: that body also
  // has share_pct x, but the message is about the id. Exponent notation such as 1e3 is not
  // accepted as a number.
  const std::tuple<std::string, int, std::string> refusals[] = {
      {fmt::format(R"({{"stakeholder_id":"{}","fiscal_year":2024,"share_pct":"50"}})", foreign), 404,
       fmt::format("Stakeholder '{}' not found", foreign)},
      {R"({"stakeholder_id":"nope","fiscal_year":2024,"share_pct":"50"})", 404, "Stakeholder 'nope' not found"},
      {fmt::format(R"({{"stakeholder_id":" {} ","fiscal_year":2024,"share_pct":"50"}})", own), 404,
       fmt::format("Stakeholder ' {} ' not found", own)},
      {R"({"stakeholder_id":"  ","fiscal_year":2024,"share_pct":"x"})", 400, "stakeholder_id is verplicht"},
      {fmt::format(R"({{"stakeholder_id":"{}","fiscal_year":2024,"share_pct":""}})", own), 400,
       "share_pct '' is geen geldig getal"},
      {fmt::format(R"({{"stakeholder_id":"{}","fiscal_year":2024,"share_pct":"1","fixed_interest_amount":"1e3"}})",
                   own),
       400, "fixed_interest_amount '1e3' is geen geldig getal"},
  };
  for (const auto& [body, status, text] : refusals) {
    auto refused = post("/profit-shares", body);
    EXPECT_EQ(refused.status, status) << body;
    EXPECT_EQ(error_text(refused), text) << body;
  }
  EXPECT_EQ(error_key(post("/profit-shares", R"({"stakeholder_id":"","fiscal_year":2024,"share_pct":"1"})")),
            "error.validation");
  // A percentage sent as a JSON number is refused with 422, while a string that is no number gives
  // 400.
  EXPECT_EQ(
      post("/profit-shares", fmt::format(R"({{"stakeholder_id":"{}","fiscal_year":2024,"share_pct":50}})", own)).status,
      422);
  // Must come before the last request, which does store a share.
  EXPECT_EQ(count("SELECT COUNT(*) FROM partner_profit_shares"), 0);
  // Through acme itself the foreign stakeholder takes its share.
  EXPECT_EQ(post("/profit-shares", fmt::format(R"({{"company_id":"acme","stakeholder_id":"{}","fiscal_year":2024,)"
                                               R"("share_pct":"50"}})",
                                               foreign))
                .status,
            200);
}

// ---------------------------------------------------------------- the capital-mutation overview

TEST_F(CapitalTest, TheOverviewSumsEachStakeholdersAccountsAndSharesTheYearsResult) {
  account("8000", "ProfitLoss");
  account("4000", "ProfitLoss");
  journal("BEGIN", "Opening");
  journal("MEMO", "Memorial");
  // With no bookings the result is "0" without decimals. Below it becomes "1000.00", as its scale
  // then comes from the booked amounts.
  EXPECT_EQ(get("/capital-mutations?fiscal_year=2024").body, R"({"fiscal_year":2024,"net_result":"0","partners":[]})");

  // Result 1000.00: revenue 1200.00 less costs 200; not counted: period 0, the opening journal,
  // unposted bookings, other years, balance accounts and accounts without a ledger row.
  booking(2024, 3, "MEMO", {{"1100", "Debit", "1200.00"}, {"8000", "Credit", "1200.00"}});
  // The journal NOJOURNAL has no row, and its booking still counts as a cost of 200. A join that
  // dropped bookings without a journal row would give 1200.00.
  booking(2024, 4, "NOJOURNAL", {{"4000", "Debit", "200"}, {"1100", "Credit", "200"}});
  // This booking and the next four each break one condition and credit 999, so a single one let
  // through would turn the result from 1000.00 into 1999.00.
  booking(2024, 0, "MEMO", {{"8000", "Credit", "999"}});
  booking(2024, 5, "BEGIN", {{"8000", "Credit", "999"}});
  booking(2024, 5, "MEMO", {{"8000", "Credit", "999"}}, false);
  booking(2023, 5, "MEMO", {{"8000", "Credit", "999"}});
  booking(2024, 5, "MEMO", {{"9999", "Credit", "999"}});

  // Vennoot A: opening 1500.00 (period 0) + 100 (opening journal), withdrew 200 and 0.5,
  // contributed 50.
  const std::string a = stakeholder(R"("name":"Vennoot A","capital_account_id":"0600","current_account_id":"0610",)"
                                    R"("share_pct":"50","interest_rate_pct":"5")");
  // Counts as opening balance by its period. The next booking, in period 7, counts as opening by
  // its journal type, giving 1500.00 + 100 = 1600.00 over both accounts; it must not appear among
  // the contributions.
  booking(2024, 0, "BEGIN", {{"0600", "Credit", "1500.00"}, {"0999", "Debit", "1500.00"}});
  booking(2024, 7, "BEGIN", {{"0610", "Credit", "100"}});
  // Debits are withdrawals, 200 + 0.5 = 200.5, and the credit is a contribution of 50. The two
  // accounts are taken together, so it makes no difference which one a line is on.
  booking(2024, 6, "MEMO", {{"0610", "Debit", "200"}, {"0610", "Debit", "0.5"}, {"0600", "Credit", "50"}});
  // Unposted, so it must not raise the withdrawals; the booking after it lies in 2023 and must not
  // raise the opening balance.
  booking(2024, 6, "MEMO", {{"0610", "Debit", "1000"}}, false);
  booking(2023, 0, "BEGIN", {{"0600", "Credit", "1000"}});
  // Vennoot B: the year's own share and interest, only a current account.
  const std::string b = stakeholder(R"("name":"Vennoot B","current_account_id":"0620","sort_order":1)");
  ASSERT_EQ(post("/profit-shares", fmt::format(R"({{"stakeholder_id":"{}","fiscal_year":2024,"share_pct":"33.33",)"
                                               R"("fixed_interest_amount":"12.5"}})",
                                               b))
                .status,
            200);
  // A share for 2023 must not touch the 2024 overview: Vennoot A has none for 2024 and therefore
  // falls back to the 50 of the stakeholder itself.
  ASSERT_EQ(
      post("/profit-shares", fmt::format(R"({{"stakeholder_id":"{}","fiscal_year":2023,"share_pct":"1"}})", a)).status,
      200);
  // Vennoot C: no account, so no figures, whatever its share.
  const std::string c = stakeholder(R"("name":"Vennoot C","role":"limited_partner","sort_order":2)");
  ASSERT_EQ(
      post("/profit-shares", fmt::format(R"({{"stakeholder_id":"{}","fiscal_year":2024,"share_pct":"7"}})", c)).status,
      200);

  auto overview = get("/capital-mutations?fiscal_year=2024");
  ASSERT_EQ(overview.status, 200) << overview.body;
  // Vennoot A closes at 1600.00 - 200.5 + 50 + 500.00 = 1949.50. The 5 percent interest rate adds
  // nothing; the allowance comes from the year's fixed amount, which A lacks. Vennoot B gets 33.33
  // percent of 1000.00 = 333.30 plus 12.5 = 345.80, with the year's share in place of the default
  // 100.00. Vennoot C shows an error member where the others have figures, and the request as a
  // whole still succeeds.
  EXPECT_EQ(overview.body,
            fmt::format(R"({{"fiscal_year":2024,"net_result":"1000.00","partners":[)"
                        R"({{"stakeholder_id":"{}","name":"Vennoot A","role":"partner","share_pct":"50",)"
                        R"("account_ids":["0600","0610"],"opening_balance":"1600.00","withdrawals":"200.5",)"
                        R"("contributions":"50","interest_allowance":"0","profit_share_amount":"500.00",)"
                        R"("closing_balance":"1949.50"}},)"
                        R"({{"stakeholder_id":"{}","name":"Vennoot B","role":"partner","share_pct":"33.33",)"
                        R"("account_ids":["0620"],"opening_balance":"0","withdrawals":"0","contributions":"0",)"
                        R"("interest_allowance":"12.5","profit_share_amount":"333.30","closing_balance":"345.80"}},)"
                        R"({{"stakeholder_id":"{}","name":"Vennoot C","role":"limited_partner","share_pct":"7",)"
                        R"("error":"geen kapitaal- of rekening-courantrekening gekoppeld"}}]}})",
                        a, b, c));
  EXPECT_EQ(get("/capital-mutations").status, 400);
  EXPECT_EQ(get("/capital-mutations?fiscal_year=2024&company_id=acme").body,
            R"({"fiscal_year":2024,"net_result":"0","partners":[]})");
}

// The shown figures are rounded half to even to two decimals (never padded); the closing balance
// is summed from the unrounded ones.
TEST_F(CapitalTest, TheOverviewRoundsHalfToEvenAndLossesLowerTheClosingBalance) {
  account("8000", "ProfitLoss");
  // At 50 percent, odd cents land exactly on a half: 0.25 gives 0.125, which goes to 0.12, and
  // 0.27 gives 0.135, which goes to 0.14. Rounding halves up would fail the first case and
  // rounding them down the second. The loss of 3 gives -1.5, shown without a padded zero.
  const std::string id = stakeholder(R"("name":"Vennoot A","capital_account_id":"0600","share_pct":"50")");
  const std::pair<std::string_view, std::string_view> cases[] = {
      // result, then profit share and closing balance
      {"0.25", R"("profit_share_amount":"0.12","closing_balance":"0.12")"},
      {"0.27", R"("profit_share_amount":"0.14","closing_balance":"0.14")"},
      {"-3", R"("profit_share_amount":"-1.5","closing_balance":"-1.5")"},
  };
  for (const auto& [result, shown] : cases) {
    // Without this, the results of the cases would add up, the second becoming 0.52. The id
    // counter runs on, so a new booking does not reuse the number of a deleted one.
    ASSERT_TRUE(pool().execute("DELETE FROM transactions"));
    // starts_with serves twice: as the choice of side and, converted to 0 or 1, as the number of
    // characters to cut off. So "-3" becomes a debit of 3, and "0.25" stays a credit of 0.25.
    booking(2024, 3, "MEMO",
            {{"8000", result.starts_with('-') ? "Debit" : "Credit", result.substr(result.starts_with('-'))}});
    auto overview = get("/capital-mutations?fiscal_year=2024");
    EXPECT_NE(overview.body.find(shown), std::string::npos) << result << ": " << overview.body;
  }
}

// ---------------------------------------------------------------- the capital correction

class CapitalCorrectionTest : public CapitalTest {
 protected:
  // Every test starts with one booking, one journal and an opening balance of 1500.00 on account
  // 0600; the counts of 1 and 2 further on build on that.
  void SetUp() override {
    CapitalTest::SetUp();
    journal("BEGIN", "Opening");
    partner_ = stakeholder(R"("name":"Vennoot A","capital_account_id":"0600")");
    booking(2024, 0, "BEGIN", {{"0600", "Credit", "1500.00"}, {"0999", "Debit", "1500.00"}});
  }
  // The extra text is spliced in just before the closing brace, so it must begin with a comma. It
  // can add members but not override those already present: a repeated one is refused as a
  // duplicate field.
  http::Response correct(std::string_view target, std::string_view extra = "") {
    return post("/capital-mutations/book-correction",
                fmt::format(R"({{"fiscal_year":2024,"stakeholder_id":"{}","target_opening_balance":"{}",)"
                            R"("offset_account_id":"0999"{}}})",
                            partner_, target, extra));
  }
  // The id of the stakeholder made in SetUp, which correct() puts in each request.
  std::string partner_;
};

TEST_F(CapitalCorrectionTest, TheOpeningBalanceIsBookedToTheTargetOnceAndThenAgrees) {
  const std::int64_t before = bookings();
  // The comparison is numeric, so 1500 agrees with 1500.00, while the answer shows both figures at
  // their own scale.
  auto agrees = correct("1500");
  EXPECT_EQ(agrees.body, R"({"status":"no-op","current_opening_balance":"1500.00","target_opening_balance":"1500",)"
                         R"("correction_amount":"0"})");
  EXPECT_EQ(bookings(), before);

  auto booked = correct("2000");
  ASSERT_EQ(booked.status, 200) << booked.body;
  const std::int64_t id = transaction_id(booked);
  EXPECT_EQ(booked.body,
            fmt::format(R"({{"status":"booked","transaction_id":{},"current_opening_balance_before":"1500.00",)"
                        R"("target_opening_balance":"2000","correction_amount":"500.00","target_account_id":"0600",)"
                        R"("offset_account_id":"0999"}})",
                        id));
  // The correction is target minus current, 2000 - 1500.00 = 500.00, and a positive one credits
  // the capital account. Period 0 and 1 January make it part of the opening balance, which is what
  // lets the next request find the target reached.
  EXPECT_EQ(
      stored_booking(id),
      (std::vector<std::string>{"BEGIN|Kapitaal-correctie Vennoot A volgens accountant 2024|0|2024|2024-01-01|EUR|1",
                                "0600 Credit 500.00 Correctie opening 1-1-2024 2024-01-01",
                                "0999 Debit 500.00 Tegenrekening kapitaal-correctie Vennoot A 2024-01-01"}));
  EXPECT_EQ(correct("2000.0").body,
            R"({"status":"no-op","current_opening_balance":"2000.00","target_opening_balance":"2000.0",)"
            R"("correction_amount":"0"})");

  // Below the books: the target is debited and the correction is negative.
  auto lower = correct("1800", R"(,"description":"Eigen tekst","journal_id":"OPEN2")");
  // 1800 - 2000.00 = -200.00. The answer carries the sign, while the booking stores 200.00 and
  // swaps the sides of its two lines.
  const std::int64_t lowered = transaction_id(lower);
  EXPECT_NE(lower.body.find(R"("correction_amount":"-200.00")"), std::string::npos) << lower.body;
  EXPECT_EQ(stored_booking(lowered),
            (std::vector<std::string>{"OPEN2|Eigen tekst|0|2024|2024-01-01|EUR|1",
                                      "0600 Debit 200.00 Correctie opening 1-1-2024 2024-01-01",
                                      "0999 Credit 200.00 Tegenrekening kapitaal-correctie Vennoot A 2024-01-01"}));
  // A missing journal is made an opening journal, so the booking counts in the opening figure.
  EXPECT_EQ(count("SELECT COUNT(*) FROM journals WHERE id = 'OPEN2' AND description = 'Opening balance' "
                  "AND journal_type = 'Opening'"),
            1);
  // Position 1 is directly behind the opening brace, so status must be the first member. The
  // answer also shows that the booking in OPEN2 was counted: 2000.00 - 200.00 is now the balance.
  EXPECT_EQ(correct("1800").body.find(R"("status":"no-op")"), 1u);
}

TEST_F(CapitalCorrectionTest, BadInputIsRefusedInStepOrderAndNothingIsWritten) {
  const std::string bare = stakeholder(R"("name":"Zonder")");
  const std::string current_only = stakeholder(R"("name":"RC","current_account_id":"0610")");
  // The acme stakeholder's capital account carries the same number as the partner's, so a lookup
  // that ignored the company would have an account to work with.
  account("0600", "Balance", "acme");
  const std::string foreign = stakeholder(R"("company_id":"acme","name":"Elders","capital_account_id":"0600")");
  auto body = [](std::string_view who, std::string_view target, std::string_view extra = "") {
    return fmt::format(R"({{"fiscal_year":2024,"stakeholder_id":"{}","target_opening_balance":"{}",)"
                       R"("offset_account_id":"0999"{}}})",
                       who, target, extra);
  };
  // The first body has both a bad target and an unknown stakeholder, and the target is reported. A
  // current account does not stand in for a missing capital account: the stakeholder RC is refused
  // just like the one without accounts. The last body repeats fiscal_year through the extra text
  // and fails on the duplicate, before the year itself matters.
  const std::tuple<std::string, int, std::string> refusals[] = {
      {body("nope", "x"), 400, "target_opening_balance 'x' is geen geldig getal"},
      {body("nope", "1"), 404, "Stakeholder 'nope' not found"},
      {body(foreign, "1"), 404, fmt::format("Stakeholder '{}' not found", foreign)},
      {body(bare, "1"), 400, "Geen target_account_id opgegeven en vennoot heeft geen capital_account_id"},
      {body(current_only, "1"), 400, "Geen target_account_id opgegeven en vennoot heeft geen capital_account_id"},
      {body(partner_, "1", R"(,"target_account_id":"0999")"), 400,
       "target_account_id en offset_account_id moeten verschillend zijn"},
      {body(partner_, "1", R"(,"fiscal_year":40000)"), 422, "duplicate field `fiscal_year`"},
  };
  for (const auto& [request, status, text] : refusals) {
    auto refused = post("/capital-mutations/book-correction", request);
    EXPECT_EQ(refused.status, status) << request;
    EXPECT_NE(error_text(refused).find(text), std::string::npos) << request << ": " << refused.body;
  }
  // Written out in full because adding the year through the lambda's extra text would repeat the
  // field. The year can be read as a number, but no date can be made from it, hence 400 and not
  // 422.
  auto far = post("/capital-mutations/book-correction",
                  fmt::format(R"({{"fiscal_year":40000,"stakeholder_id":"{}","target_opening_balance":"1",)"
                              R"("offset_account_id":"0999"}})",
                              partner_));
  EXPECT_EQ(far.status, 400);
  EXPECT_EQ(error_key(far), "error.invalid_date");
  EXPECT_EQ(error_text(far), "error.invalid_date|year=40000&month=1&day=1");
  EXPECT_EQ(post("/capital-mutations/book-correction",
                 fmt::format(R"({{"fiscal_year":2024,"stakeholder_id":"{}","target_opening_balance":2000,)"
                             R"("offset_account_id":"0999"}})",
                             partner_))
                .status,
            422);
  // The one booking and the one journal are those from SetUp, so a refused request does not leave
  // a journal behind either.
  EXPECT_EQ(bookings(), 1);
  EXPECT_EQ(journals(), 1);

  // A stakeholder without accounts is measured on the target account alone.
  auto alone = post("/capital-mutations/book-correction", body(bare, "1500.00", R"(,"target_account_id":"0600")"));
  // Account 0600 holds the 1500.00 booked for the other stakeholder. That this one agrees with the
  // target shows the balance is read from the account named in the request.
  EXPECT_EQ(alone.body.find(R"("status":"no-op")"), 1u) << alone.body;
}

// The correction books: it needs `booking.create` in the company, an open period, and two
// requests at once book it once.
TEST_F(CapitalCorrectionTest, TheCorrectionIsABookingWriteLikeAnyOther) {
  // This user has a session and access to the company, but a role without the right to book. The
  // refusal comes as 400 with its own key, not as 403.
  const auto client = session_header(add_session(add_user("klant", {{"default", "Klant"}}, {"default"})));
  auto refused = call_json("POST", "/api/v1/annual-report/capital-mutations/book-correction", {client},
                           fmt::format(R"({{"fiscal_year":2024,"stakeholder_id":"{}","target_opening_balance":"1",)"
                                       R"("offset_account_id":"0999"}})",
                                       partner_));
  EXPECT_EQ(refused.status, 400) << refused.body;
  EXPECT_EQ(error_key(refused), "error.permission_denied");
  EXPECT_EQ(bookings(), 1);

  constexpr int kRequests = 4;
  // Sized beforehand so that each thread writes its own element and the vector never moves; no
  // lock is needed. The answers are read after all threads have joined.
  std::vector<std::string> answers(kRequests);
  std::vector<std::thread> threads;
  // The index is captured by value, since the loop changes it while threads are starting.
  for (int i = 0; i < kRequests; ++i) threads.emplace_back([&, i] { answers[i] = correct("2500").body; });
  for (auto& thread : threads) thread.join();
  // One request books 2500 - 1500.00 and the other three then find the target reached. If reading
  // the balance and booking were not one step, all four could see 1500.00 and together lift it to
  // 5500.00.
  EXPECT_EQ(std::ranges::count_if(answers, [](const std::string& a) { return a.find("\"booked\"") != a.npos; }), 1);
  EXPECT_EQ(std::ranges::count_if(answers, [](const std::string& a) { return a.find("\"no-op\"") != a.npos; }),
            kRequests - 1);
  EXPECT_EQ(bookings(), 2);

  // Closes period 1, although the correction is stored in period 0. Its date, 1 January, lies
  // within this period, and that is enough to refuse it.
  ASSERT_TRUE(pool().execute(
      "INSERT INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, end_date, status) "
      "VALUES ('default', 2024, 1, 'Periode 1', '2024-01-01', '2024-01-31', 'Closed')"));
  auto closed = correct("3000");
  EXPECT_EQ(closed.status, 403);
  EXPECT_EQ(error_key(closed), "error.period_closed");
  EXPECT_EQ(correct("2500").body.find(R"("status":"no-op")"), 1u);  // nothing to book is no booking write
  EXPECT_EQ(bookings(), 2);
}

// ---------------------------------------------------------------- the inventory mutation

class InventoryTest : public CapitalTest {
 protected:
  // Account numbers and year are fixed here, and members must start with a comma. Tests that need
  // another account or year call post directly, as repeating a member would be refused as a
  // duplicate.
  http::Response mutate(std::string_view members) {
    return post(
        "/capital-mutations/book-voorraadmutation",
        fmt::format(R"({{"fiscal_year":2024,"voorraad_account_id":"3000","kostprijs_account_id":"7000"{}}})", members));
  }
};

TEST_F(InventoryTest, AGivenMutationIsBookedInItsPeriodOfTheMemoJournal) {
  // Zero is judged by value, so "0.00" books nothing and is answered as "0". The balances are null
  // because a given amount does not need one, and the counts below show that the MEMO journal is
  // not made for nothing either.
  auto nothing = mutate(R"(,"mutation_amount":"0.00")");
  EXPECT_EQ(nothing.body, R"({"status":"no-op","current_closing_balance":null,"target_closing_balance":null,)"
                          R"("correction_amount":"0"})");
  EXPECT_EQ(bookings(), 0);
  EXPECT_EQ(journals(), 0);

  // A negative amount lowers the stock: the inventory account is credited and the cost account
  // debited, both for 10. The answer keeps the minus sign.
  auto lowered = mutate(R"(,"mutation_amount":"-10","period_number":3)");
  ASSERT_EQ(lowered.status, 200) << lowered.body;
  const std::int64_t id = transaction_id(lowered);
  EXPECT_EQ(lowered.body,
            fmt::format(R"({{"status":"booked","transaction_id":{},"current_closing_balance_before":null,)"
                        R"("target_closing_balance":null,"correction_amount":"-10","voorraad_account_id":"3000",)"
                        R"("kostprijs_account_id":"7000"}})",
                        id));
  EXPECT_EQ(stored_booking(id), (std::vector<std::string>{"MEMO|Voorraadmutatie 2024 (correctie naar target)|3|2024|"
                                                          "2024-03-28|EUR|1",
                                                          "3000 Credit 10 Voorraad correctie 2024-03-28",
                                                          "7000 Debit 10 Kostprijs aanpassing 2024-03-28"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM journals WHERE id = 'MEMO' AND description = 'Memoriaal' "
                  "AND journal_type = 'Memorial'"),
            1);

  // The period decides the day: 12 (also when absent) the 31st of December, any other the 28th of
  // its month; the booking keeps the period as given. A period the year does not have is refused.
  const std::pair<std::string_view, std::string_view> periods[] = {{"", "|12|2024|2024-12-31|"},
                                                                   {R"(,"period_number":0)", "|0|2024|2024-01-28|"}};
  // Without a period the booking goes to period 12, dated 31 December. Period 0 is dated in
  // January like period 1, yet is stored as 0.
  for (const auto& [members, shown] : periods) {
    auto booked = mutate(fmt::format(R"(,"mutation_amount":"1.5","description":"D"{})", members));
    ASSERT_EQ(booked.status, 200) << members << booked.body;
    const auto stored = stored_booking(transaction_id(booked));
    EXPECT_EQ(stored.at(0), fmt::format("MEMO|D{}EUR|1", shown)) << members;
    // Sixteen characters reach just into the line's description, enough to check account, side and
    // amount; a positive amount debits the inventory.
    EXPECT_EQ(stored.at(1).substr(0, 16), "3000 Debit 1.5 V") << members;
  }
  const std::int64_t booked_before = bookings();
  // 13 and 255 can be read but are no periods of the year, so they fail with 400. The 256 sent
  // below is refused while reading the body, hence its 422.
  for (std::string_view period : {"13", "255"}) {
    auto refused = mutate(fmt::format(R"(,"mutation_amount":"1","period_number":{})", period));
    EXPECT_EQ(refused.status, 400) << refused.body;
    EXPECT_EQ(error_key(refused), "error.booking.unknown_period") << period;
  }
  EXPECT_EQ(bookings(), booked_before);
  EXPECT_EQ(mutate(R"(,"mutation_amount":"1","period_number":256)").status, 422);
  EXPECT_EQ(mutate(R"(,"mutation_amount":"1","period_number":3,"journal_id":"VRD")").status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM journals WHERE id = 'VRD' AND journal_type = 'Memorial'"), 1);
}

TEST_F(InventoryTest, AClosingBalanceIsReachedFromTheYearsBalanceOfTheInventoryAccount) {
  // Together with the next booking this makes 100.00 + 20 = 120.00: period 0 counts towards the
  // balance. The two 999 debits after them, one in 2023 and one unposted, must stay out.
  booking(2024, 2, "INK", {{"3000", "Debit", "100.00"}, {"1600", "Credit", "100.00"}});
  booking(2024, 0, "BEGIN", {{"3000", "Debit", "20"}});
  booking(2023, 5, "INK", {{"3000", "Debit", "999"}});
  booking(2024, 5, "INK", {{"3000", "Debit", "999"}}, false);

  // Books 250 - 120.00 = 130.00. The next request finds 250.00, which equals 250.000 in value, so
  // it is a no-op.
  auto raised = mutate(R"(,"target_closing_balance":"250")");
  ASSERT_EQ(raised.status, 200) << raised.body;
  EXPECT_EQ(raised.body,
            fmt::format(R"({{"status":"booked","transaction_id":{},"current_closing_balance_before":"120.00",)"
                        R"("target_closing_balance":"250","correction_amount":"130.00","voorraad_account_id":"3000",)"
                        R"("kostprijs_account_id":"7000"}})",
                        transaction_id(raised)));
  EXPECT_EQ(mutate(R"(,"target_closing_balance":"250.000")").body,
            R"({"status":"no-op","current_closing_balance":"250.00","target_closing_balance":"250.000",)"
            R"("correction_amount":"0"})");
  // Both given: the amount is booked, no balance is read or shown.
  auto both = mutate(R"(,"mutation_amount":"5","target_closing_balance":"abc")");
  // The target abc would be refused if it were read. Here it is passed over, and the answer shows
  // null for it.
  EXPECT_NE(both.body.find(R"("current_closing_balance_before":null,"target_closing_balance":null,)"
                           R"("correction_amount":"5")"),
            std::string::npos)
      << both.body;

  // An inventory account that does not exist: not found for a target, booked for an amount.
  auto missing = post("/capital-mutations/book-voorraadmutation",
                      R"({"fiscal_year":2024,"voorraad_account_id":"3100","kostprijs_account_id":"7000",)"
                      R"("target_closing_balance":"1"})");
  // With a target the account's balance has to be read first, so an unknown inventory account
  // gives 404.
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(error_text(missing), "LedgerAccount '3100' not found");
}

TEST_F(InventoryTest, BadInputIsRefusedAndNothingIsWritten) {
  // When the amount is bad and a target is present, the amount is still the one reported. An empty
  // target is an invalid number, whereas null for both members counts as giving neither.
  const std::tuple<std::string, int, std::string> refusals[] = {
      {R"(,"kostprijs_account_id":"3000","mutation_amount":"x")", 422, "duplicate field `kostprijs_account_id`"},
      {R"(,"mutation_amount":"x","target_closing_balance":"1")", 400, "mutation_amount 'x' is geen geldig getal"},
      {R"(,"target_closing_balance":"")", 400, "target_closing_balance '' is geen geldig getal"},
      {R"(,"period_number":3)", 400, "Geef mutation_amount óf target_closing_balance mee"},
      {R"(,"mutation_amount":null,"target_closing_balance":null)", 400,
       "Geef mutation_amount óf target_closing_balance mee"},
  };
  for (const auto& [members, status, text] : refusals) {
    auto refused = mutate(members);
    EXPECT_EQ(refused.status, status) << members;
    EXPECT_NE(error_text(refused).find(text), std::string::npos) << members << ": " << refused.body;
  }
  // The amount x is invalid too, but the message is about the accounts, so their comparison comes
  // before the amount is read.
  auto same = post("/capital-mutations/book-voorraadmutation",
                   R"({"fiscal_year":2024,"voorraad_account_id":"3000","kostprijs_account_id":"3000",)"
                   R"("mutation_amount":"x"})");
  EXPECT_EQ(same.status, 400);
  EXPECT_EQ(error_text(same), "voorraad_account_id en kostprijs_account_id moeten verschillend zijn");
  auto far = post("/capital-mutations/book-voorraadmutation",
                  R"({"fiscal_year":-40000,"voorraad_account_id":"3000","kostprijs_account_id":"7000",)"
                  R"("mutation_amount":"1","period_number":3})");
  EXPECT_EQ(far.status, 400);
  // The message shows period and year as sent; period 3 exists, so it is the year from which no
  // date can be made.
  EXPECT_EQ(error_text(far), "Ongeldige periode/datum: 3/-40000");
  EXPECT_EQ(mutate(R"(,"mutation_amount":10)").status, 422);

  ASSERT_TRUE(pool().execute(
      "INSERT INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, end_date, status) "
      "VALUES ('default', 2024, 12, 'Periode 12', '2024-12-01', '2024-12-31', 'Closed')"));
  // No period is given, so the default 12 applies, which was closed just above. The 403 must come
  // without a booking and, as the counts below show, without a MEMO journal left behind.
  auto closed = mutate(R"(,"mutation_amount":"1")");
  EXPECT_EQ(closed.status, 403);
  EXPECT_EQ(error_text(closed), "Period 12 of year 2024 is closed");
  EXPECT_EQ(bookings(), 0);
  EXPECT_EQ(journals(), 0);
}

// Two closing-balance requests at once read the balance one after the other: one books.
TEST_F(InventoryTest, ConcurrentClosingBalanceRequestsBookOnce) {
  constexpr int kRequests = 4;
  std::vector<std::string> answers(kRequests);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRequests; ++i) {
    // Starts from an empty account, so each request on its own would book 75. If all four read the
    // balance before any booked, the stock would end at 300.
    threads.emplace_back([&, i] { answers[i] = mutate(R"(,"target_closing_balance":"75")").body; });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::ranges::count_if(answers, [](const std::string& a) { return a.find("\"booked\"") != a.npos; }), 1);
  // Checked in the table as well as in the answers, so a booking that was stored but not reported
  // would also fail the test.
  EXPECT_EQ(bookings(), 1);
}

}  // namespace
}  // namespace mendavor::api::testing
