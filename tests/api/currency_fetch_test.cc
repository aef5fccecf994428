// The rate service behind /api/v1/currency/fetch and /currencies/sync, played by a stub on
// 127.0.0.1 (MENDAVOR_RATES_URL): the request it gets, the rows made of its answers, and answers
// that store nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "fiscal_fixture.h"
#include "support/stub_http_server.h"

namespace mendavor::api::testing {
namespace {

using mendavor::testing::StubHttpServer;
using mendavor::testing::StubReply;

// A test first calls serve() to start a stub and point the service address at it, then uses the
// routes, then reads the stored rows or the requests held by stub_.
class CurrencyFetchTest : public FiscalApiTest {
 protected:
  // The environment belongs to the whole process, so a leftover address would send later tests to
  // a stub that no longer exists.
  void TearDown() override {
    ::unsetenv("MENDAVOR_RATES_URL");
    FiscalApiTest::TearDown();
  }
  // The service answers every request with `reply`.
  void serve(StubReply reply) {
    // Each call replaces the previous stub, so its recorded requests are gone and the address
    // changes. The variable must therefore be set again every time.
    stub_ = std::make_unique<StubHttpServer>(std::move(reply));
    ::setenv("MENDAVOR_RATES_URL", stub_->url("/").c_str(), 1);
  }
  void serve_json(std::string body) { serve(StubReply{.body = std::move(body)}); }
  // Shows each row as "USD->EUR 0.800000 2024-03-01", ordered by source currency so that whole
  // lists can be compared. A failed query gives an empty list.
  std::vector<std::string> rates() {
    std::vector<std::string> shown;
    auto rows =
        pool().fetch_all("SELECT from_currency, to_currency, rate, date FROM exchange_rates ORDER BY from_currency");
    for (const auto& row : rows.value_or(std::vector<storage::Row>{})) {
      shown.push_back(fmt::format("{}->{} {} {}", *row.lenient_text("from_currency"), *row.lenient_text("to_currency"),
                                  *row.lenient_text("rate"), *row.lenient_text("date")));
    }
    return shown;
  }
  std::unique_ptr<StubHttpServer> stub_;
};

TEST_F(CurrencyFetchTest, FetchedRatesAreStoredInvertedWithSixDecimals) {
  // The service quotes units per euro and the rows hold the inverse: 1 / 1.25 = 0.800000 and 1 /
  // 17000 = 0.0000588, stored as 0.000059. BTC's inverse, 0.00000033, would be zero at six
  // decimals and is dropped. Zero, null, text, negative and object values are dropped too, which
  // leaves two rows.
  serve_json(R"({"amount":1.0,"base":"EUR","date":"2024-03-01","rates":{"USD":1.25,"SEK":17000,"XAU":0,)"
             R"("BTC":3000000,"GBP":null,"CHF":"0.95","NOK":-2,"JPY":{"x":1}}})");
  EXPECT_EQ(post("/api/v1/currency/fetch?currencies=USD").body,
            R"x({"status":"fetched","provider":"frankfurter","source":"European Central Bank (ECB)",)x"
            R"("date":"2024-03-01","rates_saved":2})");
  EXPECT_EQ(rates(), (std::vector<std::string>{"SEK->EUR 0.000059 2024-03-01", "USD->EUR 0.800000 2024-03-01"}));
  ASSERT_EQ(stub_->requests().size(), 1u);
  // Without a date the request goes to `latest`, and without a base it asks for EUR.
  EXPECT_EQ(stub_->requests()[0].target, "/v1/latest?base=EUR&symbols=USD");

  // A dated request: the values are encoded, and the rows carry the day the answer names.
  post("/api/v1/currency/fetch?date=2024-02-29&base=US D&currencies=A%26B,C%2FD");
  // The symbol list is encoded as a whole, so the comma between the codes becomes %2C, and the &
  // inside "A&B" stays part of its code.
  EXPECT_EQ(stub_->requests()[1].target, "/v1/2024-02-29?base=US%20D&symbols=A%26B%2CC%2FD");
  // The stub's answer has not changed, its day included. The two extra rows are those kept for the
  // base that was asked for, next to the earlier EUR rows.
  EXPECT_EQ(rates().size(), 4u);
}

TEST_F(CurrencyFetchTest, AFailingFetchStoresNothing) {
  struct Case {
    StubReply reply;
    std::string_view target;
    std::string_view error;  // the start of the message
  };
  // The cases cover a bad status, text that is not JSON, a missing date, a date in another
  // notation, a byte that is not valid UTF-8, and a provider id in the wrong case. Only the start
  // of a message is compared, because the rest can vary, such as the stub's port.
  const Case cases[] = {
      {{.status = 404, .body = "{}"},
       "/api/v1/currency/fetch",
       "Provider returned error 404 Not Found: http://127.0.0.1:"},
      {{.body = "not json"}, "/api/v1/currency/fetch", "Invalid JSON: "},
      {{.body = R"({"rates":{"USD":1.25}})"}, "/api/v1/currency/fetch", "Invalid JSON: missing date"},
      {{.body = R"({"date":"3/1/2024","rates":{"USD":1.25}})"}, "/api/v1/currency/fetch", "Invalid JSON: "},
      {{.body = "{\"date\":\"2024-03-01\",\"rates\":{\"\xff\":1}}"},
       "/api/v1/currency/fetch",
       "Could not read response: "},
      {{.body = R"({"date":"2024-03-01"})"},
       "/api/v1/currency/fetch?provider=FRANKFURTER",
       "Unknown provider: FRANKFURTER. Available: frankfurter"},
  };
  for (const auto& c : cases) {
    serve(c.reply);
    auto refused = post(c.target);
    EXPECT_EQ(refused.status, 400) << c.error;
    std::string error = body_json(refused).find("error")->as_string();
    EXPECT_TRUE(error.starts_with(c.error)) << error;
  }
  // Checked once after the loop, so it holds for all the cases together.
  EXPECT_TRUE(rates().empty());
  // A day that is asked for stands in for a missing one in the answer.
  serve_json(R"({"rates":{"USD":1.25}})");
  EXPECT_EQ(body_json(post("/api/v1/currency/fetch?date=2024-03-04")).find("date")->as_string(), "2024-03-04");
}

TEST_F(CurrencyFetchTest, SyncAddsUnknownCodesAsInactiveAndLeavesTheRest) {
  // USD is switched off first, so that a sync which reactivated known currencies would show up
  // below.
  ASSERT_TRUE(pool().execute("UPDATE currencies SET active = 0 WHERE code = 'USD'"));
  // XTS appears twice. The last name wins and the code counts once, so three codes are available,
  // and only XTS is added.
  serve_json(R"({"USD":"United States Dollar","XTS":"Test","EUR":"Euro","XTS":"Test Code"})");
  EXPECT_EQ(post("/api/v1/currency/currencies/sync").body, R"({"status":"synced","total_available":3,"added":1})");
  // A new code gets itself as symbol, two decimals and no active flag.
  EXPECT_EQ(get("/api/v1/currency/currencies")
                    .body.find(R"({"code":"XTS","name":"Test Code","symbol":"XTS",)"
                               R"("decimals":2,"active":false})") != std::string::npos,
            true);
  EXPECT_EQ(count("SELECT active FROM currencies WHERE code = 'USD'"), 0);
  // The name of an existing currency is left alone too, not just its flag.
  EXPECT_EQ(count("SELECT COUNT(*) FROM currencies WHERE name = 'United States Dollar'"), 0);
  ASSERT_EQ(stub_->requests().size(), 1u);
  EXPECT_EQ(stub_->requests()[0].target, "/v1/currencies");

  // Taken after the successful sync, so XTS is included. The last refusal below has a valid ABC
  // before the faulty DEF, and the unchanged count shows that such an answer is not stored in
  // part.
  const std::int64_t before = count("SELECT COUNT(*) FROM currencies");
  const std::pair<StubReply, std::string_view> refusals[] = {
      {{.status = 500, .body = R"({"message":"down"})"}, "Provider returned error 500 Internal Server Error: "},
      {{.body = R"(["USD"])"}, "Invalid JSON: "},
      {{.body = R"({"ABC":"A","DEF":1})"}, "Invalid JSON: "},
  };
  for (const auto& [reply, error] : refusals) {
    serve(reply);
    auto refused = post("/api/v1/currency/currencies/sync");
    EXPECT_EQ(refused.status, 400) << error;
    EXPECT_TRUE(body_json(refused).find("error")->as_string().starts_with(error)) << refused.body;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM currencies"), before);
}

TEST_F(CurrencyFetchTest, ProvidersNameTheOneServiceAndAnUnreachableOneIsAnImportError) {
  EXPECT_EQ(get("/api/v1/currency/providers").body,
            R"({"providers":[{"id":"frankfurter","name":"ECB via Frankfurter","description":"Daily exchange rates )"
            R"(from the European Central Bank. Free, no API key needed.","url":"https://www.frankfurter.app",)"
            R"("requires_key":false}]})");
  ::setenv("MENDAVOR_RATES_URL", "http://127.0.0.1:1", 1);
  // No stub runs in this test: the address is a loopback port where no listener is expected. The
  // failed connection is answered with 400, like a bad answer from the service.
  auto refused = post("/api/v1/currency/fetch");
  EXPECT_EQ(refused.status, 400);
  EXPECT_TRUE(body_json(refused).find("error")->as_string().starts_with("Could not fetch rates: ")) << refused.body;
}

}  // namespace
}  // namespace mendavor::api::testing
