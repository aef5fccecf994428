// The Mollie provider against a stub Mollie on loopback: the connection test, the payments walk
// from the cursor and its rows and drafts, the settlements waiting for their bank line, and the
// failures that end a run before or during its requests.
#include <gtest/gtest.h>

#include "integrations/mollie/mollie_provider.h"
#include "json/json.h"
#include "provider_fixture.h"

namespace mendavor::integrations::testing {
namespace {

using mendavor::testing::StubReply;
using mendavor::testing::StubRequest;

// A stub Mollie: {"_embedded":{...:[]}} for the targets without an answer of their own.
StubReply empty_list(const StubRequest& request) {
  const std::string list = request.target.starts_with("/settlements") ? "settlements" : "payments";
  return StubReply{.body = fmt::format(R"({{"_embedded":{{"{}":[]}}}})", list)};
}

std::string payments_page(std::string_view payments, std::string_view next = "") {
  std::string links =
      next.empty()
          ? ""
          : fmt::format(R"(,"_links":{{"next":{{"href":"https://api.mollie.com/v2/payments?limit=250&from={}"}}}})",
                        next);
  return fmt::format(R"({{"_embedded":{{"payments":[{}]}}{}}})", payments, links);
}

std::string settlements_page(std::string_view settlements) {
  return fmt::format(R"({{"_embedded":{{"settlements":[{}]}}}})", settlements);
}

class MollieProviderTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    credentials_ = *json::parse(R"({"api_key":"test_abcdefghijklmnopqrstuvwxyz0123"})");
    sandbox_ = true;
    set_config("");
  }
  void set_config(std::string_view members) { ProviderTest::set_config(stub_.url(), members); }

  StubService stub_{empty_list};
  MollieProvider mollie_;
};

TEST(MollieProvider, FieldsAreTheKeyAndTheOptionalProfile) {
  const MollieProvider mollie;
  const auto credentials = mollie.credential_fields();
  ASSERT_EQ(credentials.size(), 1u);
  EXPECT_EQ(credentials[0], (ConfigField{"api_key",
                                         "integrations.mollie.field.api_key",
                                         "integrations.mollie.help.api_key",
                                         FieldKind::Password,
                                         {},
                                         true,
                                         "test_" + std::string(30, 'x')}));
  const auto config = mollie.config_fields();
  ASSERT_EQ(config.size(), 1u);
  EXPECT_EQ(config[0].id, "profile_id");
  EXPECT_FALSE(config[0].required);
  EXPECT_EQ(config[0].placeholder, "pfl_xxxxxxxxxx");
}

TEST_F(MollieProviderTest, TheConnectionTestAsksMethodsWithTheKey) {
  stub_.answer("/methods", R"({"count":0})");
  ASSERT_TRUE(mollie_.test_connection(context()));
  ASSERT_EQ(stub_.requests().size(), 1u);
  EXPECT_EQ(stub_.requests()[0].header("authorization"), "Bearer test_abcdefghijklmnopqrstuvwxyz0123");

  const std::tuple<int, std::string_view, std::string_view> refusals[] = {
      {401, "invalid_credentials", "Mollie wees de API-key af (401)"},
      {503, "provider", "Mollie /methods returned 503 Service Unavailable: down"},
  };
  expect_connection_refusals(mollie_, stub_, "/methods", refusals);
}

TEST_F(MollieProviderTest, KeysAreRefusedBeforeAnyRequest) {
  const std::tuple<std::string_view, bool, std::string_view> cases[] = {
      {R"({})", true, "invalid_credentials: api_key missing"},
      {R"({"api_key":""})", true, "invalid_credentials: api_key missing"},
      {R"({"api_key":5})", true, "invalid_credentials: api_key missing"},
      {R"({"api_key":"sk_test_1"})", true, "invalid_credentials: Mollie API-key must start with 'test_' or 'live_'"},
      {R"({"api_key":"live_1"})", true, "config: sandbox-integratie verwacht test_-key, kreeg live_-key"},
      {R"({"api_key":"test_1"})", false, "config: live-integratie verwacht live_-key, kreeg test_-key"},
  };
  expect_keys_refused(mollie_, cases);
  EXPECT_TRUE(stub_.requests().empty());
}

TEST_F(MollieProviderTest, APaymentIsStoredPerStateAndTheCursorMovesOn) {
  set_config(R"("bank_mollie_account_id":"1110","default_revenue_account_id":"8000")");
  stub_.answer("/payments?limit=250", payments_page(R"({"id":"tr_1","status":"open"})"));
  auto first = mollie_.sync(context());
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(*first, (SyncOutcome{"tr_1", std::nullopt, 1, 0}));
  EXPECT_EQ(rows(), std::vector<std::string>{"tr_1 payment.open NULL NULL"});
  EXPECT_EQ(stub_.targets(), (std::vector<std::string>{"/payments?limit=250", "/settlements?limit=250"}));

  stub_.clear();
  stub_.answer(
      "/payments?limit=250&from=tr_1",
      payments_page(R"({"id":"tr_1","status":"paid","description":"Order 12","amount":{"value":"10.00",)"
                    R"("currency":"EUR"},"settlementAmount":{"value":"9.71"},"paidAt":"2024-05-03T09:00:00+00:00"})"));
  auto second = mollie_.sync(context("tr_1"));
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(*second, (SyncOutcome{"tr_1", std::nullopt, 1, 0}));
  EXPECT_EQ(rows(), (std::vector<std::string>{"tr_1 payment.open NULL NULL", "tr_1 payment.paid pending_review none"}));
  EXPECT_EQ(text("SELECT match_reasons_json FROM integration_events WHERE event_type = 'payment.paid'"),
            R"([{"i18n_key":"match.reason.no_match","detail":null}])");
  const auto draft = draft_of("tr_1", "payment.paid");
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->date, "2024-05-03");
  EXPECT_EQ(draft->description, "Mollie tr_1 \u2014 Order 12");
  ASSERT_EQ(draft->lines.size(), 3u);
  EXPECT_EQ(draft->lines[0].debit.to_string(), "9.71");
  EXPECT_EQ(draft->lines[1].account_id, "4310");
  EXPECT_EQ(draft->lines[1].debit.to_string(), "0.29");
  EXPECT_EQ(draft->lines[2].account_id, "8000");

  auto third = mollie_.sync(context("tr_1"));
  ASSERT_TRUE(third);
  EXPECT_EQ(*third, (SyncOutcome{"tr_1", std::nullopt, 0, 1}));
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(MollieProviderTest, PagesAreFollowedOnlyAfterAPageWithPayments) {
  stub_.answer("/payments?limit=250",
               payments_page(R"({"id":"tr_1","status":"open"},{"id":"tr_2","status":"failed"})", "tr_3"));
  stub_.answer("/payments?limit=250&from=tr_3", payments_page(R"({"id":"tr_3"},{"id":42},{"status":"paid"})", "tr_4"));
  stub_.answer("/payments?limit=250&from=tr_4", payments_page("", "tr_5"));
  auto run = mollie_.sync(context());
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(*run, (SyncOutcome{"tr_3", std::nullopt, 3, 0}));
  EXPECT_EQ(stub_.targets(), (std::vector<std::string>{"/payments?limit=250", "/payments?limit=250&from=tr_3",
                                                       "/payments?limit=250&from=tr_4", "/settlements?limit=250"}));
  EXPECT_EQ(rows(), (std::vector<std::string>{"tr_1 payment.open NULL NULL", "tr_2 payment.failed NULL NULL",
                                              "tr_3 payment.unknown NULL NULL"}));

  // No payment at all: the cursor stays as it was (none on a first run).
  stub_.clear();
  EXPECT_EQ(*mollie_.sync(context()), (SyncOutcome{std::nullopt, std::nullopt, 0, 0}));
  EXPECT_EQ(mollie_.sync(context("tr_9"))->new_cursor, "tr_9");
}

TEST_F(MollieProviderTest, ThePaymentDateIsTheFirstOfPaidAuthorizedAndCreated) {
  set_config(R"("bank_mollie_account_id":"1110","default_revenue_account_id":"8000")");
  stub_.answer("/payments?limit=250",
               payments_page(R"({"id":"tr_a","status":"authorized","authorizedAt":"2024-02-02T10:00:00+00:00",)"
                             R"("createdAt":"2024-01-01T10:00:00+00:00"},)"
                             R"({"id":"tr_c","status":"paid","createdAt":"2024-03-03T10:00:00+00:00"},)"
                             R"({"id":"tr_n","status":"paid","paidAt":null,"createdAt":"2024-03-03T10:00:00+00:00"},)"
                             R"({"id":"tr_m","status":"paid","metadata":"not an object","amount":{"value":12}})"));
  ASSERT_TRUE(mollie_.sync(context()));
  EXPECT_EQ(draft_of("tr_a", "payment.authorized")->date, "2024-02-02");
  EXPECT_EQ(draft_of("tr_c", "payment.paid")->date, "2024-03-03");
  EXPECT_EQ(draft_of("tr_n", "payment.paid")->date, "");  // a present key without text
  // An amount that is no text counts as zero; metadata of the wrong type as none.
  const auto zero = draft_of("tr_m", "payment.paid");
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->lines.at(0).debit.to_string(), "0");
}

TEST_F(MollieProviderTest, APaidOutSettlementWaitsForItsBankLine) {
  set_config(R"("bank_account_id":"1100","bank_mollie_account_id":"1110")");
  const std::string s1 =
      R"({"id":"S1","reference":"R1","status":"paidout","amount":{"value":"250.00","currency":"EUR"},)"
      R"("settledAt":"2024-05-03T10:00:00+00:00"})";
  stub_.answer("/settlements?limit=250",
               settlements_page(s1 + R"(,{"id":"S2","reference":"R2","status":"open","amount":{"value":"5.00"}},)"
                                     R"({"id":"S3","status":"paidout","amount":{"value":"7.00"}})"));
  ASSERT_TRUE(pool().execute(
      "INSERT INTO bank_staging_lines (company_id, statement_date, amount, debit_credit, description, dedup_hash) "
      "VALUES ('default', '2024-05-03', '7.00', 'Credit', 'zonder referentie', 'h0')"));
  auto run = mollie_.sync(context());
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->events_processed, 3u);
  EXPECT_EQ(rows(),
            (std::vector<std::string>{"S1 settlement.paid settlement_pending_bank NULL", "S2 settlement.open NULL NULL",
                                      "S3 settlement.paid settlement_pending_bank NULL"}));

  // S2 is paid out and S1's bank line arrives: the next run drafts both.
  ASSERT_TRUE(pool().execute(
      "INSERT INTO bank_staging_lines (company_id, statement_date, amount, debit_credit, description, dedup_hash) "
      "VALUES ('default', '2024-05-03', '250.00', 'Credit', 'MOLLIE B.V. uitbetaling R1 mei', 'h1'), "
      "('default', '2024-05-04', '5.00', 'Credit', 'Mollie R2', 'h2')"));
  stub_.answer("/settlements?limit=250",
               settlements_page(s1 + R"(,{"id":"S2","reference":"R2","status":"paidout","amount":{"value":"5.00"}})"));
  run = mollie_.sync(context());
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->events_processed, 1u);
  EXPECT_EQ(run->events_skipped, 1u);
  EXPECT_EQ(rows(), (std::vector<std::string>{"S1 settlement.paid pending_review high", "S2 settlement.open NULL NULL",
                                              "S2 settlement.paid pending_review high",
                                              "S3 settlement.paid settlement_pending_bank NULL"}));
  const auto payout = draft_of("S1", "settlement.paid");
  ASSERT_TRUE(payout);
  EXPECT_EQ(payout->date, "2024-05-03");
  EXPECT_EQ(payout->description, "Mollie payout S1 \u2014 ref R1");
  ASSERT_EQ(payout->lines.size(), 2u);
  EXPECT_EQ(payout->lines[0], (SuggestedLine{"1100", *Decimal::parse("250.00"), Decimal(0), "Mollie payout S1",
                                             std::nullopt, std::nullopt}));
  EXPECT_EQ(payout->lines[1], (SuggestedLine{"1110", Decimal(0), *Decimal::parse("250.00"),
                                             "Saldo Mollie naar bank (S1)", std::nullopt, std::nullopt}));
}

TEST_F(MollieProviderTest, FailuresEndTheRunWithTheirTexts) {
  const std::string long_body(500, 'x');
  const Failure cases[] = {
      {"401 in a sync", "/payments?limit=250", StubReply{.status = 401, .body = R"({"title":"Unauthorized"})"},
       R"(provider: Mollie /payments returned 401 Unauthorized: {"title":"Unauthorized"})"},
      {"a long error body", "/payments?limit=250", StubReply{.status = 500, .body = long_body},
       "provider: Mollie /payments returned 500 Internal Server Error: " + std::string(200, 'x') + "\u2026"},
      {"a settlements failure", "/settlements?limit=250", StubReply{.status = 502, .body = ""},
       "provider: Mollie /settlements returned 502 Bad Gateway: "},
      {"not JSON", "/payments?limit=250", StubReply{.body = "<html>"}, "provider: parse JSON: "},
      {"a cursor that comes back", "/payments?limit=250",
       StubReply{.body = payments_page(R"({"id":"tr_1","status":"open"})", "tr_0")},
       "provider: Mollie /payments: a page cursor came twice"},
  };
  expect_failures(mollie_, stub_, cases, "/payments?limit=250&from=tr_0",
                  payments_page(R"({"id":"tr_1","status":"open"})", "tr_0"));
}

}  // namespace
}  // namespace mendavor::integrations::testing
