// The JSON forms of the booking routes: the refusals of a booking body and of the reversal body,
// and the writers of findings, approval outcomes and duplicate candidates.
#include <gtest/gtest.h>

#include "api/routes/journals_routes.h"
#include "api_fixture.h"

namespace mendavor::api::testing {
namespace {

// Splices raw JSON: the lines must be a complete array, and extra head members must start with a
// comma. The head is 124 characters long, and the columns in the expected messages count from
// there, so editing these literals moves them.
std::string booking_body(std::string_view lines, std::string_view head_changes = "") {
  std::string head =
      R"({"company_id":"default","id":0,"journal_id":"INK","description":"x","period_number":3,"fiscal_year":2024,)"
      R"("date":"2024-03-05")";
  return head + std::string(head_changes) + R"(,"lines":)" + std::string(lines) + "}";
}

// Amount and side are JSON fragments, not plain text: 100 gives an integer and "1" with its quotes
// gives a string. This is how a case puts a wrong type, or null, in either place.
std::string line(std::string_view amount, std::string_view side = R"("Debit")") {
  return R"([{"line_nr":1,"account_id":"4000","effective_date":"2024-03-05","description":"d","amount":)" +
         std::string(amount) + R"(,"debit_credit":)" + std::string(side) + "}]";
}

class BookingsJsonTest : public ApiTest {};

// Pins the exact refusal texts, including the column where reading stopped, then shows that a
// fitting body is still accepted.
TEST_F(BookingsJsonTest, BodiesThatDoNotFitAreRefusedBeforeAnythingIsStored) {
  seed_accounts({"1600", "4000"});
  auto admin = session_header(add_session(add_user("admin", {{"default", "Admin"}})));
  const std::string fit = "Failed to deserialize the JSON body into the target type: ";
  // Each case is target, body, status and full response text. Columns follow from the body: the
  // amount value starts after 224 characters, so the integer 100 ends at column 227 and the quoted
  // "12,50" at 231. The second currency key ends at 124 + 17 + 11 = 152. Null for the side is
  // answered with 400 and its own prefix, the other cases with 422.
  const std::tuple<std::string, std::string, int, std::string> cases[] = {
      {"/api/v1/journals/book", booking_body(line("100")), 422,
       fit + "lines[0].amount: invalid type: integer `100`, expected a Decimal type representing a fixed-point "
             "number at line 1 column 227"},
      {"/api/v1/journals/book", booking_body(line(R"("12,50")")), 422,
       fit + R"(lines[0].amount: invalid value: string "12,50", expected a Decimal type representing a fixed-point )"
             "number at line 1 column 231"},
      {"/api/v1/journals/book", booking_body(line(R"("1")", R"("debit")")), 422,
       fit + "lines[0].debit_credit: unknown variant `debit`, expected `Debit` or `Credit` at line 1 column 250"},
      {"/api/v1/journals/book", booking_body(line(R"("1")", "null")), 400,
       "Failed to parse the request body as JSON: lines[0].debit_credit: expected value at line 1 column 244"},
      {"/api/v1/journals/book",
       booking_body(R"([{"line_nr":1,"account_id":"4000","description":"d","amount":"1","debit_credit":"Debit"}])"),
       422, fit + "lines[0]: missing field `effective_date` at line 1 column 221"},
      {"/api/v1/journals/book", booking_body("[]", R"(,"currency":"EUR","currency":"EUR")"), 422,
       fit + "duplicate field `currency` at line 1 column 152"},
      {"/api/v1/journals/book", R"(["default",0,"INK","x",1,2024,"2024-03-05"])", 422,
       fit + "invalid length 7, expected struct Transaction with 11 elements at line 1 column 43"},
      {"/api/v1/transactions/reverse", R"(["default",1])", 422,
       fit + "invalid length 2, expected struct ReverseBody with 3 elements at line 1 column 13"},
      {"/api/v1/transactions/reverse", "5", 422,
       fit + "invalid type: integer `5`, expected struct ReverseBody at line 1 column 1"},
  };
  for (const auto& [target, body, status, text] : cases) {
    auto response = call_json("POST", target, {admin}, body);
    EXPECT_EQ(response.status, status) << body;
    // Compares the whole body as plain text, so a change in wording, path or column fails the
    // case.
    EXPECT_EQ(response.body, text) << body;
  }
  // Asked once after all cases. A query that gives no value becomes -1 and fails the check,
  // instead of passing as an empty table.
  auto count = pool().fetch_int("SELECT COUNT(*) FROM transactions");
  EXPECT_EQ(count.value_or(-1), 0);
  // Unknown keys, even repeated, are skipped.
  auto created = call_json("POST", "/api/v1/journals/book", {admin},
                           booking_body(R"([{"line_nr":1,"account_id":"4000","effective_date":"2024-03-05",)"
                                        R"("description":"d","amount":"150","debit_credit":"Debit"},)"
                                        R"({"line_nr":2,"account_id":"1600","effective_date":"2024-03-05",)"
                                        R"("description":"c","amount":"150","debit_credit":"Credit"}])",
                                        R"(,"note":1,"note":2)"));
  // Repeating the unknown key "note" is accepted, while repeating the known key "currency" is
  // refused above. The two lines balance at 150, and both accounts were seeded at the start.
  EXPECT_EQ(created.status, 200) << created.body;
}

// Uses no fixture, since the writers need no database or server. GoogleTest does not allow TEST
// and TEST_F in one suite, hence the separate suite name.
TEST(BookingsJsonWriteTest, FindingsOutcomesAndCandidates) {
  // The parameters cover a string, an integer and a list of integers. The output below expects
  // them in the order given here, not sorted by name.
  posting_checks::Warning warning{"duplicate_invoice",
                                  Severity::Warning,
                                  "check.duplicate_invoice.match",
                                  {{"invoice_ref", std::string("F-1")},
                                   {"samples", std::int64_t{5}},
                                   {"matches", std::vector<std::int64_t>{3, 9}}}};
  EXPECT_EQ(json::write_to_string(warning),
            R"({"check_name":"duplicate_invoice","severity":"warning","message_key":"check.duplicate_invoice.match",)"
            R"("params":{"invoice_ref":"F-1","samples":5,"matches":[3,9]}})");
  // A filled optional is written as the bare object with no wrapper, an empty one as null.
  EXPECT_EQ(json::write_to_string(std::optional<approvals::CreateResult>(approvals::CreateResult{2, true})),
            R"({"count":2,"hard_locked":true})");
  EXPECT_EQ(json::write_to_string(std::optional<approvals::CreateResult>()), "null");
  // The amount is written as a string and keeps both decimals, 121.00 and not 121.
  EXPECT_EQ(
      json::write_to_string(posting::DuplicateCandidate{4, "2024-03-05", "Huur", "INK", *Decimal::parse("121.00")}),
      R"({"id":4,"date":"2024-03-05","description":"Huur","journal_id":"INK","amount":"121.00"})");
}

}  // namespace
}  // namespace mendavor::api::testing
