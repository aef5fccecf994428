// A failing approval engine on every route that books: the database refuses the engine's
// approval requests (a trigger that raises), so a rule that applies cannot be recorded. Every
// route then holds its booking and says so, and when even the hold fails it says that the booking
// stays posted; the log says which.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "fiscal_fixture.h"
#include "integrations/context.h"
#include "integrations/registry.h"
#include "support/log_capture.h"

namespace mendavor::api::testing {
namespace {

// Sends each request of one route table twice against a seeded database, first with the hold able
// to succeed, then with a second trigger that makes it fail. The fixture supplies the accounts,
// journals, template, rule and first trigger; each table entry sends its request through the
// fixture's public helpers and names the path to is_posted in its answer. The test then checks
// that value against the transactions row and the captured log. Database state carries over from
// round to round, so each round begins by clearing what the previous one left.
class ApprovalFailureTest : public FiscalApiTest {
 protected:
  void SetUp() override {
    FiscalApiTest::SetUp();
    // The key has to be filled before the next statement passes it into the integrations context,
    // and that context is set before build_router() runs.
    key_.fill(0x24);
    state_.integrations = std::make_shared<const integrations::IntegrationsContext>(integrations::IntegrationsContext{
        state_.pool, key_, std::make_shared<integrations::Registry>(integrations::build_provider_registry())});
    build_router();
    add_accounts({{"1100", "Balance"},
                  {"1600", "Balance"},
                  {"4000", "ProfitLoss"},
                  {"8000", "ProfitLoss"},
                  {"30000", "Balance"},
                  {"11000", "Balance"}});
    // Pins the time, so code that asks the clock gets the same day on every run; the template
    // request, for one, carries no date of its own. TearDown lifts the pin.
    clock::set_for_testing(*clock::parse_rfc3339("2024-05-15T12:00:00+00:00"));
    // The rule applies to any debit above 0, so a booking of 10.00 triggers it. It is soft, not
    // the hard mode that holds a booking back by itself. 'int1', 't1' and 'MEMO' are named
    // literally in the requests below, so rename them together.
    ASSERT_TRUE(pool().execute_batch(
        "INSERT OR IGNORE INTO journals (company_id, id, description, journal_type) VALUES ('default', 'MEMO', 'Memo', "
        "'Memorial'), ('default', 'INKOOP', 'Inkoop', 'Purchase'), ('default', 'VERKOOP', 'Verkoop', 'Sales');"
        "INSERT INTO integrations (id, company_id, provider, name, credentials_encrypted, sync_journal_id, "
        "created_at, updated_at) VALUES ('int1', 'default', 'mollie', 'Mollie', x'00', 'MEMO', 'x', 'x');"
        "INSERT INTO booking_templates (id, company_id, name, journal_id, lines) VALUES ('t1', 'default', 'Huur', "
        R"('MEMO', '[{"account_id":"4000","description":"","amount":"10.00","debit_credit":"Debit"},)"
        R"({"account_id":"1600","description":"","amount":"10.00","debit_credit":"Credit"}]');)"
        // A rule that applies to every booking with a debit line.
        "INSERT INTO approval_rules (id, company_id, name, trigger_json, approver_group_id, mode) VALUES ('r1', "
        R"('default', 'Alles', '{"type":"amount_over","amount":"0","side":"debit"}', 'g', 'soft');)"
        // The fault: the engine's requests cannot be stored.
        "CREATE TRIGGER refuse_requests BEFORE INSERT ON approval_requests BEGIN "
        "SELECT RAISE(ABORT, 'requests refused'); END;"));
  }
  void TearDown() override {
    // The override is set through a free function, not a member of the fixture, so it has to be
    // undone here or later tests could inherit the fixed time.
    clock::set_for_testing(std::nullopt);
    FiscalApiTest::TearDown();
  }

 public:
  http::Response send(std::string_view target, std::string body) {
    return call_json("POST", target, {admin_}, std::move(body));
  }
  // The highest id stands for the newest booking, so call it right after the request of interest;
  // an empty table gives 0.
  std::int64_t last_booking() { return count("SELECT COALESCE(MAX(id), 0) FROM transactions"); }
  void run_sql(std::string_view sql) { ASSERT_TRUE(pool().execute_batch(sql)); }
  // A draft of the integration waiting to be confirmed.
  void add_draft(std::string_view id, std::string_view suggestion) {
    // ?1 is bound twice, as the row's id and as its external_id, so one argument serves both
    // columns.
    ASSERT_TRUE(pool().execute(
        "INSERT INTO integration_events (id, integration_id, company_id, provider, external_id, event_type, "
        "payload_json, processed_at, suggested_lines_json, match_status) VALUES (?1, 'int1', 'default', "
        "'mollie', ?1, 'payment.paid', '{}', '2024-01-01T00:00:00+00:00', ?2, 'pending_review')",
        {id, suggestion}));
  }

 protected:
  secrets::MasterKey key_{};
};

struct BookingRoute {
  std::string_view name;
  // Receives the running fixture, so an entry can prepare its own rows first, as "reverse" and
  // "draft confirm" do. The booking under test must be the last one it makes, because the test
  // looks up the highest id.
  std::function<http::Response(ApprovalFailureTest&)> send;
  // Where the answer tells whether the booking is posted: "is_posted" of the answer, of its first
  // item, or of its first "approval_failed" entry.
  std::vector<std::string_view> is_posted_at;
};

const BookingRoute kRoutes[] = {
    {"book",
     [](ApprovalFailureTest& t) {
       return t.send("/api/v1/journals/book",
                     R"({"company_id":"default","id":0,"journal_id":"MEMO","description":"Huur","period_number":3,)"
                     R"("fiscal_year":2024,"date":"2024-03-05","lines":[{"line_nr":1,"account_id":"4000",)"
                     R"("effective_date":"2024-03-05","description":"d","amount":"10.00","debit_credit":"Debit"},)"
                     R"({"line_nr":2,"account_id":"1600","effective_date":"2024-03-05","description":"c",)"
                     R"("amount":"10.00","debit_credit":"Credit"}]})");
     },
     {"is_posted"}},
    {"quick-book",
     [](ApprovalFailureTest& t) {
       return t.send("/api/v1/transactions/quick-book",
                     R"({"kind":"expense","amount_inc_vat":"10","vat_rate":0,"date":"2024-03-06",)"
                     R"("category_account_id":"4000","payment_account_id":"1100"})");
     },
     {"is_posted"}},
    {"book-batch",
     [](ApprovalFailureTest& t) {
       return t.send("/api/v1/journals/book-batch",
                     R"({"items":[{"date":"2024-03-07","journal_id":"MEMO","description":"x",)"
                     R"("expense_account_id":"4000","counter_account_id":"1100","amount":"10"}]})");
     },
     {"items", "0", "is_posted"}},
    {"import-entries",
     [](ApprovalFailureTest& t) {
       return t.send("/api/v1/journals/import-entries",
                     R"({"entries":[{"journal_id":"MEMO","date":"2024-03-08","description":"x","lines":[)"
                     R"({"account_id":"4000","debit":"10"},{"account_id":"8000","credit":"10"}]}]})");
     },
     {"approval_failed", "0", "is_posted"}},
    {"bank/book",
     [](ApprovalFailureTest& t) {
       return t.send("/api/v1/bank/book",
                     R"({"journal_id":"MEMO","bank_account_id":"1100","fiscal_year":2024,"entries":[)"
                     R"({"date":"2024-03-09","amount":"10","credit_debit":"Debit","description":"x",)"
                     R"("counter_account_id":"4000"}]})");
     },
     {"approval_failed", "0", "is_posted"}},
    {"reverse",
     [](ApprovalFailureTest& t) {
       // The original is booked while the engine works; only the reversal meets the fault.
       t.run_sql("DROP TRIGGER refuse_requests;");
       auto original = t.send("/api/v1/transactions/quick-book?force=true",
                              R"({"kind":"income","amount_inc_vat":"10","vat_rate":0,"date":"2024-03-10",)"
                              R"("category_account_id":"8000","payment_account_id":"1100"})");
       // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
       // lambda must return a response.
       EXPECT_EQ(original.status, 200) << original.body;
       // Clears the request the original raised and marks it posted, since an unposted booking
       // cannot be reversed. The refuse_hold trigger lets this update through, as it fires only
       // when the new is_posted is 0. The trigger must come back under the same name: the next
       // run's plain DROP fails without it.
       t.run_sql(
           "DELETE FROM approval_requests; UPDATE transactions SET is_posted = 1;"
           "CREATE TRIGGER refuse_requests BEFORE INSERT ON approval_requests BEGIN "
           "SELECT RAISE(ABORT, 'requests refused'); END;");
       // The id is read before the request goes out, so it is the original's; afterwards
       // last_booking() gives the reversal.
       return t.send("/api/v1/transactions/reverse", fmt::format(R"({{"id":{}}})", t.last_booking()));
     },
     {"is_posted"}},
    {"draft confirm",
     [](ApprovalFailureTest& t) {
       t.add_draft("d1", R"({"date":"2024-03-11","description":"Betaling","lines":[)"
                         R"({"account_id":"1100","debit":"10.00","credit":"0","description":"Bank"},)"
                         R"({"account_id":"8000","debit":"0","credit":"10.00","description":"Omzet"}],"issues":[]})");
       return t.send("/api/v1/integrations/drafts/confirm?id=d1", R"({"journal_id":"MEMO"})");
     },
     {"is_posted"}},
    {"template run-one",
     [](ApprovalFailureTest& t) { return t.send("/api/v1/templates/run-one", R"({"id":"t1"})"); },
     {"is_posted"}},
    {"margin purchase",
     [](ApprovalFailureTest& t) {
       return t.send("/api/v1/margin/goods",
                     R"({"description":"Lamp","purchase_date":"2024-03-12","purchase_price":"40","auto_book":true})");
     },
     {"is_posted"}},
};

// Follows a path through nested JSON: {"items", "0", "is_posted"} takes the member "items", its
// element 0, then that element's "is_posted". A missing step gives nullptr. The result points into
// the given value, which must outlive it.
const json::Value* at(const json::Value& value, const std::vector<std::string_view>& path) {
  const json::Value* v = &value;
  for (std::string_view step : path) {
    if (v == nullptr) return nullptr;
    if (v->is_array()) {
      // A step that meets an array must be a decimal index; std::stoul throws on other text.
      const std::size_t i = std::stoul(std::string(step));
      v = i < v->as_array().size() ? &v->as_array()[i] : nullptr;
    } else {
      v = v->is_object() ? v->find(step) : nullptr;
    }
  }
  return v;
}

TEST_F(ApprovalFailureTest, EveryRouteHoldsItsBookingOrSaysItStaysPosted) {
  for (const bool hold_fails : {false, true}) {
    for (const BookingRoute& route : kRoutes) {
      SCOPED_TRACE(fmt::format("{}, the hold {}", route.name, hold_fails ? "failing too" : "working"));
      // Without the deletes, draft 'd1' would be inserted a second time and the unfiltered UPDATE
      // in "reverse" would touch bookings of other routes. IF EXISTS is needed because refuse_hold
      // is absent until the first failing round.
      ASSERT_TRUE(
          pool().execute_batch("DELETE FROM transactions; DELETE FROM sequences; DELETE FROM bank_staging_lines;"
                               "DELETE FROM integration_events; DROP TRIGGER IF EXISTS refuse_hold;"));
      // A fresh capture for each round, opened before the request, so that a line logged for an
      // earlier route cannot satisfy the checks below.
      mendavor::testing::LogCapture captured;
      if (hold_fails) {
        // Refuses only updates that set is_posted to 0, which is the hold itself; inserts and
        // updates to 1 still pass.
        ASSERT_TRUE(pool().execute_batch(
            "CREATE TRIGGER refuse_hold BEFORE UPDATE OF is_posted ON transactions WHEN NEW.is_posted = 0 BEGIN "
            "SELECT RAISE(ABORT, 'hold refused'); END;"));
      }
      auto answer = route.send(*this);
      ASSERT_EQ(answer.status, 200) << answer.body;
      const std::int64_t id = last_booking();
      // Kept in a named variable because is_posted points into it.
      const json::Value body = body_json(answer);
      const json::Value* is_posted = at(body, route.is_posted_at);
      ASSERT_NE(is_posted, nullptr) << answer.body;
      // The two values coincide: a failed hold leaves the booking posted (true, 1), a working one
      // takes it out (false, 0). The row is checked as well, so the answer cannot merely claim it.
      EXPECT_EQ(is_posted->as_bool(), hold_fails) << answer.body;
      EXPECT_EQ(count("SELECT is_posted FROM transactions WHERE id = ?1", {id}), hold_fails ? 1 : 0);
      EXPECT_TRUE(captured.contains(log::Level::error, fmt::format("approval engine error on tx {}: ", id)));
      EXPECT_TRUE(captured.contains(log::Level::error, hold_fails
                                                           ? fmt::format("tx {} stays posted", id)
                                                           : fmt::format("tx {} is held for a person to look at", id)));
    }
  }
}

}  // namespace
}  // namespace mendavor::api::testing
