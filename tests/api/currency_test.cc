// The currency module under /api/v1/currency: rates typed in and listed, the currencies table,
// conversion with its rounding, and who may write the shared tables.
#include <gtest/gtest.h>

#include "fiscal_fixture.h"

namespace mendavor::api::testing {
namespace {

// The helpers give two ways in: save_rate() and save_currency() go through the routes and their
// checks as the administrator, while store_rate() writes straight to the table.
class CurrencyTest : public FiscalApiTest {
 protected:
  // The body is sent as written, so tests can pass missing fields, wrong types or an array.
  http::Response save_rate(std::string_view body) {
    return call_json("POST", "/api/v1/currency/rates", {admin_}, std::string(body));
  }
  // Going round the route makes it possible to store a rate of 0, which the route refuses. A
  // failed insert ends only this helper, not the calling test, though the test is still marked as
  // failed.
  void store_rate(std::string_view from, std::string_view to, std::string_view rate, std::string_view date) {
    ASSERT_TRUE(
        pool().execute("INSERT INTO exchange_rates (from_currency, to_currency, rate, date) VALUES (?1, ?2, ?3, ?4)",
                       {from, to, rate, date}));
  }
  http::Response save_currency(std::string_view body) {
    return call_json("POST", "/api/v1/currency/currencies", {admin_}, std::string(body));
  }
};

TEST_F(CurrencyTest, ASavedRateIsListedAndReplacesTheRowOfItsPairAndDay) {
  // The target currency may be left out or, as in the next line, null. Both mean EUR, so the two
  // saves hit the same pair and day.
  EXPECT_EQ(save_rate(R"({"from_currency":"USD","rate":"0.9","date":"2024-01-01"})").body, R"({"status":"saved"})");
  EXPECT_EQ(save_rate(R"({"from_currency":"USD","to_currency":null,"rate":"0.95","date":"2024-01-01"})").status, 200);
  // An array is accepted as well, read by position: from, to, rate, date.
  EXPECT_EQ(save_rate(R"(["GBP","EUR","1.17","2024-02-01"])").status, 200);
  // The newest day comes first. USD has id 2 and not 1, because replacing a row gives it a new id.
  EXPECT_EQ(get("/api/v1/currency/rates").body,
            R"({"items":[{"id":3,"from_currency":"GBP","to_currency":"EUR","rate":"1.17","date":"2024-02-01"},)"
            R"({"id":2,"from_currency":"USD","to_currency":"EUR","rate":"0.95","date":"2024-01-01"}]})");
  EXPECT_EQ(get("/api/v1/currency/rates?from=USD").body,
            R"({"items":[{"id":2,"from_currency":"USD","to_currency":"EUR","rate":"0.95","date":"2024-01-01"}]})");
  // An empty `from` is still a filter and matches no row. Only leaving it out lists everything.
  EXPECT_EQ(get("/api/v1/currency/rates?from=").body, R"({"items":[]})");
}

TEST_F(CurrencyTest, ARateMustBeAPositiveDecimalOnAnIsoDate) {
  // Text, a negative number and zero fail as rates. The dates fail once for their notation and
  // once for a day that does not exist, as February 2024 has 29 days.
  const std::pair<std::string_view, std::string_view> refusals[] = {
      {R"({"from_currency":"USD","rate":"abc","date":"2024-01-01"})", "error.currency.invalid_rate"},
      {R"({"from_currency":"USD","rate":"-1","date":"2024-01-01"})", "error.currency.invalid_rate"},
      {R"({"from_currency":"USD","rate":"0","date":"2024-01-01"})", "error.currency.invalid_rate"},
      {R"({"from_currency":"USD","rate":"0.9","date":"1-3-2024"})", "error.currency.invalid_date"},
      {R"({"from_currency":"USD","rate":"0.9","date":"2024-02-30"})", "error.currency.invalid_date"},
  };
  for (const auto& [body, key] : refusals) {
    auto refused = save_rate(body);
    EXPECT_EQ(refused.status, 400) << body;
    EXPECT_EQ(error_key(refused), key) << body;
  }
  // A rate sent as a JSON number has the wrong type and gives 422, unlike the 400 for a text that
  // is no valid rate.
  EXPECT_EQ(save_rate(R"({"from_currency":"USD","rate":0.9,"date":"2024-01-01"})").status, 422);
  EXPECT_EQ(count("SELECT COUNT(*) FROM exchange_rates"), 0);
}

// One conversion request and its outcome. An empty body on a refusal means that only the status is
// compared.
struct ConvertCase {
  std::string_view query;
  int status;
  std::string_view body;  // the answer, or the error key
};

TEST_F(CurrencyTest, ConversionUsesTheDirectRateElseTheRoundedInverse) {
  // Only EUR to USD is stored, so USD to EUR has to use the inverse: 1 / 0.9 = 1.111111, and 100
  // times that is 111.111111.
  store_rate("EUR", "USD", "0.9", "2024-01-01");
  // Two days for one pair: without a date the later 0.92 applies, while on 2024-02-15 the January
  // rate of 1.10 is still the latest one.
  store_rate("GBP", "EUR", "1.10", "2024-01-01");
  store_rate("GBP", "EUR", "0.92", "2024-03-01");
  // A direct rate of 0 is used as it is and converts to 0. The EUR to JPY rate of 0 below has no
  // inverse, so JPY to EUR counts as not found.
  store_rate("CHF", "EUR", "0", "2024-01-01");
  store_rate("EUR", "JPY", "0", "2024-01-01");
  store_rate("EUR", "SEK", "400000", "2024-01-01");
  store_rate("EUR", "NOK", "200000", "2024-01-01");
  // A direct product keeps its decimals: 12.50 x 0.92 = 11.5000. A product with an inverse rate is
  // rounded to six: 0.3 x 0.000005 = 0.0000015 becomes 0.000002, the even neighbour. Equal
  // currencies convert at 1 without a stored rate, even for XXX. A date before the first rate
  // finds nothing, and a product too large for the decimal type is refused as out of range.
  const ConvertCase cases[] = {
      {"amount=100&from=USD&to=EUR", 200, R"({"amount":"100","rate":"1.111111","converted":"111.111111"})"},
      {"amount=12.50&from=GBP", 200, R"({"amount":"12.50","rate":"0.92","converted":"11.5000"})"},
      {"amount=12.50&from=GBP&date=2024-02-15", 200, R"({"amount":"12.50","rate":"1.10","converted":"13.7500"})"},
      {"amount=7&from=XXX&to=XXX", 200, R"({"amount":"7","rate":"1","converted":"7"})"},
      {"amount=5&from=CHF", 200, R"({"amount":"5","rate":"0","converted":"0"})"},
      // 1 / 400000 = 0.0000025 and 1 / 200000 = 0.000005: halves go to the even digit.
      {"amount=1&from=SEK", 200, R"({"amount":"1","rate":"0.000002","converted":"0.000002"})"},
      {"amount=0.3&from=NOK", 200, R"({"amount":"0.3","rate":"0.000005","converted":"0.000002"})"},
      {"amount=1&from=JPY", 404, "error.not_found"},
      {"amount=1&from=USD&date=2023-12-31", 404, "error.not_found"},
      {"amount=abc&from=USD", 400, "error.validation"},
      {"amount=79228162514264337593543950335&from=GBP&date=2024-02-15", 400, "error.currency.amount_out_of_range"},
      {"from=USD", 400, ""},
  };
  for (const auto& c : cases) {
    auto answer = get(fmt::format("/api/v1/currency/convert?{}", c.query));
    EXPECT_EQ(answer.status, c.status) << c.query;
    if (c.status == 200) {
      EXPECT_EQ(answer.body, c.body) << c.query;
    } else if (!c.body.empty()) {
      EXPECT_EQ(error_key(answer), c.body) << c.query << " " << answer.body;
    }
  }
  auto missing = body_json(get("/api/v1/currency/convert?amount=1&from=JPY"));
  // The error names the pair with the default target filled in, since the request gave only
  // `from`.
  EXPECT_EQ(missing.find("error_params")->find("id")->as_string(), "JPY -> EUR");
  auto invalid = body_json(get("/api/v1/currency/convert?amount=abc&from=USD"));
  EXPECT_TRUE(invalid.find("error")->as_string().starts_with("Invalid amount: ")) << invalid.find("error")->as_string();
}

TEST_F(CurrencyTest, CurrencyCodesAreTrimmedUpperCasedAndThreeBytes) {
  // The second code is wrapped in a no-break space and a tab, so trimming goes beyond plain
  // spaces. The euro sign is a single character but three bytes in UTF-8, and the length is
  // counted in bytes.
  const std::pair<std::string_view, std::string_view> saved[] = {
      {R"({"code":" usd ","name":"US Dollar"})", "USD"},
      {"{\"code\":\"\u00a0chf\\t\",\"name\":\"Frank\"}", "CHF"},
      {R"({"code":"€","name":"Euro sign"})", "€"},
  };
  for (const auto& [body, code] : saved) {
    EXPECT_EQ(save_currency(body).body, fmt::format(R"({{"status":"saved","code":"{}"}})", code)) << body;
  }
  // These come to two, four, four and, after trimming, zero bytes. "äbc" has three letters, but ä
  // takes two bytes.
  for (std::string_view code : {"us", "usdx", "äbc", "   "}) {
    auto refused = save_currency(fmt::format(R"({{"code":"{}","name":"x"}})", code));
    EXPECT_EQ(refused.status, 400) << code;
    EXPECT_EQ(error_key(refused), "error.currency.invalid_code") << code;
  }
  // A save replaces the whole row: no symbol clears it, no `active` makes it active again.
  EXPECT_EQ(save_currency(R"({"code":"XTS","name":"Test","symbol":"T","decimals":0,"active":false})").status, 200);
  EXPECT_EQ(save_currency(R"({"code":"XTS","name":"Test 2"})").status, 200);
  auto list = get("/api/v1/currency/currencies").body;
  EXPECT_NE(list.find(R"({"code":"XTS","name":"Test 2","symbol":"","decimals":2,"active":true})"), std::string::npos);
  // A search that finds nothing returns the largest possible position, so this also fails if USD
  // is missing from the list.
  EXPECT_LT(list.find(R"("code":"USD")"), list.find(R"("code":"XTS")"));
}

TEST_F(CurrencyTest, ToggleAndDeleteTakeTheCodeAsSentAndNeverDeleteEur) {
  EXPECT_EQ(call_json("POST", "/api/v1/currency/currencies/toggle", {admin_}, R"({"code":"USD","active":false})").body,
            R"({"status":"updated","code":"USD","active":false})");
  EXPECT_EQ(count("SELECT active FROM currencies WHERE code = 'USD'"), 0);
  // Saving upper-cases a code but toggling does not, so "usd" matches no row. The check below
  // confirms that USD stayed inactive.
  EXPECT_EQ(call_json("POST", "/api/v1/currency/currencies/toggle", {admin_}, R"({"code":"usd","active":true})").status,
            404);
  EXPECT_EQ(count("SELECT active FROM currencies WHERE code = 'USD'"), 0);

  // EUR is the base currency and is refused with 400, where an unknown code gives 404.
  auto refused = call("DELETE", "/api/v1/currency/currencies/delete?code=EUR", {admin_});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(error_key(refused), "error.currency.cannot_delete_base");
  // Taken after the refused delete of EUR, so the counts below measure only the requests that
  // follow.
  const std::int64_t before = count("SELECT COUNT(*) FROM currencies");
  // A code no row has exactly, or none at all, is not found.
  auto missing = call("DELETE", "/api/v1/currency/currencies/delete", {admin_});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(error_key(missing), "error.not_found");
  EXPECT_EQ(call("DELETE", "/api/v1/currency/currencies/delete?code=eur", {admin_}).status, 404);
  EXPECT_EQ(count("SELECT COUNT(*) FROM currencies"), before);
  EXPECT_EQ(call("DELETE", "/api/v1/currency/currencies/delete?code=USD", {admin_}).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM currencies"), before - 1);
}

TEST_F(CurrencyTest, OnlyAnInstallationAdministratorWritesTheSharedTables) {
  // Being Admin within acme is not enough, and neither is an ordinary role in the default company.
  auto acme_admin = session_header(add_session(add_user("acme-admin", {{"acme", "Admin"}}, {"acme"})));
  auto clerk = session_header(add_session(add_user("clerk", {{"default", "Boekhouder"}}, {"default"})));
  for (const auto& caller : {acme_admin, clerk}) {
    auto refused = call_json("POST", "/api/v1/currency/rates", {caller},
                             R"({"from_currency":"USD","rate":"0.9","date":"2024-01-01"})");
    // The exact status is left open. The next check only asks that the currency route refuses with
    // the same class of status, so 403 and 401 would both count as 4.
    EXPECT_NE(refused.status, 200);
    EXPECT_EQ(call_json("POST", "/api/v1/currency/currencies", {caller}, R"({"code":"XTS","name":"x"})").status / 100,
              refused.status / 100);
  }
  // Reads stay open.
  EXPECT_EQ(call("GET", "/api/v1/currency/currencies", {clerk}).status, 200);
  // The statuses alone would not show a write made before the refusal, so both tables are checked
  // as well.
  EXPECT_EQ(count("SELECT COUNT(*) FROM exchange_rates"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM currencies WHERE code = 'XTS'"), 0);
}

}  // namespace
}  // namespace mendavor::api::testing
