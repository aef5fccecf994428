// The Stripe provider against a stub Stripe on loopback: the key checks and the connection test,
// the charges walk from the cursor with their drafts, the payouts with and without their bank
// line (also one that arrives between runs), and the failures that end a run.
#include "integrations/stripe/stripe_provider.h"

#include <gtest/gtest.h>

#include <limits>

#include "integrations/payments/settlement_match.h"
#include "json/json.h"
#include "provider_fixture.h"

namespace mendavor::integrations::testing {
namespace {

using mendavor::testing::StubReply;

// Serves as the stub's fallback body, so a test that stages only charges still gets a valid, empty
// payouts listing from the same run.
constexpr std::string_view kEmptyList = R"({"object":"list","data":[],"has_more":false})";

// Takes object texts already joined by commas and puts them in a list envelope; the doubled braces
// are how fmt writes literal ones. With has_more true the provider asks for another page after the
// last id, so a test that sets it also has to stage that second target.
std::string list(std::string_view objects, bool has_more = false) {
  return fmt::format(R"({{"object":"list","data":[{}],"has_more":{}}})", objects, has_more);
}

class StripeProviderTest : public ProviderTest {
 protected:
  // The sk_test_ key and the sandbox flag have to agree, because the provider refuses a key of the
  // other mode before it sends anything. A test that changes one of them has to look at the other.
  void SetUp() override {
    ProviderTest::SetUp();
    credentials_ = *json::parse(R"({"secret_key":"sk_test_abc123"})");
    sandbox_ = true;
    set_config("");
  }
  // Hides the base's two-argument form, so tests pass only the extra JSON members, comma-separated
  // and without braces, and the stub's address is filled in here.
  void set_config(std::string_view members) { ProviderTest::set_config(stub_.url(), members); }
  // The amount is decimal text in whole currency units, so a payout of 25000 cents needs "250.00".
  // The statement date is fixed, which means matches in these tests have to come from amount and
  // description. A failed ASSERT leaves only this helper: the test is marked as failed but runs
  // on.
  void stage_bank_line(std::string_view amount, std::string_view description, std::string_view hash) {
    ASSERT_TRUE(pool().execute(
        "INSERT INTO bank_staging_lines (company_id, statement_date, amount, debit_credit, description, dedup_hash) "
        "VALUES ('default', '2024-05-03', ?1, 'Credit', ?2, ?3)",
        {amount, description, hash}));
  }

  // The std::string is spelled out because a string_view does not convert to one implicitly.
  StubService stub_{std::string(kEmptyList)};
  StripeProvider stripe_;
};

TEST(StripeProvider, FieldsAreTheKeysAndTheFourAccounts) {
  const StripeProvider stripe;
  const auto credentials = stripe.credential_fields();
  ASSERT_EQ(credentials.size(), 2u);
  EXPECT_EQ(credentials[0], (ConfigField{"secret_key",
                                         "integrations.stripe.field.secret_key",
                                         "integrations.stripe.help.secret_key",
                                         FieldKind::Password,
                                         {},
                                         true,
                                         "sk_test_... of sk_live_..."}));
  EXPECT_EQ(credentials[1].id, "webhook_secret");
  EXPECT_FALSE(credentials[1].required);
  std::vector<std::string> config;
  for (const ConfigField& field : stripe.config_fields()) {
    EXPECT_EQ(field.kind, FieldKind::Account);
    // Only the Stripe balance account is required. The other three may stay empty, and each
    // comparison prints the field's id when it fails.
    EXPECT_EQ(field.required, field.id == "bank_stripe_account_id") << field.id;
    EXPECT_FALSE(field.placeholder) << field.id;
    // Id, label and help go into one text per field, so the single comparison below also fixes the
    // order of the fields; "-" would mark a missing help key.
    config.push_back(field.id + " " + field.label_key + " " + field.help_key.value_or("-"));
  }
  EXPECT_EQ(config,
            (std::vector<std::string>{"bank_stripe_account_id integrations.stripe.field.bank_stripe_account "
                                      "integrations.stripe.help.bank_stripe_account",
                                      "bank_account_id integrations.field.bank_account integrations.help.bank_account",
                                      "fee_account_id integrations.field.fee_account integrations.help.fee_account",
                                      "default_revenue_account_id integrations.field.default_revenue_account "
                                      "integrations.help.default_revenue_account"}));
}

TEST_F(StripeProviderTest, TheConnectionTestAsksBalanceWithTheKey) {
  // A restricted test key passes a sandbox integration like a standard one.
  credentials_ = *json::parse(R"({"secret_key":"rk_test_abc123"})");
  ASSERT_TRUE(stripe_.test_connection(context()));
  // Exactly one request: the connection test does not go on to read charges or payouts.
  ASSERT_EQ(stub_.requests().size(), 1u);
  EXPECT_EQ(stub_.requests()[0].target, "/balance");
  EXPECT_EQ(stub_.requests()[0].header("authorization"), "Bearer rk_test_abc123");

  // Each row holds the status, the error kind and the text. A 401 gets its own kind here because
  // the key itself is being tested; during a sync the same status is reported as an ordinary
  // provider error.
  const std::tuple<int, std::string_view, std::string_view> refusals[] = {
      {401, "invalid_credentials", "Stripe wees de secret-key af (401)"},
      {503, "provider", "Stripe /balance returned 503 Service Unavailable: down"},
  };
  expect_connection_refusals(stripe_, stub_, "/balance", refusals);
}

TEST_F(StripeProviderTest, KeysAreRefusedBeforeAnyRequest) {
  // The bool is the sandbox flag. A key that is absent, empty or not a string gives the same
  // refusal. The prefix is checked for both known forms first, and only then compared with the
  // flag: sk_live_ is a valid prefix, yet it is refused for a sandbox integration, and sk_test_
  // for a live one.
  const std::tuple<std::string_view, bool, std::string_view> cases[] = {
      {R"({})", true, "invalid_credentials: secret_key missing"},
      {R"({"secret_key":""})", true, "invalid_credentials: secret_key missing"},
      {R"({"secret_key":7})", true, "invalid_credentials: secret_key missing"},
      {R"({"secret_key":"pk_test_123456"})", true,
       "invalid_credentials: Stripe secret-key must start with 'sk_test_' or 'sk_live_'"},
      {R"({"secret_key":"sk_live_123456"})", true,
       "config: sandbox-integratie verwacht sk_test_-key, kreeg sk_live_-key"},
      {R"({"secret_key":"sk_test_123456"})", false,
       "config: live-integratie verwacht sk_live_-key, kreeg sk_test_-key"},
  };
  expect_keys_refused(stripe_, cases);
  // The stub records whatever reaches it, so an empty list shows that the refusals came from the
  // local checks and not from a reply.
  EXPECT_TRUE(stub_.requests().empty());
}

TEST_F(StripeProviderTest, SucceededChargesAreDraftedInTheirCurrencyAndDatedFromTheirCreation) {
  set_config(R"("bank_stripe_account_id":"1120","default_revenue_account_id":"8000","fee_account_id":"4315")");
  // The four charges cover a euro amount with a net, a yen amount without one, a fractional
  // amount, and a failed charge. The failed one comes last on purpose: the next page must start
  // after ch_4, so paging follows the last object whatever its status.
  stub_.answer(
      "/charges?limit=100",
      list(R"({"id":"ch_1","status":"succeeded","amount":1050,"currency":"eur","created":1714723200,)"
           R"("description":"Bestelling 77","balance_transaction":{"net":1000}},)"
           R"({"id":"ch_2","status":"succeeded","amount":1050,"currency":"JPY","created":1714780800},)"
           R"({"id":"ch_3","status":"succeeded","amount":10.5,"currency":"jpy","balance_transaction":"txn_1"},)"
           R"({"id":"ch_4","status":"failed","amount":500})",
           true));
  // The stub looks up the whole target before the bare path, so this reply goes to the second page
  // only.
  stub_.answer("/charges?limit=100&starting_after=ch_4", list(R"({"id":"ch_5","status":"pending"})"));
  auto run = stripe_.sync(context());
  ASSERT_TRUE(run) << run.error().message();
  // The outcome reads as cursor, note, processed, skipped. All five charges count as processed,
  // also the two that get no draft, and the cursor ends on the pending ch_5.
  EXPECT_EQ(*run, (SyncOutcome{"ch_5", std::nullopt, 5, 0}));
  // The charges are walked to their end before payouts are asked for; the payouts reply is the
  // empty fallback.
  EXPECT_EQ(stub_.targets(), (std::vector<std::string>{"/charges?limit=100", "/charges?limit=100&starting_after=ch_4",
                                                       "/payouts?limit=100"}));
  // Only succeeded charges wait for review. Failed and pending ones are stored as events with both
  // match columns NULL.
  EXPECT_EQ(rows(), (std::vector<std::string>{"ch_1 charge.succeeded pending_review none",
                                              "ch_2 charge.succeeded pending_review none",
                                              "ch_3 charge.succeeded pending_review none",
                                              "ch_4 charge.failed NULL NULL", "ch_5 charge.pending NULL NULL"}));

  // Worked through: 1050 cents gross is 10.50 and the net of 1000 is 10.00, so 0.50 is left as the
  // fee. The debits of 10.00 and 0.50 equal the revenue credit of 10.50.
  const auto eur = draft_of("ch_1", "charge.succeeded");
  ASSERT_TRUE(eur);
  EXPECT_EQ(eur->date, "2024-05-03");
  EXPECT_TRUE(eur->issues.empty());
  ASSERT_EQ(eur->lines.size(), 3u);
  EXPECT_EQ(eur->lines[0].account_id, "1120");
  EXPECT_EQ(eur->lines[0].debit.to_string(), "10.00");
  EXPECT_EQ(eur->lines[1].account_id, "4315");
  EXPECT_EQ(eur->lines[1].debit.to_string(), "0.50");
  EXPECT_EQ(eur->lines[2].account_id, "8000");
  EXPECT_EQ(eur->lines[2].credit.to_string(), "10.50");

  const auto yen = draft_of("ch_2", "charge.succeeded");
  ASSERT_TRUE(yen);
  // 1714780800 is exactly midnight UTC on 4 May, so reading it in a zone west of UTC would give
  // the day before.
  EXPECT_EQ(yen->date, "2024-05-04");
  ASSERT_EQ(yen->lines.size(), 2u);  // no net amount: no fee line
  // Yen has no minor unit, so 1050 stays 1050 instead of becoming 10.50. The upper-case currency
  // code is accepted just like the lower-case one of ch_3.
  EXPECT_EQ(yen->lines[0].debit.to_string(), "1050");
  EXPECT_EQ(yen->lines[1].credit.to_string(), "1050");

  // A fractional amount counts as 0; without `created` the draft has no date.
  const auto zero = draft_of("ch_3", "charge.succeeded");
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->date, "");
  // Uses at(0), which throws when the draft has no lines, where an index would be undefined
  // behaviour.
  EXPECT_EQ(zero->lines.at(0).debit.to_string(), "0");

  // The next run asks after the cursor; what it sees again is skipped, a new state is a new row.
  stub_.clear();
  // ch_4 comes back in the state already stored and is skipped. ch_5 was pending and has now
  // succeeded, which makes a new event type for the same id, so the five rows become six.
  stub_.answer("/charges?limit=100&starting_after=ch_5",
               list(R"({"id":"ch_4","status":"failed"},{"id":"ch_5","status":"succeeded","amount":200})"));
  auto next = stripe_.sync(context("ch_5"));
  ASSERT_TRUE(next) << next.error().message();
  EXPECT_EQ(*next, (SyncOutcome{"ch_5", std::nullopt, 1, 1}));
  EXPECT_EQ(rows().size(), 6u);
  // A run that reads no charge keeps the cursor it was given.
  stub_.clear();
  // With the staged replies gone the fallback answers with an empty page. The cursor then passes
  // through unchanged: "ch_9" stays "ch_9", and no cursor stays no cursor.
  EXPECT_EQ(stripe_.sync(context("ch_9"))->new_cursor, "ch_9");
  EXPECT_EQ(stripe_.sync(context())->new_cursor, std::nullopt);
}

TEST_F(StripeProviderTest, APaidPayoutWaitsForItsBankLineAndAnUnpaidOneKeepsItsStateApart) {
  set_config(R"("bank_account_id":"1100","bank_stripe_account_id":"1120")");
  // An arrival_date of 0 is a real moment, the start of 1970, and must not be taken for a missing
  // date; the draft's date below depends on this.
  const std::string po1 = R"({"id":"po_1","status":"paid","amount":25000,"currency":"eur","arrival_date":0,)"
                          R"("statement_descriptor":"STRIPE MEI"})";
  stub_.answer("/payouts?limit=100",
               list(po1 + R"(,{"id":"po_2","status":"in_transit","amount":500,"statement_descriptor":"STRIPE JUNI"})"));
  auto run = stripe_.sync(context());
  ASSERT_TRUE(run) << run.error().message();
  // Payouts leave the cursor alone: two were processed and it is still empty, since it belongs to
  // the charges walk. Payouts are therefore listed from the start on each of these runs.
  EXPECT_EQ(*run, (SyncOutcome{std::nullopt, std::nullopt, 2, 0}));
  EXPECT_EQ(rows(), (std::vector<std::string>{"po_1 payout.paid settlement_pending_bank NULL",
                                              "po_2 payout.in_transit NULL NULL"}));

  // Between runs the bank line of po_1 is staged and po_2 is paid, its line already there.
  stage_bank_line("250.00", "STRIPE MEI uitbetaling", "h1");
  // The lower-case text still has to match the descriptor "STRIPE JUNI", and the 500 cents of po_2
  // are the 5.00 given here. The line for po_1 tests the other allowance, extra words after the
  // descriptor.
  stage_bank_line("5.00", "stripe juni", "h2");
  stub_.answer("/payouts?limit=100", list(po1 + R"(,{"id":"po_2","status":"paid","amount":500,"currency":"EUR",)"
                                                R"("arrival_date":1714723200,"statement_descriptor":"STRIPE JUNI"})"));
  run = stripe_.sync(context());
  ASSERT_TRUE(run) << run.error().message();
  // po_1 counts as skipped because its paid event was already stored, even though the same run
  // finds its bank line and moves it on to review. Only the new paid event of po_2 counts as
  // processed.
  EXPECT_EQ(*run, (SyncOutcome{std::nullopt, std::nullopt, 1, 1}));
  // The in_transit row stays as it was; the paid state of po_2 gets its own row beside it.
  EXPECT_EQ(rows(),
            (std::vector<std::string>{"po_1 payout.paid pending_review high", "po_2 payout.in_transit NULL NULL",
                                      "po_2 payout.paid pending_review high"}));
  EXPECT_EQ(text("SELECT match_reasons_json FROM integration_events WHERE external_id = 'po_1'"),
            R"([{"i18n_key":"match.reason.settlement_bank_reference","detail":"STRIPE MEI"}])");
  const auto payout = draft_of("po_1", "payout.paid");
  ASSERT_TRUE(payout);
  // The draft takes the payout's arrival date, not the statement date of the bank line it was
  // matched with.
  EXPECT_EQ(payout->date, "1970-01-01");
  EXPECT_EQ(payout->description, "Stripe payout po_1 \u2014 Stripe payout STRIPE MEI");
  ASSERT_EQ(payout->lines.size(), 2u);
  // The money moves from the Stripe balance to the bank: the bank account is debited and the
  // balance account credited for the same 250.00. Whole lines are compared, so the absent relation
  // and transaction ids are checked too.
  EXPECT_EQ(payout->lines[0], (SuggestedLine{"1100", *Decimal::parse("250.00"), Decimal(0), "Stripe payout po_1",
                                             std::nullopt, std::nullopt}));
  EXPECT_EQ(payout->lines[1], (SuggestedLine{"1120", Decimal(0), *Decimal::parse("250.00"),
                                             "Saldo Stripe naar bank (po_1)", std::nullopt, std::nullopt}));
  EXPECT_EQ(draft_of("po_2", "payout.paid")->date, "2024-05-03");
}

TEST_F(StripeProviderTest, APayoutWithoutItsBalanceAccountIsDraftedWithTheIssue) {
  set_config(R"("bank_account_id":"1100")");
  stage_bank_line("1.00", "REF9", "h1");
  // The 100 minor units and the descriptor correspond to the staged line of 1.00 with REF9, so
  // what stands in the way of a full draft is the missing account and not the bank line.
  stub_.answer("/payouts?limit=100",
               list(R"({"id":"po_9","status":"paid","amount":100,"statement_descriptor":"REF9"})"));
  ASSERT_TRUE(stripe_.sync(context()));
  const auto payout = draft_of("po_9", "payout.paid");
  ASSERT_TRUE(payout);
  EXPECT_EQ(payout->issues, std::vector<std::string>{"integrations.draft.issue.bank_mollie_missing"});
  // With an account missing there are no lines at all, not a one-sided entry that would not
  // balance.
  EXPECT_TRUE(payout->lines.empty());
}

TEST_F(StripeProviderTest, FailuresEndTheRunWithTheirTexts) {
  // Each case names a target, its reply and the resulting error text. The 300-character body is
  // cut to 200 and an ellipsis. In the last case both pages end on ch_1; without the check for a
  // repeated cursor the walk would ask for the same page forever.
  const Failure cases[] = {
      {"401 in a sync", "/charges?limit=100", StubReply{.status = 401, .body = R"({"error":{}})"},
       R"(provider: Stripe /charges returned 401 Unauthorized: {"error":{}})"},
      {"a long error body", "/payouts?limit=100", StubReply{.status = 500, .body = std::string(300, 'x')},
       "provider: Stripe /payouts returned 500 Internal Server Error: " + std::string(200, 'x') + "\u2026"},
      {"not JSON", "/charges?limit=100", StubReply{.body = "<html>"}, "provider: parse JSON: "},
      {"a cursor that comes back", "/charges?limit=100", StubReply{.body = list(R"({"id":"ch_1"})", true)},
       "provider: Stripe /charges: a page cursor came twice"},
  };
  // A fatal assertion inside the helper only returns from the helper; this wrapper makes it end
  // the test as well.
  ASSERT_NO_FATAL_FAILURE(
      expect_failures(stripe_, stub_, cases, "/charges?limit=100&starting_after=ch_1", list(R"({"id":"ch_1"})", true)));
  // A page that says it has more but holds nothing ends the listing.
  stub_.clear();
  // The one object has no id, so there is nothing to send as starting_after. The run has to end
  // normally here, and the object is not counted as an event.
  stub_.answer("/charges?limit=100", R"({"data":[{"no":"id"}],"has_more":true})");
  auto run = stripe_.sync(context());
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->events_processed, 0u);
}

TEST(StripePayoutFacts, EpochSecondsBecomeUtcTimesWithinTheCalendar) {
  // The pairs sit on both sides of each limit: the last second of year 9999 and the first of year
  // 0 are written, one second further gives an empty text. For -1 the division into days has to
  // round down, to the last second of the previous day; rounding toward zero would land in 1970.
  // The two extremes of the integer type have to come back empty too.
  const std::pair<std::int64_t, std::string_view> cases[] = {
      {0, "1970-01-01T00:00:00+00:00"},
      {-1, "1969-12-31T23:59:59+00:00"},
      {1714723200, "2024-05-03T08:00:00+00:00"},
      {951782400, "2000-02-29T00:00:00+00:00"},
      {253402300799, "9999-12-31T23:59:59+00:00"},
      {253402300800, ""},
      {-62167219200, "0000-01-01T00:00:00+00:00"},
      {-62167219201, ""},
      {std::numeric_limits<std::int64_t>::max(), ""},
      {std::numeric_limits<std::int64_t>::min(), ""},
  };
  for (const auto& [seconds, want] : cases) EXPECT_EQ(epoch_seconds_to_rfc3339(seconds), want) << seconds;

  // Wrong types read as absent: the date "0" is text and not a number, and the descriptor 5 is a
  // number and not text. The sign of the amount is kept, so -1234 cents become -12.34.
  const auto facts = read_stripe_payout_facts(
      *json::parse(R"({"amount":-1234,"currency":"eur","arrival_date":"0","statement_descriptor":5})"));
  EXPECT_EQ(facts.amount.to_string(), "-12.34");
  EXPECT_EQ(facts.date, "");
  EXPECT_EQ(facts.reference, "");
  EXPECT_EQ(read_stripe_payout_facts(*json::parse(R"({"amount":1.5})")).amount.to_string(), "0");
}

}  // namespace
}  // namespace mendavor::integrations::testing
