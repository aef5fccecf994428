// The webshop providers against stub shops on loopback: Shopify (token header, creation filter from
// the cursor, pages through the Link header) and WooCommerce (Basic authorisation over https only,
// numbered pages until a short one, `after` from the stored cursor), their order fields, drafts
// and failures.
#include <gtest/gtest.h>

#include <cstdlib>

#include "integrations/webshops/shopify_provider.h"
#include "integrations/webshops/webshop_orders.h"
#include "integrations/webshops/woocommerce_provider.h"
#include "json/json.h"
#include "provider_fixture.h"
#include "stub_service.h"

namespace mendavor::integrations::testing {
namespace {

using mendavor::testing::StubReply;

// A fragment of JSON members without braces, given to set_config together with the stub's address.
// The three accounts return in the drafts: 1105 takes the order total as debit, 8000 the total
// less tax and 1520 the tax, both as credit.
constexpr std::string_view kAccounts =
    R"("bank_webshop_account_id":"1105","default_revenue_account_id":"8000","vat_account_id":"1520")";

// Drops the counts and cursor of a sync and keeps its error, so that sync() and test_connection()
// have one result type. The failure tables need that, because both calls stand in the two arms of
// one conditional expression.
IntegrationResult<void> without_outcome(IntegrationResult<SyncOutcome> run) {
  if (!run) return fail(std::move(run).error());
  return {};
}

// ------------------------------------------------------------------------------------ Shopify

class ShopifyTest : public ProviderTest {
 protected:
  // The base fixture is set up first; the credentials and config set here then hold for the test.
  // stub_ is a member and so already constructed, which means its url() can go into the config.
  void SetUp() override {
    ProviderTest::SetUp();
    credentials_ = *json::parse(R"({"access_token":"shpat_secret"})");
    set_config(stub_.url(), kAccounts);
  }
  // The body given here is what a request gets when the test has set no answer for its target: a
  // list without orders. A sync against an unprepared stub therefore succeeds and stores nothing.
  StubService stub_{R"({"orders":[]})"};
  ShopifyProvider shopify_;
};

// The mock address counts while the environment variable is set. The last check repeats an earlier
// config after unsetenv and expects the shop domain again, so the variable has to be read on each
// call; a value remembered from the first call would fail here.
TEST(ShopifyProvider, TheBaseComesFromTheShopDomainOrTheMockAddress) {
  ::setenv("MENDAVOR_ALLOW_MOCK_BASE_URL", "1", 1);
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"shop_domain":"winkel.myshopify.com"})", "https://winkel.myshopify.com/admin/api/2024-07"},
      {R"({"shop_domain":"https://https://winkel.myshopify.com//"})", "https://winkel.myshopify.com/admin/api/2024-07"},
      {R"({"shop_domain":"http://winkel.myshopify.com/"})", "https://winkel.myshopify.com/admin/api/2024-07"},
      {R"({"shop_domain":"w.nl","mock_base_url":"http://127.0.0.1:9"})", "http://127.0.0.1:9"},
      {R"({"shop_domain":"w.nl","mock_base_url":""})", "https://w.nl/admin/api/2024-07"},
      {R"({})", "config: shop_domain missing"},
      {R"({"shop_domain":""})", "config: shop_domain missing"},
      {R"({"shop_domain":"w.nl","mock_base_url":5})", "config: shop_domain missing"},  // no record
      {R"([])", "config: shop_domain missing"},
  };
  for (const auto& [config, want] : cases) {
    auto base = shopify_base_url(*json::parse(config));
    // A base that was found is compared as it is, an error as "kind: text", so one table covers
    // both outcomes.
    EXPECT_EQ(base ? *base : fmt::format("{}: {}", base.error().kind_name(), base.error().text()), want) << config;
  }
  ::unsetenv("MENDAVOR_ALLOW_MOCK_BASE_URL");
  EXPECT_EQ(*shopify_base_url(*json::parse(R"({"shop_domain":"w.nl","mock_base_url":"http://127.0.0.1:9"})")),
            "https://w.nl/admin/api/2024-07");
}

TEST(ShopifyProvider, TheNextPageTokenComesFromTheLinkMarkedNext) {
  // The token is returned as it stands in the link, still percent-encoded: a%2Bb does not become
  // a+b. A next link whose query lacks page_info is passed over for a later one, which gives Q,
  // but a next link with no query at all ends the search with nothing. An address without its
  // angle brackets in the right order gives nothing either.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {R"(<https://h/x?a=1>; rel="previous", <https://h/orders.json?page_info=XYZ&limit=100>; rel="next")", "XYZ"},
      {R"(<https://h/orders.json?limit=100&page_info=a%2Bb>; rel="next")", "a%2Bb"},
      {R"(<https://h/x?page_info=P>; rel="previous")", std::nullopt},
      {R"(<https://h/x?limit=1>; rel="next", <https://h/y?page_info=Q>; rel="next")", "Q"},
      {R"(<https://h/x>; rel="next", <https://h/y?page_info=Q>; rel="next")", std::nullopt},
      {R"(https://h/x?page_info=Q>; rel="next")", std::nullopt},
      {R"(>https://h/x?page_info=Q<; rel="next")", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [link, want] : cases) EXPECT_EQ(shopify_next_page_info(link), want) << link;
}

TEST_F(ShopifyTest, APaidOrderIsDraftedAndAnUnpaidOneOnlyRecorded) {
  // Six orders, of which three can be stored. The ids "3" (a text) and 4.5 and the missing id are
  // skipped, because a Shopify order needs a whole number as id. Skipping one does not fail the
  // run.
  stub_.answer("/orders.json?limit=100&status=any",
               R"({"orders":[{"id":1,"name":"#1001","financial_status":"paid","total_price":"121.00",)"
               R"("total_tax":"21.00","created_at":"2024-05-03T10:00:00+02:00"},)"
               R"({"id":2,"order_number":1002,"financial_status":"pending","total_price":"50.00",)"
               R"("created_at":"2024-05-04T09:00:00+02:00","customer":{"first_name":" Piet ","last_name":""}},)"
               R"({"id":"3","financial_status":"paid"},{"id":4.5},{"name":"#9"},)"
               R"({"id":5,"financial_status":"PAID","total_price":"abc","total_tax":"1e400",)"
               R"("customer":{"first_name":"Els","last_name":"Bos"},"created_at":"2024-05-05T08:00:00Z"}]})");
  auto run = shopify_.sync(context());
  ASSERT_TRUE(run) << run.error().message();
  // Three orders stored and none seen before. The cursor is the created_at of order 5, the last
  // one stored.
  EXPECT_EQ(*run, (SyncOutcome{"2024-05-05T08:00:00Z", std::nullopt, 3, 0}));
  ASSERT_EQ(stub_.requests().size(), 1u);
  EXPECT_EQ(stub_.requests()[0].header("x-shopify-access-token"), "shpat_secret");
  // The event type keeps the status in the shop's own spelling, while the test for paid ignores
  // case: order.PAID gets a draft and pending_review just as order.paid does. The pending order is
  // recorded with neither.
  EXPECT_EQ(rows(), (std::vector<std::string>{"1 order.paid pending_review NULL", "2 order.pending NULL NULL",
                                              "5 order.PAID pending_review NULL"}));
  // The one row without suggested lines is the pending order 2.
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_events WHERE suggested_lines_json IS NULL"), 1);

  const auto draft = draft_of("1", "order.paid");
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->date, "2024-05-03");
  // Order 1 has no customer, so the fixed text for an unknown customer takes the place of the
  // name.
  EXPECT_EQ(draft->description, "Webshop order #1001 \u2014 Onbekende klant");
  EXPECT_TRUE(draft->issues.empty());
  ASSERT_EQ(draft->lines.size(), 3u);
  // The draft balances: 121.00 debit on the bank account against 100.00 revenue (121.00 less 21.00
  // tax) and 21.00 tax as credit. The revenue amount is derived, since the order itself states
  // just the total and the tax.
  EXPECT_EQ(draft->lines[0],
            (SuggestedLine{"1105", *Decimal::parse("121.00"), Decimal(0), "Order #1001", std::nullopt, std::nullopt}));
  EXPECT_EQ(draft->lines[1], (SuggestedLine{"8000", Decimal(0), *Decimal::parse("100.00"), "Omzet order #1001",
                                            std::nullopt, std::nullopt}));
  EXPECT_EQ(draft->lines[2], (SuggestedLine{"1520", Decimal(0), *Decimal::parse("21.00"), "BTW order #1001",
                                            std::nullopt, std::nullopt}));
  // Amounts that are no decimal text count as 0; the customer's names make the description.
  const auto unreadable = draft_of("5", "order.PAID");
  ASSERT_TRUE(unreadable);
  // This order has neither a name nor an order_number, so its id stands in the description,
  // without a number sign.
  EXPECT_EQ(unreadable->description, "Webshop order 5 \u2014 Els Bos");
  // With a tax of 0 the draft has two lines instead of three.
  ASSERT_EQ(unreadable->lines.size(), 2u);
  EXPECT_EQ(unreadable->lines[0].debit.to_string(), "0");
  // The payload is the order as received.
  EXPECT_EQ(text("SELECT payload_json FROM integration_events WHERE external_id = '2'"),
            R"({"id":2,"order_number":1002,"financial_status":"pending","total_price":"50.00",)"
            R"("created_at":"2024-05-04T09:00:00+02:00","customer":{"first_name":" Piet ","last_name":""}})");
}

TEST_F(ShopifyTest, TheCursorFiltersTheNextRunAndTheLinkHeaderLeadsToTheNextPage) {
  // The previous link comes first on purpose: taking the first address in the header would lead to
  // the wrong page.
  const std::string link =
      R"(<https://h/x?a=1>; rel="previous", <https://h/orders.json?page_info=XYZ&limit=100>; rel="next")";
  // The cursor must be percent-encoded in the query, the colon as %3A and the plus as %2B, since a
  // bare plus in a query can be read as a space. The stub answers by exact target, so another
  // spelling would get the empty default list and the counts below would fail.
  stub_.answer("/orders.json?limit=100&status=any&created_at_min=2024-05-01T00%3A00%3A00%2B02%3A00",
               StubReply{.headers = {{"Link", link}},
                         .body = R"({"orders":[{"id":7,"financial_status":"refunded","created_at":"B"},)"
                                 R"({"id":6,"financial_status":"paid","created_at":"A"}]})"});
  // The second request carries the limit and the page token but neither the status nor the
  // creation filter. Order 6 comes back on this page and is counted as already stored, which makes
  // two new and one repeated. The single link is marked previous, so the run ends here.
  stub_.answer("/orders.json?limit=100&page_info=XYZ",
               StubReply{.headers = {{"Link", R"(<https://h/x?page_info=OLD>; rel="previous")"}},
                         .body = R"({"orders":[{"id":6,"financial_status":"paid","created_at":"A"}]})"});
  auto run = shopify_.sync(context("2024-05-01T00:00:00+02:00"));
  ASSERT_TRUE(run) << run.error().message();
  // The cursor is the last order stored, in the answer's order, not the latest time.
  EXPECT_EQ(*run, (SyncOutcome{"A", std::nullopt, 2, 1}));
  EXPECT_EQ(stub_.targets(), (std::vector<std::string>{
                                 "/orders.json?limit=100&status=any&created_at_min=2024-05-01T00%3A00%3A00%2B02%3A00",
                                 "/orders.json?limit=100&page_info=XYZ"}));
  // Nothing stored: the stored cursor comes back; an empty one sends no filter.
  stub_.clear();
  // The cleared stub answers with the empty list. A run that stores nothing hands back the cursor
  // it was given, so the next run does not start from the beginning.
  EXPECT_EQ(shopify_.sync(context("C"))->new_cursor, "C");
  EXPECT_EQ(shopify_.sync(context(""))->new_cursor, "");
  // The last request was the run with the empty cursor, and it carries no created_at_min.
  EXPECT_EQ(stub_.targets().back(), "/orders.json?limit=100&status=any");
}

TEST_F(ShopifyTest, ALinkHeaderOutsideVisibleAsciiCountsAsNoLink) {
  // The address holds the two bytes of an accented letter, and the link is otherwise well formed
  // and marked next. The order on the page is still read.
  stub_.answer("/orders.json?limit=100&status=any",
               StubReply{.headers = {{"Link", "<https://h/caf\xC3\xA9?page_info=Z>; rel=\"next\""}},
                         .body = R"({"orders":[{"id":1,"financial_status":"paid"}]})"});
  auto run = shopify_.sync(context());
  ASSERT_TRUE(run) << run.error().message();
  // Following the link would have met the stub's empty default list and succeeded as well, so the
  // number of requests is what tells the two apart.
  EXPECT_EQ(stub_.targets().size(), 1u);
}

TEST_F(ShopifyTest, FailuresOfTheTestAndTheSync) {
  // The stub's default body is a list of orders and no shop record, yet the connection test
  // passes: a successful status is enough.
  ASSERT_TRUE(shopify_.test_connection(context()));
  EXPECT_EQ(stub_.targets(), std::vector<std::string>{"/shop.json"});
  // A 401 means refused credentials in the connection test but a provider failure in a sync.
  // Messages name the path without its query. In the last row the page for token T links to T
  // again, and the run must stop with an error instead of asking for the same page forever.
  const std::tuple<std::string, StubReply, std::string_view> cases[] = {
      {"/shop.json", StubReply{.status = 401, .body = "nee"},
       "invalid_credentials: Shopify wees het access-token af (401)"},
      {"/shop.json", StubReply{.status = 500, .body = "geheim"},
       "provider: Shopify /shop.json returned 500 Internal Server Error"},
      {"/orders.json?limit=100&status=any", StubReply{.status = 401, .body = "geheim"},
       "provider: Shopify /orders.json returned 401 Unauthorized"},
      {"/orders.json?limit=100&status=any", StubReply{.body = "<html>"}, "provider: parse JSON: "},
      {"/orders.json?limit=100&status=any",
       StubReply{.headers = {{"Link", R"(<https://h/o?page_info=T>; rel="next")"}}, .body = R"({"orders":[{"id":1}]})"},
       "provider: Shopify /orders.json: a page token came twice"},
  };
  for (const auto& [target, reply, want] : cases) {
    stub_.clear();
    stub_.answer(target, reply);
    // The page behind token T gets the same reply, which is how the token comes back a second
    // time. The other rows fail before they would ask for it.
    stub_.answer("/orders.json?limit=100&page_info=T", reply);
    auto result =
        target == "/shop.json" ? shopify_.test_connection(context()) : without_outcome(shopify_.sync(context()));
    ASSERT_FALSE(result) << want;
    // Compared as a prefix, because the parser's own detail follows "parse JSON: ".
    EXPECT_TRUE(fmt::format("{}: {}", result.error().kind_name(), result.error().text()).starts_with(want))
        << result.error().text();
  }
  // An access token that is present but empty counts as missing. The credentials are replaced
  // before context() is called again, so the new context sees them.
  credentials_ = *json::parse(R"({"access_token":""})");
  EXPECT_EQ(shopify_.test_connection(context()).error().text(), "access_token missing");
}

// -------------------------------------------------------------------------------- WooCommerce

class WooTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    credentials_ = *json::parse(R"({"consumer_key":"ck_1","consumer_secret":"cs_2"})");
    set_config(stub_.url(), kAccounts);
  }
  // Builds a JSON list of pending orders with consecutive ids. The day runs from 1 to 9 and starts
  // over, which keeps it to one digit after the fixed 0: the hundredth order has n = 99, and 99 %
  // 9 + 1 gives 2024-05-01. The cursor checks rely on that date.
  static std::string page_of(int count, int first_id) {
    std::string orders;
    for (int n = 0; n < count; ++n) {
      orders += fmt::format(R"({}{{"id":{},"status":"pending","date_created_gmt":"2024-05-0{}T10:00:00"}})",
                            n == 0 ? "" : ",", first_id + n, n % 9 + 1);
    }
    return "[" + orders + "]";
  }
  // The target of a first page without a cursor. Tests append "&after=..." for a run that has one,
  // so the order of the query parameters is part of what is checked.
  static constexpr std::string_view kFirstPage = "/orders?per_page=100&page=1&orderby=date&order=asc";
  // WooCommerce sends orders as a bare list, so the default answer is an empty one, which is a
  // short page and ends a run.
  StubService stub_{"[]"};
  WooCommerceProvider woo_;
};

TEST(WooCommerceProvider, CredentialsBaseAndAuthorisation) {
  // The key is looked at before the secret, so an empty record complains about the key. An empty
  // secret counts as missing.
  const std::pair<std::string_view, std::string_view> credentials[] = {
      {R"({})", "consumer_key missing"},
      {R"({"consumer_secret":"s"})", "consumer_key missing"},
      {R"({"consumer_key":"k"})", "consumer_secret missing"},
      {R"({"consumer_key":"k","consumer_secret":""})", "consumer_secret missing"},
  };
  for (const auto& [given, want] : credentials) {
    auto read = woo_credentials(*json::parse(given));
    ASSERT_FALSE(read) << given;
    EXPECT_EQ(read.error(), IntegrationError::invalid_credentials(std::string(want)));
  }
  EXPECT_EQ(*woo_credentials(*json::parse(R"({"consumer_key":"k","consumer_secret":"s"})")),
            (std::pair<std::string, std::string>{"k", "s"}));

  // The scheme is recognised in any case but left as written, and a path such as /shop is kept in
  // front of the API path. Plain http passes for the loopback address and is refused for a named
  // host, since Basic authorisation sends the key and secret readable to anyone on the way. A
  // shop_url that is no text is reported as missing, not as a wrong scheme.
  const std::pair<std::string_view, std::string_view> bases[] = {
      {R"({"shop_url":"https://winkel.nl/"})", "https://winkel.nl/wp-json/wc/v3"},
      {R"({"shop_url":"https://winkel.nl"})", "https://winkel.nl/wp-json/wc/v3"},
      {R"({"shop_url":"HTTPS://winkel.nl//"})", "HTTPS://winkel.nl/wp-json/wc/v3"},
      {R"({"shop_url":"http://127.0.0.1:8080/shop/"})", "http://127.0.0.1:8080/shop/wp-json/wc/v3"},
      {R"({"shop_url":"http://winkel.nl"})", "config: shop_url must use https"},
      {R"({"shop_url":"winkel.nl"})", "config: shop_url must use https"},
      {R"({"shop_url":"ftp://winkel.nl"})", "config: shop_url must use https"},
      {R"({"shop_url":""})", "config: shop_url missing"},
      {R"({"shop_url":["x"]})", "config: shop_url missing"},
  };
  for (const auto& [config, want] : bases) {
    auto base = woo_base_url(*json::parse(config));
    EXPECT_EQ(base ? *base : fmt::format("{}: {}", base.error().kind_name(), base.error().text()), want) << config;
  }
  // The key and secret joined by a colon and Base64-encoded: nine bytes make twelve characters,
  // without padding.
  EXPECT_EQ(woo_basic_authorization("ck_1", "cs_2"), "Basic Y2tfMTpjc18y");
}

TEST_F(WooTest, OrdersAreReadPageByPageUntilAShortPage) {
  // A full page of 100 orders with ids 100 to 199, clear of the ids on the second page, so that no
  // order counts as a repeat.
  stub_.answer(std::string(kFirstPage), page_of(100, 100));
  stub_.answer("/orders?per_page=100&page=2&orderby=date&order=asc",
               R"([{"id":7,"number":"7","status":"processing","total":"121.00","total_tax":"21.00",)"
               R"("date_created_gmt":"2024-05-03T10:00:00","billing":{"first_name":"Jan","last_name":"Jansen"}},)"
               R"({"id":"W-8","status":"completed","date_created_gmt":null,"date_created":"2024-05-03T12:00:00",)"
               R"("billing":{"first_name":"","last_name":""}},)"
               R"({"id":null},{"id":9,"status":"on-hold","billing":{"first_name":"  ","last_name":""}}])");
  auto run = woo_.sync(context());
  ASSERT_TRUE(run) << run.error().message();
  // 100 orders from the first page and three from the second, where the one with a null id is
  // skipped. The last one stored, order 9, has no time, so the cursor becomes an empty text and
  // not an absent value.
  EXPECT_EQ(*run, (SyncOutcome{"", std::nullopt, 103, 0}));
  // Four entries are fewer than the 100 asked for, so no third page is requested.
  EXPECT_EQ(stub_.targets(),
            (std::vector<std::string>{std::string(kFirstPage), "/orders?per_page=100&page=2&orderby=date&order=asc"}));
  EXPECT_EQ(stub_.requests()[0].header("authorization"), "Basic Y2tfMTpjc18y");

  const auto jan = draft_of("7", "order.processing");
  ASSERT_TRUE(jan);
  EXPECT_EQ(jan->description, "Webshop order 7 \u2014 Jan Jansen");
  EXPECT_EQ(jan->date, "2024-05-03");
  ASSERT_EQ(jan->lines.size(), 3u);
  // A text id is the external id; a null GMT time leaves the date empty; empty names: no customer.
  const auto text_id = draft_of("W-8", "order.completed");
  ASSERT_TRUE(text_id);
  EXPECT_EQ(text_id->date, "");
  EXPECT_EQ(text_id->description, "Webshop order W-8 \u2014 Onbekende klant");
  // An order on hold is recorded for its id and status alone, without lines and without a match
  // status.
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_events WHERE external_id = '9' AND event_type = 'order.on-hold' "
                  "AND suggested_lines_json IS NULL AND match_status IS NULL"),
            1);
}

TEST_F(WooTest, TheNextRunAsksAfterTheStoredCursorOnEveryPage) {
  stub_.answer(std::string(kFirstPage) + "&after=2024-05-03T10%3A00%3A00", page_of(100, 1));
  // The filter has to go along on the second page too; without it the page numbers would count
  // through a different list.
  stub_.answer("/orders?per_page=100&page=2&orderby=date&order=asc&after=2024-05-03T10%3A00%3A00",
               R"([{"id":1,"status":"pending","date_created_gmt":"2024-05-01T10:00:00"}])");
  auto run = woo_.sync(context("2024-05-03T10:00:00"));
  ASSERT_TRUE(run) << run.error().message();
  // Order 1 on the second page repeats one from the first, hence 100 new and one seen before. The
  // cursor comes from the hundredth order of the first page, dated 2024-05-01. It lies before the
  // cursor that was sent, because the last order stored decides and not the latest time.
  EXPECT_EQ(*run, (SyncOutcome{"2024-05-01T10:00:00", std::nullopt, 100, 1}));
  EXPECT_EQ(stub_.targets().size(), 2u);
  // A full page followed by an empty one ends the run too.
  stub_.clear();
  stub_.answer(std::string(kFirstPage), page_of(100, 1));
  auto again = woo_.sync(context());
  ASSERT_TRUE(again) << again.error().message();
  // All 100 orders are known from the first run. Repeats do not move the cursor, and as this run
  // was given none, none comes back.
  EXPECT_EQ(*again, (SyncOutcome{std::nullopt, std::nullopt, 0, 100}));
  // Exactly 100 orders could mean that more follow, so page 2 is asked for and its empty list ends
  // the run.
  EXPECT_EQ(stub_.targets().back(), "/orders?per_page=100&page=2&orderby=date&order=asc");
}

TEST_F(WooTest, FailuresOfTheTestAndTheSync) {
  ASSERT_TRUE(woo_.test_connection(context()));
  EXPECT_EQ(stub_.targets(), std::vector<std::string>{"/system_status"});
  // As with Shopify, a 401 in the connection test is about the credentials, while any other
  // failing status there is a provider failure.
  const std::tuple<std::string, StubReply, std::string_view> cases[] = {
      {"/system_status", StubReply{.status = 401},
       "invalid_credentials: WooCommerce wees de consumer key/secret af (401)"},
      {"/system_status", StubReply{.status = 404, .body = "geheim"},
       "provider: WooCommerce /system_status returned 404 Not Found"},
      {std::string(kFirstPage), StubReply{.status = 503, .body = "geheim"},
       "provider: WooCommerce /orders returned 503 Service Unavailable"},
      {std::string(kFirstPage), StubReply{.body = "{"}, "provider: parse JSON: "},
  };
  for (const auto& [target, reply, want] : cases) {
    stub_.clear();
    stub_.answer(target, reply);
    auto result = target == "/system_status" ? woo_.test_connection(context()) : without_outcome(woo_.sync(context()));
    ASSERT_FALSE(result) << want;
    const std::string got = fmt::format("{}: {}", result.error().kind_name(), result.error().text());
    EXPECT_TRUE(got.starts_with(want)) << got;
    // The shop's own reply body must not end up in the message, which may be shown or logged.
    EXPECT_EQ(got.find("geheim"), std::string::npos);
  }
  // An object instead of a list of orders ends the run without storing anything.
  stub_.clear();
  stub_.answer(std::string(kFirstPage), R"({"orders":[]})");
  EXPECT_EQ(*woo_.sync(context()), (SyncOutcome{}));
}

}  // namespace
}  // namespace mendavor::integrations::testing
