// Bulk edit through its routes: the request's refusals, the preview's counts, sample and warnings,
// and each apply action with its checks, its audit entry, and all-or-nothing on a refusal or a
// failing statement.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api_fixture.h"
#include "crypto/base64.h"

namespace mendavor::api::testing {
namespace {

struct Line {
  std::string_view account;
  std::string_view amount;
  std::string_view side = "Debit";
  std::optional<std::string_view> relation = std::nullopt;
};

class BulkEditTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    admin_id_ = add_user("admin", {{"default", "Admin"}});
    admin_ = session_header(add_session(admin_id_));
    ASSERT_TRUE(pool().execute_batch(
        "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
        "('default', '4000', 'Kosten', 'ProfitLoss'), ('default', '4010', 'Andere kosten', 'ProfitLoss'), "
        "('default', '8000', 'Omzet', 'ProfitLoss'), ('default', '1300', 'Debiteuren', 'Balance'), "
        "('default', '1510', 'Btw', 'Balance'), ('default', '1511', 'Btw', 'Balance'), ('default', '1512', 'Btw', "
        "'Balance'), ('default', '1520', 'Btw', 'Balance'), ('default', '1521', 'Btw', 'Balance');"
        "INSERT INTO vat_codes (company_id, id, description, to_pay_account_id, to_claim_account_id) VALUES "
        "('default', 'V21', 'Hoog', '1510', '1520'), ('default', 'N21', 'Nieuw hoog', '1511', '1521'), "
        "('default', 'P21', 'Alleen af te dragen', '1512', NULL), ('default', 'LEEG', 'Geen', NULL, NULL);"));
  }

  void add_booking(std::int64_t id, std::string_view date, int period, std::vector<Line> lines,
                   std::string_view journal = "MEMO", std::string_view company = "default") {
    ASSERT_TRUE(
        pool().execute("INSERT INTO transactions (company_id, id, journal_id, description, period_number, "
                       "fiscal_year, date) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                       {company, id, journal, fmt::format("Boeking {}", id), period,
                        std::stoi(std::string(date.substr(0, 4))), date}));
    int nr = 0;
    for (const Line& line : lines) {
      ASSERT_TRUE(pool().execute(
          "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, effective_date, "
          "description, amount, debit_credit, relation_id) VALUES (?1, ?2, ?3, ?4, ?5, 'r', ?6, ?7, ?8)",
          {company, id, ++nr, line.account, date, line.amount, line.side, line.relation}));
    }
  }
  void close_period(int year, int period) {
    ASSERT_TRUE(pool().execute(
        "INSERT OR REPLACE INTO fiscal_periods (company_id, fiscal_year, period_number, description, start_date, "
        "end_date, status) VALUES ('default', ?1, ?2, 'p', '2000-01-01', '2000-01-31', 'Closed')",
        {year, period}));
  }

  http::Response post(std::string_view route, std::string body) {
    return call_json("POST", fmt::format("/api/v1/bulk-edit/{}", route), {admin_}, std::move(body));
  }
  // The lines as "booking/line account", in key order.
  std::vector<std::string> accounts() {
    std::vector<std::string> out;
    auto rows = pool().fetch_all(
        "SELECT transaction_id, line_nr, account_id FROM transaction_lines ORDER BY company_id, transaction_id, "
        "line_nr");
    for (const auto& row : *rows) {
      out.push_back(fmt::format("{}/{} {}", *row.lenient_int64("transaction_id"), *row.lenient_int64("line_nr"),
                                *row.lenient_text("account_id")));
    }
    return out;
  }
  std::vector<std::string> audit_details() {
    std::vector<std::string> out;
    auto rows = pool().fetch_all(
        "SELECT action, entity_id, details FROM audit_log WHERE entity_type = 'transaction' ORDER BY id");
    for (const auto& row : *rows) {
      out.push_back(fmt::format("{} {} {}", *row.lenient_text("action"), *row.lenient_text("entity_id"),
                                row.lenient_text("details").value_or("-")));
    }
    return out;
  }
  static std::string error_params(const http::Response& response) {
    const json::Value body = body_json(response);
    const json::Value* params = body.find("error_params");
    return params ? json::to_string(*params) : response.body;
  }

  std::string admin_id_;
  std::pair<std::string, std::string> admin_;
};

TEST_F(BulkEditTest, ABodyThatDoesNotFitIsRefusedBeforeAnythingRuns) {
  const std::pair<std::string_view, int> bodies[] = {
      {R"({"filter":null,"action":{"type":"recompute_margin"}})", 422},
      {R"({"action":"recompute_margin"})", 422},
      {R"({"action":{"type":"Move_account","new_account_id":"1"}})", 422},
      {R"({"filter":{"fiscal_year":"2024"},"action":{"type":"recompute_margin"}})", 422},
      {R"({"filter":{"fiscal_year":2147483648},"action":{"type":"recompute_margin"}})", 422},
      {R"({"company_id":"default","company_id":"default","action":{"type":"recompute_margin"}})", 422},
      {R"({"action":{"type":"recompute_margin","type":"recompute_margin"}})", 422},
      {R"({"filter":{}})", 422},
      {R"(["default",{}])", 422},  // the array form holds every member
      {R"({"action":{"type":"add_attachment","filename":"a","data_base64":""}})", 422},
      {R"({"action":)", 400},
  };
  for (const auto& [body, status] : bodies) {
    for (std::string_view route : {"preview", "apply"}) {
      auto answer = post(route, std::string(body));
      EXPECT_EQ(answer.status, status) << route << " " << body << ": " << answer.body;
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);

  // Read the same whatever the order or form.
  for (std::string_view body :
       {R"({"company_id":null,"action":{"type":"recompute_margin","note":[1]},"unknown":{"x":1}})",
        R"([null,{"account_id":null,"journal_id":null,"date_from":null,"date_to":null,"fiscal_year":2024,)"
        R"("relation_id":null},["recompute_margin"]])",
        R"({"filter":{"fiscal_year":2024,"other":true},"action":["recompute_margin"]})"}) {
    auto answer = post("preview", std::string(body));
    EXPECT_EQ(answer.status, 200) << body << ": " << answer.body;
  }
  // Both routes take a body with an attachment of 25 MiB in base64.
  for (std::string_view route : {"preview", "apply"}) {
    auto head = make_request("POST", fmt::format("/api/v1/bulk-edit/{}", route));
    EXPECT_EQ(router_->body_limit(head).max_bytes, 36u * 1024 * 1024) << route;
  }
}

TEST_F(BulkEditTest, ThePreviewCountsTheSelectedLinesAndShowsTheFirstFifty) {
  add_booking(1, "2024-03-01", 3, {{"4000", "10.00"}, {"1300", "10.00", "Credit"}});
  add_booking(2, "2024-03-05", 3, {{"4000", "-2.50"}, {"4010", "5"}, {"1300", "2.50", "Credit", "R1"}}, "INK");
  add_booking(3, "2024-02-10", 2, {{"8000", "7"}, {"1300", "7", "Credit"}});
  close_period(2024, 2);

  auto moved = post("preview", R"({"action":{"new_account_id":"9999","type":"move_account"}})");
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(
      moved.body,
      R"({"transaction_count":3,"line_count":7,"closed_period_count":2,"sample":[)"
      R"({"transaction_id":2,"date":"2024-03-05","journal_id":"INK","description":"Boeking 2","line_account_id":"4000","line_amount":"-2.50","debit_credit":"Debit","fiscal_year":2024,"period_number":3,"period_closed":false},)"
      R"({"transaction_id":2,"date":"2024-03-05","journal_id":"INK","description":"Boeking 2","line_account_id":"4010","line_amount":"5","debit_credit":"Debit","fiscal_year":2024,"period_number":3,"period_closed":false},)"
      R"({"transaction_id":2,"date":"2024-03-05","journal_id":"INK","description":"Boeking 2","line_account_id":"1300","line_amount":"2.50","debit_credit":"Credit","fiscal_year":2024,"period_number":3,"period_closed":false},)"
      R"({"transaction_id":1,"date":"2024-03-01","journal_id":"MEMO","description":"Boeking 1","line_account_id":"4000","line_amount":"10.00","debit_credit":"Debit","fiscal_year":2024,"period_number":3,"period_closed":false},)"
      R"({"transaction_id":1,"date":"2024-03-01","journal_id":"MEMO","description":"Boeking 1","line_account_id":"1300","line_amount":"10.00","debit_credit":"Credit","fiscal_year":2024,"period_number":3,"period_closed":false},)"
      R"({"transaction_id":3,"date":"2024-02-10","journal_id":"MEMO","description":"Boeking 3","line_account_id":"8000","line_amount":"7","debit_credit":"Debit","fiscal_year":2024,"period_number":2,"period_closed":true},)"
      R"({"transaction_id":3,"date":"2024-02-10","journal_id":"MEMO","description":"Boeking 3","line_account_id":"1300","line_amount":"7","debit_credit":"Credit","fiscal_year":2024,"period_number":2,"period_closed":true}],)"
      R"("warnings":["warning.bulk_edit.move_account_balance_shift"]})");

  // Counts per filter: "bookings lines closed".
  const std::pair<std::string_view, std::string_view> filters[] = {
      {R"({"account_id":"4000"})", "2 2 0"},
      {R"({"relation_id":"R1"})", "1 3 0"},  // the whole booking of the relation
      {R"({"date_from":"2024-03-01","date_to":"2024-03-01"})", "1 2 0"},
      {R"({"journal_id":"MEMO","fiscal_year":2024})", "2 4 2"},
      {R"({"date_from":"maart"})", "0 0 0"},  // compared as text, no error
      {R"({"fiscal_year":2023})", "0 0 0"},
  };
  for (const auto& [filter, expected] : filters) {
    auto answer = post("preview", fmt::format(R"({{"filter":{},"action":{{"type":"add_attachment","filename":"a",)"
                                              R"("mime_type":"b","data_base64":"not base64"}}}})",
                                              filter));
    ASSERT_EQ(answer.status, 200) << answer.body;
    const json::Value body = body_json(answer);
    EXPECT_EQ(
        fmt::format("{} {} {}", json::to_string(*body.find("transaction_count")),
                    json::to_string(*body.find("line_count")), json::to_string(*body.find("closed_period_count"))),
        expected)
        << filter;
    EXPECT_EQ(json::to_string(*body.find("warnings")), R"(["warning.bulk_edit.attachment_per_transaction"])");
  }
}

TEST_F(BulkEditTest, AVatCodePreviewCountsTheToPayLinesOfTheFromCode) {
  add_booking(1, "2024-03-01", 3, {{"8000", "100"}, {"1510", "21"}, {"1520", "5"}, {"1300", "121", "Credit"}});
  auto vat = [&](std::string_view from, std::string_view filter = "{}") {
    return post("preview", fmt::format(R"({{"filter":{},"action":{{"type":"change_vat_code","from_vat_code_id":"{}",)"
                                       R"("to_vat_code_id":"NOPE"}}}})",
                                       filter, from));
  };
  auto answer = vat("V21", R"({"account_id":"8000"})");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(body_json(answer).find("line_count")->as_i64(), 1);
  EXPECT_EQ(json::to_string(*body_json(answer).find("warnings")), R"(["warning.bulk_edit.vat_no_rate_change"])");
  EXPECT_EQ(body_json(vat("LEEG")).find("line_count")->as_i64(), 0);

  auto missing = vat("NOPE");
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(error_key(missing), "error.bulk_edit.vat_code_missing");
  EXPECT_EQ(error_params(missing), R"({"code":"NOPE"})");
}

TEST_F(BulkEditTest, MovingLinesChecksTheAccountAndTheClosedPeriodsFirstAndIsAudited) {
  add_booking(1, "2024-03-01", 3, {{"8000", "10"}, {"1300", "10", "Credit"}});
  add_booking(2, "2024-02-01", 2, {{"8000", "7"}, {"1300", "7", "Credit"}});
  close_period(2024, 2);
  const std::vector<std::string> before = accounts();

  auto missing = post("apply", R"({"action":{"type":"move_account","new_account_id":"9999"}})");
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(error_key(missing), "error.bulk_edit.target_account_missing");
  EXPECT_EQ(error_params(missing), R"({"account_id":"9999"})");
  auto closed = post("apply", R"({"action":{"type":"move_account","new_account_id":"4010"}})");
  EXPECT_EQ(closed.status, 400);
  EXPECT_EQ(error_key(closed), "error.bulk_edit.closed_periods_blocked");
  EXPECT_EQ(accounts(), before);
  EXPECT_EQ(audit_details(), std::vector<std::string>{});

  auto moved = post("apply", R"({"filter":{"account_id":"8000","fiscal_year":2024,"date_from":"2024-03-01"},)"
                             R"("action":{"type":"move_account","new_account_id":"4010"}})");
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(moved.body,
            R"({"status":"applied","affected_transactions":1,"affected_lines":1,"audit_id":null,"note":null})");
  EXPECT_EQ(accounts(), (std::vector<std::string>{"1/1 4010", "1/2 1300", "2/1 8000", "2/2 1300"}));

  auto nothing = post("apply", R"({"filter":{"journal_id":"NONE"},)"
                               R"("action":{"type":"move_account","new_account_id":"4010"}})");
  EXPECT_EQ(nothing.body,
            R"({"status":"applied","affected_transactions":0,"affected_lines":0,"audit_id":null,"note":null})");
  EXPECT_EQ(audit_details(),
            (std::vector<std::string>{
                fmt::format(R"(bulk_move_account 1 {{"action":"bulk_move_account","filter":{{"account_id":"8000",)"
                            R"("journal_id":null,"date_from":"2024-03-01","date_to":null,"fiscal_year":2024,)"
                            R"("relation_id":null}},"affected_transactions":1,"affected_lines":1,"user":"{}"}})",
                            admin_id_),
                fmt::format(R"(bulk_move_account 0 {{"action":"bulk_move_account","filter":{{"account_id":null,)"
                            R"("journal_id":"NONE","date_from":null,"date_to":null,"fiscal_year":null,)"
                            R"("relation_id":null}},"affected_transactions":0,"affected_lines":0,"user":"{}"}})",
                            admin_id_)}));
}

// The bookings whose lines moved, whatever the filter: the old account, other lines, or none.
TEST_F(BulkEditTest, AMoveCountsTheBookingsWhoseLinesMoved) {
  struct Case {
    std::string_view filter;
    int transactions;
    int lines;
  };
  const Case cases[] = {
      {R"({"account_id":"8000"})", 3, 3},  // one line in each of three bookings
      {R"({"account_id":"8000","journal_id":"VK"})", 2, 2},
      {R"({})", 4, 7},                     // every line of every booking
      {R"({"account_id":"4010"})", 0, 0},  // the target itself: nothing on it yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    ASSERT_TRUE(pool().execute_batch("DELETE FROM transaction_lines; DELETE FROM transactions;"));
    add_booking(1, "2024-03-01", 3, {{"8000", "10"}, {"1300", "10", "Credit"}}, "VK");
    add_booking(2, "2024-03-02", 3, {{"8000", "7"}, {"1300", "7", "Credit"}}, "VK");
    add_booking(3, "2024-03-03", 3, {{"8000", "5"}, {"1300", "5", "Credit"}});
    add_booking(4, "2024-03-04", 3, {{"4000", "1"}});
    auto moved =
        post("apply",
             fmt::format(R"({{"filter":{},"action":{{"type":"move_account","new_account_id":"4010"}}}})", c.filter));
    ASSERT_EQ(moved.status, 200) << moved.body;
    EXPECT_EQ(moved.body, fmt::format(R"({{"status":"applied","affected_transactions":{},"affected_lines":{},)"
                                      R"("audit_id":null,"note":null}})",
                                      c.transactions, c.lines));
  }
}

TEST_F(BulkEditTest, AVatChangeRefusedForItsToClaimLinesKeepsItsToPayLinesToo) {
  add_booking(1, "2024-03-01", 3, {{"8000", "100"}, {"1510", "21"}, {"1300", "121", "Credit"}});
  add_booking(2, "2024-02-01", 2, {{"4000", "100"}, {"1520", "21"}, {"1300", "121", "Credit"}});
  close_period(2024, 2);
  const std::vector<std::string> before = accounts();
  auto refused =
      post("apply", R"({"action":{"type":"change_vat_code","from_vat_code_id":"V21","to_vat_code_id":"N21"}})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(error_key(refused), "error.bulk_edit.closed_periods_blocked");
  EXPECT_EQ(accounts(), before);
  EXPECT_EQ(audit_details(), std::vector<std::string>{});

  auto missing =
      post("apply", R"({"action":{"type":"change_vat_code","from_vat_code_id":"V21","to_vat_code_id":"X"}})");
  EXPECT_EQ(error_params(missing), R"({"code":"X"})");

  // With the closed period left out: both pairs move; to a code with only a to-pay account, only
  // the to-pay lines move.
  auto changed =
      post("apply", R"({"filter":{"fiscal_year":2024,"date_from":"2024-03-01"},)"
                    R"("action":{"type":"change_vat_code","from_vat_code_id":"V21","to_vat_code_id":"N21"}})");
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(changed.body,
            "{\"status\":\"applied\",\"affected_transactions\":1,\"affected_lines\":1,\"audit_id\":null,"
            "\"note\":\"BTW-rekening-regels gewijzigd van V21 \u2192 N21\"}");
  auto partial =
      post("apply", R"({"filter":{"date_from":"2024-03-01"},)"
                    R"("action":{"type":"change_vat_code","from_vat_code_id":"N21","to_vat_code_id":"P21"}})");
  EXPECT_EQ(body_json(partial).find("affected_lines")->as_i64(), 1);
  auto none = post("apply", R"({"filter":{"account_id":"8000"},)"
                            R"("action":{"type":"change_vat_code","from_vat_code_id":"LEEG","to_vat_code_id":"V21"}})");
  EXPECT_EQ(none.body,
            "{\"status\":\"applied\",\"affected_transactions\":1,\"affected_lines\":0,\"audit_id\":null,"
            "\"note\":\"BTW-rekening-regels gewijzigd van LEEG \u2192 V21\"}");
  EXPECT_EQ(accounts(),
            (std::vector<std::string>{"1/1 8000", "1/2 1512", "1/3 1300", "2/1 4000", "2/2 1520", "2/3 1300"}));
}

TEST_F(BulkEditTest, AnAttachmentIsDecodedStrictlyAndStoredOncePerSelectedBooking) {
  auto attach = [&](std::string_view data, std::string_view filter = "{}") {
    return post("apply", fmt::format(R"({{"filter":{},"action":{{"type":"add_attachment","filename":"bon.pdf",)"
                                     R"("mime_type":"application/pdf","data_base64":"{}"}}}})",
                                     filter, data));
  };
  const std::pair<std::string_view, std::string_view> refusals[] = {
      {"QUJDREU", R"({"reason":"Invalid padding"})"},
      {"QUJD*EU=", R"({"reason":"Invalid symbol 42, offset 4."})"},
      {"QUJD REU=", R"({"reason":"Invalid symbol 32, offset 4."})"},
      {"QUJDR", R"({"reason":"Invalid input length: 5"})"},
      {"QR==", R"({"reason":"Invalid last symbol 82, offset 1."})"},
  };
  for (const auto& [data, params] : refusals) {
    auto refused = attach(data);
    EXPECT_EQ(refused.status, 400) << data;
    EXPECT_EQ(error_key(refused), "error.bulk_edit.bad_base64") << data;
    EXPECT_EQ(error_params(refused), params) << data;
  }
  EXPECT_EQ(error_key(attach("")), "error.bulk_edit.empty_attachment");
  const std::string too_large = crypto::base64_encode(std::string(26'214'401, 'x'));
  EXPECT_EQ(error_key(attach(too_large)), "error.bulk_edit.attachment_too_large");

  auto unmatched = attach("QUJDREU=");
  EXPECT_EQ(unmatched.body,
            R"({"status":"no_match","affected_transactions":0,"affected_lines":0,"audit_id":null,"note":null})");

  add_booking(1, "2024-03-01", 3, {{"8000", "10"}, {"1300", "10", "Credit"}});
  add_booking(2, "2024-02-01", 2, {{"8000", "7"}, {"1300", "7", "Credit"}});
  add_booking(3, "2024-02-02", 2, {{"4000", "7"}, {"1300", "7", "Credit"}});
  close_period(2024, 2);  // attachments go to closed periods as well
  const std::string full = crypto::base64_encode(std::string(26'214'400, 'y'));
  auto stored = attach(full, R"({"account_id":"1300"})");
  ASSERT_EQ(stored.status, 200) << stored.body;
  EXPECT_EQ(stored.body, R"({"status":"applied","affected_transactions":3,"affected_lines":3,"audit_id":null,)"
                         R"("note":"Bijlage 'bon.pdf' gekoppeld aan 3 boekingen"})");
  EXPECT_EQ(count("SELECT COUNT(DISTINCT id) FROM documents WHERE id LIKE 'doc-%' AND length(id) = 40 AND "
                  "size_bytes = 26214400 AND length(data) = 26214400 AND uploaded_by = ?1 AND storage_path IS NULL",
                  {admin_id_}),
            3);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT uploaded_at) FROM documents"), 1);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT transaction_id) FROM documents"), 3);
  EXPECT_EQ(audit_details().front().substr(0, 21), "bulk_add_attachment 0");
}

class BulkMarginTest : public BulkEditTest {
 protected:
  void good(std::string_view id, std::string_view bought, std::string_view price,
            std::optional<std::string_view> sold = std::nullopt, std::optional<std::string_view> sale = std::nullopt,
            std::string_view status = "sold") {
    ASSERT_TRUE(
        pool().execute("INSERT INTO margin_goods (id, company_id, description, purchase_date, purchase_price, "
                       "sale_date, sale_price, status) VALUES (?1, 'default', 'g', ?2, ?3, ?4, ?5, ?6)",
                       {id, bought, price, sold, sale, sold ? status : "in_stock"}));
  }
  std::vector<std::string> totals() {
    std::vector<std::string> out;
    auto rows = pool().fetch_all(
        "SELECT fiscal_year, period_number, total_purchases, total_sales, margin, vat_on_margin "
        "FROM margin_period_totals ORDER BY 1, 2");
    for (const auto& row : *rows) {
      out.push_back(fmt::format("{}/{} {} {} {} {}", *row.lenient_int64("fiscal_year"),
                                *row.lenient_int64("period_number"), *row.lenient_text("total_purchases"),
                                *row.lenient_text("total_sales"), *row.lenient_text("margin"),
                                *row.lenient_text("vat_on_margin")));
    }
    return out;
  }
  static constexpr std::string_view kRecompute = R"({"action":{"type":"recompute_margin"}})";
};

TEST_F(BulkMarginTest, TheMonthsOfBoughtAndSoldGoodsAreRecomputedUnrounded) {
  good("g1", "2024-03-01", "100.00", "2024-03-20", "221.00");
  auto one = post("apply", std::string(kRecompute));
  ASSERT_EQ(one.status, 200) << one.body;
  EXPECT_EQ(one.body, R"({"status":"applied","affected_transactions":0,"affected_lines":1,"audit_id":null,)"
                      R"("note":"1 margin-periode(s) herberekend"})");
  EXPECT_EQ(totals(), std::vector<std::string>{"2024/3 100.00 221.00 121.00 21"});

  good("g2", "2024-01-10", " 80.00 ", "2024-05-02", "50.00");
  good("g3", "2024-05-03", "abc");
  good("g4", "2023-12-30", "10", "2024-06-01", "160.50");
  ASSERT_TRUE(
      pool().execute("INSERT INTO margin_period_totals (company_id, fiscal_year, period_number, margin) "
                     "VALUES ('default', 2024, 4, 'kept'), ('default', 2024, 5, 'old')"));
  auto year = post("apply", R"({"filter":{"fiscal_year":2024,"account_id":"x","journal_id":"y"},)"
                            R"("action":{"type":"recompute_margin"}})");
  EXPECT_EQ(body_json(year).find("note")->as_string(), "4 margin-periode(s) herberekend");
  EXPECT_EQ(totals(),
            (std::vector<std::string>{"2024/1 80.00 0 -80.00 0", "2024/3 100.00 221.00 121.00 21", "2024/4 0 0 kept 0",
                                      "2024/5 0 50.00 50.00 8.677685950413223140495867769",
                                      "2024/6 0 160.50 160.50 27.855371900826446280991735537"}));
  auto preview = post("preview", R"({"filter":{"fiscal_year":2023},"action":{"type":"recompute_margin"}})");
  EXPECT_EQ(preview.body,
            R"({"transaction_count":1,"line_count":0,"closed_period_count":0,"sample":[],"warnings":[]})");
}

TEST_F(BulkMarginTest, AFailingStatementFailsTheRequestAndKeepsNothing) {
  good("g1", "2024-03-01", "100.00", "2024-04-20", "221.00");
  ASSERT_TRUE(pool().execute_batch(
      "CREATE TRIGGER refuse_april BEFORE INSERT ON margin_period_totals WHEN NEW.period_number = 4 "
      "BEGIN SELECT RAISE(ABORT, 'no'); END;"));
  auto failed = post("apply", std::string(kRecompute));
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(error_key(failed), "error.storage");
  EXPECT_EQ(totals(), std::vector<std::string>{});  // March is not kept either
  EXPECT_EQ(audit_details(), std::vector<std::string>{});

  // Prices whose sum leaves the decimal range fail the request the same way.
  ASSERT_TRUE(pool().execute_batch("DROP TRIGGER refuse_april"));
  good("g2", "2024-05-01", "79228162514264337593543950335");
  good("g3", "2024-05-02", "79228162514264337593543950335");
  auto overflow = post("apply", std::string(kRecompute));
  EXPECT_EQ(overflow.status, 500);
  EXPECT_EQ(totals(), std::vector<std::string>{});
  EXPECT_EQ(audit_details(), std::vector<std::string>{});
}

}  // namespace
}  // namespace mendavor::api::testing
