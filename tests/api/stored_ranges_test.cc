// Every create and update checks the values it stores against their range: a year the books
// cannot hold, a negative price, a percentage past 100, a day that does not exist, an end before
// its start, an unknown enum text or setting key is refused with 400 naming the field and the
// value, and nothing is written. The edges of each range are still accepted.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "fiscal_fixture.h"

namespace mendavor::api::testing {
namespace {

constexpr std::string_view kAssets = "/api/v1/annual-report/fixed-assets";

class StoredRangesTest : public FiscalApiTest {
 protected:
  void SetUp() override {
    FiscalApiTest::SetUp();
    add_accounts({{"1000", "Balance"}, {"8000", "ProfitLoss"}});
    ASSERT_TRUE(pool().execute(
        "INSERT INTO vat_codes (company_id, id, description, rate) VALUES ('default', 'V21', 'Hoog', '21')"));
  }

  http::Response send(std::string_view method, std::string_view target, std::string_view body = {}) {
    if (body.empty()) return call(method, target, {admin_});
    return call_json(method, target, {admin_}, std::string(body));
  }

  // The refusal names the field and the value sent, in that order.
  void expect_refused(const http::Response& refused, std::string_view key, std::string_view field,
                      std::string_view value) {
    EXPECT_EQ(refused.status, 400) << refused.body;
    EXPECT_EQ(error_key(refused), key) << refused.body;
    if (field.empty()) return;
    EXPECT_NE(refused.body.find(fmt::format(R"("field":"{}","value":"{}")", field, value)), std::string::npos)
        << refused.body;
  }
};

// One refused write per row: the route, its body, the key and the field and value it names, and a
// count of the rows the write would have added or changed.
struct RefusedWrite {
  std::string_view name;
  std::string_view method;
  std::string_view target;
  std::string_view body;
  std::string_view key;
  std::string_view field;
  std::string_view value;
  std::string_view rows;
};

constexpr std::string_view kOutOfRange = "error.value.out_of_range";
constexpr std::string_view kTemplateHead = R"({"company_id":"default","name":"Huur","journal_id":"MEMO",)";
constexpr std::string_view kBalancedLines =
    R"("lines":[{"account_id":"1000","description":"a","amount":"100.00","debit_credit":"Debit"},)"
    R"({"account_id":"8000","description":"b","amount":"100.00","debit_credit":"Credit"}])";

// clang-format off
const RefusedWrite kRefused[] = {
    {"periods year 0", "POST", "/api/v1/periods?year=0", "", kOutOfRange, "year", "0",
     "SELECT COUNT(*) FROM fiscal_periods"},
    {"periods year -1", "POST", "/api/v1/periods?year=-1", "", kOutOfRange, "year", "-1",
     "SELECT COUNT(*) FROM fiscal_periods"},
    {"periods year 10000", "POST", "/api/v1/periods?year=10000", "", kOutOfRange, "year", "10000",
     "SELECT COUNT(*) FROM fiscal_periods"},
    {"VAT rate below 0", "POST", "/api/v1/vat/rates",
     R"({"company_id":"default","vat_code_id":"V21","rate":"-21","valid_from":"2025-01-01"})",
     kOutOfRange, "rate", "-21", "SELECT COUNT(*) FROM vat_rate_periods"},
    {"VAT rate above 100", "POST", "/api/v1/vat/rates",
     R"({"company_id":"default","vat_code_id":"V21","rate":"2100","valid_from":"2025-01-01"})",
     kOutOfRange, "rate", "2100", "SELECT COUNT(*) FROM vat_rate_periods"},
    {"VAT rate ending before it starts", "POST", "/api/v1/vat/rates",
     R"({"company_id":"default","vat_code_id":"V21","rate":"21","valid_from":"2025-01-01","valid_to":"2024-12-31"})",
     "error.value.before", "valid_to", "2024-12-31", "SELECT COUNT(*) FROM vat_rate_periods"},
    {"VAT code rate", "POST", "/api/v1/vat/codes",
     R"({"company_id":"default","id":"V9","description":"Laag","rate":"2100"})",
     kOutOfRange, "rate", "2100", "SELECT COUNT(*) FROM vat_codes"},
    {"VAT code update rate", "PUT", "/api/v1/vat/codes/update",
     R"({"company_id":"default","id":"V21","description":"Hoog","rate":"-21"})",
     kOutOfRange, "rate", "-21", "SELECT COUNT(*) FROM vat_codes WHERE rate = '21'"},
    {"fixed asset negative price", "POST", "/api/v1/annual-report/fixed-assets",
     R"({"description":"Machine","purchase_date":"2024-01-01","purchase_price":"-100"})",
     kOutOfRange, "purchase_price", "-100", "SELECT COUNT(*) FROM fixed_assets"},
    {"fixed asset residual above price", "POST", "/api/v1/annual-report/fixed-assets",
     R"({"description":"Machine","purchase_date":"2024-01-01","purchase_price":"100","residual_value":"150"})",
     kOutOfRange, "residual_value", "150", "SELECT COUNT(*) FROM fixed_assets"},
    {"fixed asset disposed before purchase", "POST", "/api/v1/annual-report/fixed-assets",
     R"({"description":"Machine","purchase_date":"2024-06-01","purchase_price":"100","disposed_date":"2024-05-31"})",
     "error.value.before", "disposed_date", "2024-05-31", "SELECT COUNT(*) FROM fixed_assets"},
    {"fixed asset year 0", "POST", "/api/v1/annual-report/fixed-assets",
     R"({"description":"Machine","purchase_date":"0000-06-01","purchase_price":"100"})",
     kOutOfRange, "purchase_date", "0000-06-01", "SELECT COUNT(*) FROM fixed_assets"},
    {"margin good negative price", "POST", "/api/v1/margin/goods",
     R"({"description":"Stoel","purchase_date":"2024-01-01","purchase_price":"-5"})",
     kOutOfRange, "purchase_price", "-5", "SELECT COUNT(*) FROM margin_goods"},
    {"KOR threshold", "POST", "/api/v1/kor/enable?company_id=default", R"({"threshold":"-1"})",
     kOutOfRange, "threshold", "-1", "SELECT COUNT(*) FROM settings WHERE key LIKE 'kor_%'"},
    {"return quarter 9", "POST", "/api/v1/vat/return-status",
     R"({"fiscal_year":2025,"period_type":"quarter","period_number":9})",
     kOutOfRange, "period_number", "9", "SELECT COUNT(*) FROM vat_return_status"},
    {"return month 0", "POST", "/api/v1/vat/return-status",
     R"({"fiscal_year":2025,"period_type":"month","period_number":0})",
     kOutOfRange, "period_number", "0", "SELECT COUNT(*) FROM vat_return_status"},
    {"return year 0", "POST", "/api/v1/vat/return-status",
     R"({"fiscal_year":0,"period_type":"year","period_number":1})",
     kOutOfRange, "fiscal_year", "0", "SELECT COUNT(*) FROM vat_return_status"},
    {"time entry 30 February", "POST", "/api/v1/time-entries",
     R"({"action":"intake","minutes":30,"entry_date":"2025-02-30"})",
     "error.value.invalid_date", "entry_date", "2025-02-30", "SELECT COUNT(*) FROM time_entries"},
    {"stakeholder share above 100", "POST", "/api/v1/annual-report/stakeholders",
     R"({"name":"Vennoot A","share_pct":"150"})",
     kOutOfRange, "share_pct", "150", "SELECT COUNT(*) FROM stakeholders"},
    {"profit share year 0", "POST", "/api/v1/annual-report/profit-shares",
     R"({"stakeholder_id":"s1","fiscal_year":0,"share_pct":"50"})",
     kOutOfRange, "fiscal_year", "0", "SELECT COUNT(*) FROM partner_profit_shares"},
    {"budget year 0", "POST", "/api/v1/budgets",
     R"({"company_id":"default","fiscal_year":0,"account_id":"8000","month":1,"amount":"100.00"})",
     kOutOfRange, "fiscal_year", "0", "SELECT COUNT(*) FROM budgets"},
    {"unknown setting", "POST", "/api/v1/settings", R"({"key":"no_such_setting","value":"1"})",
     "error.settings.unknown_key", "key", "no_such_setting", "SELECT COUNT(*) FROM settings"},
    {"session of -5 hours", "POST", "/api/v1/settings", R"({"key":"session_duration_hours","value":"-5"})",
     kOutOfRange, "session_duration_hours", "-5",
     "SELECT COUNT(*) FROM settings WHERE key = 'session_duration_hours' AND value = '24'"},
    {"session of 0 hours", "POST", "/api/v1/settings", R"({"key":"session_duration_hours","value":"0"})",
     kOutOfRange, "session_duration_hours", "0",
     "SELECT COUNT(*) FROM settings WHERE key = 'session_duration_hours' AND value = '24'"},
    {"session hours not a number", "POST", "/api/v1/settings", R"({"key":"session_duration_hours","value":"lang"})",
     "error.value.not_a_number", "session_duration_hours", "lang",
     "SELECT COUNT(*) FROM settings WHERE key = 'session_duration_hours' AND value = '24'"},
    {"SMTP TLS mode", "POST", "/api/v1/settings", R"({"key":"smtp_tls","value":"maybe"})",
     "error.value.not_allowed", "smtp_tls", "maybe",
     "SELECT COUNT(*) FROM settings WHERE key = 'smtp_tls' AND value = 'starttls'"},
};
// clang-format on

TEST_F(StoredRangesTest, EveryFamilyRefusesAValueOutsideItsRangeAndStoresNothing) {
  for (const RefusedWrite& c : kRefused) {
    SCOPED_TRACE(c.name);
    const std::int64_t before = count(c.rows);
    expect_refused(send(c.method, c.target, c.body), c.key, c.field, c.value);
    EXPECT_EQ(count(c.rows), before);
  }
}

// A template is saved only with what it can book: lines that balance, an interval the recurring
// run knows and a day of the month.
TEST_F(StoredRangesTest, TemplatesKeepToWhatTheRecurringRunCanBook) {
  struct Case {
    std::string_view name;
    std::string body;
    std::string_view key;
    std::string_view field;
    std::string_view value;
  };
  const Case cases[] = {
      {"unbalanced",
       fmt::format(R"({}"lines":[{{"account_id":"1000","description":"a","amount":"100.00","debit_credit":"Debit"}},)"
                   R"({{"account_id":"8000","description":"b","amount":"90.00","debit_credit":"Credit"}}]}})",
                   kTemplateHead),
       "error.not_balanced", "", ""},
      {"side",
       fmt::format(R"({}"lines":[{{"account_id":"1000","description":"a","debit_credit":"debit"}}]}})", kTemplateHead),
       "error.value.not_allowed", "lines[0].debit_credit", "debit"},
      {"interval",
       fmt::format(R"({}{},"is_recurring":true,"recurrence_interval":"bogus"}})", kTemplateHead, kBalancedLines),
       "error.value.not_allowed", "recurrence_interval", "bogus"},
      {"day", fmt::format(R"({}{},"is_recurring":true,"recurring_day":45}})", kTemplateHead, kBalancedLines),
       kOutOfRange, "recurring_day", "45"},
      {"day 0", fmt::format(R"({}{},"is_recurring":true,"recurring_day":0}})", kTemplateHead, kBalancedLines),
       kOutOfRange, "recurring_day", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_refused(send("POST", "/api/v1/templates", c.body), c.key, c.field, c.value);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM booking_templates"), 0);

  // The edges: day 31 of a yearly run, and lines without amounts (filled in when booked).
  auto saved = send("POST", "/api/v1/templates",
                    fmt::format(R"({}{},"is_recurring":true,"recurrence_interval":"yearly","recurring_day":31,)"
                                R"("next_run_date":"2025-01-31"}})",
                                kTemplateHead, kBalancedLines));
  EXPECT_EQ(saved.status, 200) << saved.body;
  auto open_amounts = send("POST", "/api/v1/templates",
                           fmt::format(R"({}"lines":[{{"account_id":"1000","description":"a","debit_credit":"Debit"}},)"
                                       R"({{"account_id":"8000","description":"b","debit_credit":"Credit"}}]}})",
                                       kTemplateHead));
  EXPECT_EQ(open_amounts.status, 200) << open_amounts.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM booking_templates"), 2);
}

TEST_F(StoredRangesTest, TheEdgesOfEachRangeAreStored) {
  const std::pair<std::string_view, std::string_view> accepted[] = {
      {"/api/v1/periods?year=1900", ""},
      {"/api/v1/periods?year=9999", ""},
      {"/api/v1/vat/rates", R"({"company_id":"default","vat_code_id":"V21","rate":"0","valid_from":"2025-01-01"})"},
      {"/api/v1/vat/rates",
       R"({"company_id":"default","vat_code_id":"V21","rate":"100","valid_from":"2025-01-01","valid_to":"2025-01-01"})"},
      {"/api/v1/annual-report/fixed-assets",
       R"({"description":"Gratis","purchase_date":"2024-01-01","purchase_price":"0","disposed_date":"2024-01-01"})"},
      {"/api/v1/annual-report/fixed-assets",
       R"({"description":"Machine","purchase_date":"2024-01-01","purchase_price":"100","residual_value":"100"})"},
      {"/api/v1/margin/goods", R"({"description":"Stoel","purchase_date":"1900-01-01","purchase_price":"0"})"},
      {"/api/v1/kor/enable?company_id=default", R"({"threshold":"0"})"},
      {"/api/v1/vat/return-status", R"({"fiscal_year":2025,"period_type":"month","period_number":12})"},
      {"/api/v1/vat/return-status", R"({"fiscal_year":2025,"period_type":"quarter","period_number":4})"},
      {"/api/v1/vat/return-status", R"({"fiscal_year":2025,"period_type":"year","period_number":1})"},
      {"/api/v1/time-entries", R"({"action":"intake","minutes":30,"entry_date":"2024-02-29"})"},
      {"/api/v1/annual-report/stakeholders", R"({"name":"Vennoot A","share_pct":"100","interest_rate_pct":"0"})"},
      {"/api/v1/settings", R"({"key":"session_duration_hours","value":"1"})"},
      {"/api/v1/settings", R"({"key":"company_name","value":"Acme"})"},
  };
  for (const auto& [target, body] : accepted) {
    auto response = send("POST", target, body);
    EXPECT_EQ(response.status, 200) << target << " " << body << ": " << response.body;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM fiscal_periods WHERE fiscal_year IN (1900, 9999)"), 24);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vat_rate_periods"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM fixed_assets"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vat_return_status"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key = 'session_duration_hours' AND value = '1'"), 1);
}

// An update is checked as a whole: the stored values it keeps and the ones it sends together.
TEST_F(StoredRangesTest, AFixedAssetUpdateKeepsResidualAndDisposalInRange) {
  auto created = send("POST", kAssets,
                      R"({"description":"Machine","purchase_date":"2024-03-01","purchase_price":"1000",)"
                      R"("residual_value":"100"})");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = body_json(created).find("id")->as_string();
  const std::string update = fmt::format("{}/update", kAssets);
  expect_refused(send("PUT", update, fmt::format(R"({{"id":"{}","purchase_price":"50"}})", id)), kOutOfRange,
                 "residual_value", "100");
  expect_refused(send("PUT", update, fmt::format(R"({{"id":"{}","disposed_date":"2024-02-29"}})", id)),
                 "error.value.before", "disposed_date", "2024-02-29");
  EXPECT_EQ(count("SELECT COUNT(*) FROM fixed_assets WHERE purchase_price = '1000' AND disposed_date IS NULL"), 1);
  auto disposed = send("PUT", update, fmt::format(R"({{"id":"{}","disposed_date":"2024-03-01"}})", id));
  EXPECT_EQ(disposed.status, 200) << disposed.body;
}

// A margin good cannot be sold before it was bought, nor for a negative price.
TEST_F(StoredRangesTest, AMarginSaleKeepsToTheGoodsPurchase) {
  auto created = send("POST", "/api/v1/margin/goods",
                      R"({"description":"Stoel","purchase_date":"2024-03-01","purchase_price":"50"})");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = body_json(created).find("id")->as_string();
  auto sell = [&](std::string_view date, std::string_view price) {
    return send("POST", "/api/v1/margin/goods/sell",
                fmt::format(R"({{"good_id":"{}","sale_date":"{}","sale_price":"{}"}})", id, date, price));
  };
  expect_refused(sell("2024-02-29", "80"), "error.value.before", "sale_date", "2024-02-29");
  expect_refused(sell("2024-03-02", "-80"), kOutOfRange, "sale_price", "-80");
  expect_refused(sell("10000-01-01", "80"), "error.margin.invalid_date", "", "");
  EXPECT_EQ(count("SELECT COUNT(*) FROM margin_goods WHERE status = 'in_stock'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
}

}  // namespace
}  // namespace mendavor::api::testing
