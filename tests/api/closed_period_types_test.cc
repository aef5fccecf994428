// The type of an account or journal decides where its bookings count; a change of it while a
// closed period holds such bookings would move that period's figures. Refused with 409 naming the
// period, on the direct routes and when an approved held change is carried out; other changes,
// and type changes of what only open periods hold, go through.
#include <gtest/gtest.h>

#include "fiscal_fixture.h"
#include "ledger/books.h"
#include "master_data/held_change_apply.h"

namespace mendavor::api::testing {
namespace {

class ClosedPeriodTypesTest : public FiscalApiTest {
 protected:
  void SetUp() override {
    FiscalApiTest::SetUp();
    add_accounts({{"11000", "Balance"}, {"45000", "ProfitLoss"}, {"40000", "ProfitLoss"}, {"80000", "ProfitLoss"}});
    ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "default", 2025));
    ASSERT_TRUE(
        pool().execute("INSERT INTO journals (company_id, id, description, journal_type) VALUES "
                       "('default', 'J3', 'Kas', 'Cash')"));
    // March: the memorial journal, 11000 and 45000. April: 40000 and 80000, and journal J3.
    ASSERT_EQ(book(2025, 3, "2025-03-10", {{"45000", "Debit", "30.00"}, {"11000", "Credit", "30.00"}}).status, 200);
    ASSERT_EQ(book(2025, 4, "2025-04-10", {{"40000", "Debit", "5.00"}, {"80000", "Credit", "5.00"}}).status, 200);
    ASSERT_TRUE(pool().execute("UPDATE transactions SET journal_id = 'J3' WHERE period_number = 4"));
    ASSERT_TRUE(pool().execute(
        "UPDATE fiscal_periods SET status = 'Closed' WHERE company_id = 'default' AND fiscal_year = 2025 "
        "AND period_number = 3"));
  }

  std::string stored(std::string_view sql) {
    auto row = pool().fetch_one(sql);
    return row ? row->lenient_text("v").value_or("NULL") : "";
  }
};

TEST_F(ClosedPeriodTypesTest, ATypeChangeIsRefusedWhileAClosedPeriodHoldsItsBookings) {
  struct Case {
    std::string_view target;
    std::string body;
    int status;
    std::string_view key;  // of a refusal
    std::string_view check;
    std::string_view after;
  };
  const Case cases[] = {
      {"/api/v1/ledger/update",
       R"({"company_id":"default","id":"45000","description":"Huur","account_type":"Balance"})", 409,
       "error.account.type_in_closed_period", "SELECT account_type AS v FROM ledger_accounts WHERE id = '45000'",
       "ProfitLoss"},
      {"/api/v1/ledger/update",
       R"({"company_id":"default","id":"11000","description":"Bank","account_type":"ProfitLoss"})", 409,
       "error.account.type_in_closed_period", "SELECT account_type AS v FROM ledger_accounts WHERE id = '11000'",
       "Balance"},
      {"/api/v1/journals/update",
       R"({"company_id":"default","id":"MEMO","description":"Memoriaal","journal_type":"Opening"})", 409,
       "error.journal.type_in_closed_period", "SELECT journal_type AS v FROM journals WHERE id = 'MEMO'", "Memorial"},
      // The same type with another description changes nothing the period shows.
      {"/api/v1/ledger/update",
       R"({"company_id":"default","id":"45000","description":"Huur","account_type":"ProfitLoss"})", 200, "",
       "SELECT account_type || ' ' || description AS v FROM ledger_accounts WHERE id = '45000'", "ProfitLoss Huur"},
      {"/api/v1/journals/update",
       R"({"company_id":"default","id":"MEMO","description":"Memo","journal_type":"Memorial"})", 200, "",
       "SELECT description AS v FROM journals WHERE id = 'MEMO'", "Memo"},
      // What only an open period holds may change its type.
      {"/api/v1/ledger/update",
       R"({"company_id":"default","id":"40000","description":"40000","account_type":"Balance"})", 200, "",
       "SELECT account_type AS v FROM ledger_accounts WHERE id = '40000'", "Balance"},
      {"/api/v1/journals/update", R"({"company_id":"default","id":"J3","description":"Kas","journal_type":"Bank"})",
       200, "", "SELECT journal_type AS v FROM journals WHERE id = 'J3'", "Bank"},
  };
  // Read from the period totals, and from the bookings while the totals are not added up yet.
  for (bool totals : {true, false}) {
    if (!totals) ASSERT_TRUE(pool().execute("DELETE FROM period_account_totals_complete"));
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("{} {} totals {}", c.target, c.body, totals));
      auto answer = call_json("PUT", c.target, {admin_}, c.body);
      EXPECT_EQ(answer.status, c.status) << answer.body;
      if (c.status == 409) {
        EXPECT_EQ(error_key(answer), c.key);
        const json::Value body = body_json(answer);
        const std::string id = json::parse(c.body)->find("id")->as_string();
        EXPECT_EQ(json::to_string(*body.find("error_params")),
                  fmt::format(R"({{"id":"{}","year":"2025","period":"3"}})", id));
        EXPECT_TRUE(body.find("error")->as_string().ends_with(
            "has bookings in closed period 3 of 2025: its type cannot change"))
            << answer.body;
      }
      EXPECT_EQ(stored(c.check), c.after);
    }
    ASSERT_TRUE(pool().execute("UPDATE ledger_accounts SET account_type = 'ProfitLoss' WHERE id = '40000'"));
    ASSERT_TRUE(pool().execute("UPDATE journals SET journal_type = 'Cash' WHERE id = 'J3'"));
  }
}

// A change held for approval is checked when it is carried out: the period may have closed since.
TEST_F(ClosedPeriodTypesTest, AnApprovedHeldTypeChangeIsRefusedTheSameWay) {
  const std::pair<approvals::HeldChange, std::string_view> held[] = {
      {{.id = "pc_1",
        .entity_type = "ledger_account",
        .operation = "update",
        .entity_id = "45000",
        .payload_json = R"({"company_id":"default","id":"45000","description":"Huur","account_type":"Balance"})"},
       "update ledger: Account '45000' has bookings in closed period 3 of 2025: its type cannot change"},
      {{.id = "pc_2",
        .entity_type = "journal",
        .operation = "update",
        .entity_id = "MEMO",
        .payload_json = R"({"company_id":"default","id":"MEMO","description":"Memo","journal_type":"Opening"})"},
       "update journal: Journal 'MEMO' has bookings in closed period 3 of 2025: its type cannot change"},
  };
  for (const auto& [change, refusal] : held) {
    auto tx = pool().begin_immediate();
    ASSERT_TRUE(tx);
    auto applied = master_data::apply_held_change(*tx, "default", change);
    ASSERT_FALSE(applied) << change.entity_type;
    EXPECT_EQ(applied.error(), refusal);
  }
  EXPECT_EQ(stored("SELECT account_type AS v FROM ledger_accounts WHERE id = '45000'"), "ProfitLoss");
  EXPECT_EQ(stored("SELECT journal_type AS v FROM journals WHERE id = 'MEMO'"), "Memorial");
}

}  // namespace
}  // namespace mendavor::api::testing
