// The pure helpers of the payment providers: list pages and the next-page cursor, the key checks,
// Stripe's minor units, GET and configuration, the invoice-number scan, and the payment draft.
#include <gtest/gtest.h>

#include <cstdlib>

#include "integrations/payments/payment_draft.h"
#include "integrations/payments/payment_keys.h"
#include "integrations/payments/provider_pages.h"
#include "integrations/payments/stripe_helpers.h"
#include "json/json.h"
#include "support/scoped_environment.h"
#include "support/stub_http_server.h"

namespace mendavor::integrations {
namespace {

using mendavor::testing::StubHttpServer;
using mendavor::testing::StubReply;

json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

std::string error_of(const IntegrationResult<void>& result) {
  return result ? "ok" : fmt::format("{}: {}", result.error().kind_name(), result.error().text());
}

TEST(ProviderPages, NextPageFromTakesTheFirstFromPieceUndecoded) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"https://api.mollie.com/v2/payments?limit=250&from=tr_abc", "tr_abc"},
      {"https://x/p?from=tr_1&from=tr_2", "tr_1"},
      {"https://x/p?from=", ""},
      {"https://x/p?from=a%20b#frag", "a%20b#frag"},
      {"https://x/p?xfrom=tr_1", std::nullopt},
      {"https://x/p?limit=250", std::nullopt},
      {"https://x/p/from=tr_1", std::nullopt},
      {"?a=1&&from=z", "z"},
  };
  for (const auto& [link, want] : cases) EXPECT_EQ(next_page_from(link), want) << link;
}

TEST(ProviderPages, MollieReadersKeepElementsWithATextIdAndTheirRawJson) {
  ProviderPage payments = read_mollie_payments_page(parsed(
      R"({"_embedded":{"payments":[{"id":"tr_1","status":"paid","amount":{"value":"10.00"}},{"id":7},)"
      R"({"status":"open"},{"id":"tr_2"},"text"]},"_links":{"next":{"href":"https://x/p?limit=250&from=tr_3"}}})"));
  ASSERT_EQ(payments.objects.size(), 2u);
  EXPECT_EQ(payments.objects[0],
            (ProviderObject{"tr_1", "paid", "", R"({"id":"tr_1","status":"paid","amount":{"value":"10.00"}})"}));
  EXPECT_EQ(payments.objects[1].status, "unknown");
  EXPECT_EQ(payments.next, "tr_3");

  // No list at all still gives the cursor; a list of the wrong type gives no objects.
  ProviderPage bare = read_mollie_payments_page(parsed(R"({"_links":{"next":{"href":"https://x?from=c"}}})"));
  EXPECT_TRUE(bare.objects.empty());
  EXPECT_EQ(bare.next, "c");
  EXPECT_TRUE(read_mollie_payments_page(parsed(R"({"_embedded":{"payments":{}}})")).objects.empty());
  EXPECT_EQ(read_mollie_payments_page(parsed(R"({"_links":{"next":null}})")).next, std::nullopt);
  EXPECT_TRUE(read_mollie_payments_page(parsed("[1,2]")).objects.empty());

  ProviderPage settlements = read_mollie_settlements_page(parsed(
      R"({"_embedded":{"settlements":[{"id":"stl_1","reference":"R1","status":"paidout"},{"id":"stl_2","reference":5}]}})"));
  ASSERT_EQ(settlements.objects.size(), 2u);
  EXPECT_EQ(settlements.objects[0].reference, "R1");
  EXPECT_EQ(settlements.objects[1].reference, "");

  const auto stripe = collect_stripe_objects(
      parsed(R"([{"id":"po_1","status":"paid","statement_descriptor":"MOLLIE 1"},{"id":null},{"id":"ch_1"}])")
          .as_array());
  ASSERT_EQ(stripe.size(), 2u);
  EXPECT_EQ(stripe[0].reference, "MOLLIE 1");
  EXPECT_EQ(stripe[1].status, "unknown");
}

TEST(PaymentKeys, KeysAreCheckedForTheirFormAndTheIntegrationsMode) {
  const std::tuple<std::string_view, bool, std::string_view> mollie[] = {
      {"test_abc", true, "ok"},
      {"test_", true, "ok"},
      {"live_abc", false, "ok"},
      {"test_abc", false, "config: live-integratie verwacht live_-key, kreeg test_-key"},
      {"live_abc", true, "config: sandbox-integratie verwacht test_-key, kreeg live_-key"},
      {"test", true, "invalid_credentials: Mollie API-key must start with 'test_' or 'live_'"},
      {"Test_abc", true, "invalid_credentials: Mollie API-key must start with 'test_' or 'live_'"},
      {"", false, "invalid_credentials: Mollie API-key must start with 'test_' or 'live_'"},
  };
  for (const auto& [key, sandbox, want] : mollie) EXPECT_EQ(error_of(check_mollie_api_key(key, sandbox)), want) << key;

  const std::tuple<std::string_view, bool, std::string_view> stripe[] = {
      {"sk_test_1", true, "ok"},
      {"rk_test_1", true, "ok"},
      {"sk_live_1", false, "ok"},
      {"rk_live_1", false, "ok"},
      {"rk_live_1", true, "config: sandbox-integratie verwacht sk_test_-key, kreeg sk_live_-key"},
      {"sk_test_1", false, "config: live-integratie verwacht sk_live_-key, kreeg sk_test_-key"},
      {"sk_test", true, "invalid_credentials: Stripe secret-key must start with 'sk_test_' or 'sk_live_'"},
      {"pk_test_1", true, "invalid_credentials: Stripe secret-key must start with 'sk_test_' or 'sk_live_'"},
  };
  for (const auto& [key, sandbox, want] : stripe) {
    EXPECT_EQ(error_of(check_stripe_secret_key(key, sandbox)), want) << key;
  }
}

TEST(StripeHelpers, MinorUnitsDivideByAHundredExceptZeroDecimalCurrencies) {
  const std::tuple<std::int64_t, std::string_view, std::string_view> cases[] = {
      {1250, "eur", "12.50"}, {-500, "eUr", "-5.00"}, {500, "JPY", "500"}, {500, "jpy", "500"},
      {7, "xof", "7"},        {500, "JPYY", "5.00"},  {0, "", "0.00"},
  };
  for (const auto& [units, currency, want] : cases) {
    EXPECT_EQ(amount_from_minor_units(units, currency).to_string(), want) << units << " " << currency;
  }
}

TEST(StripeHelpers, TheBookingConfigurationBecomesThePaymentConfiguration) {
  const StripeBookingConfig stripe{"1130", "4320", "8000", FeePattern::Separate, "x", AutoConfirmMode::Always};
  const MollieBookingConfig payment = payment_config_from_stripe(stripe);
  EXPECT_EQ(payment.bank_mollie_account_id, "1130");
  EXPECT_EQ(payment.fee_account_id, "4320");
  EXPECT_EQ(payment.default_revenue_account_id, "8000");
  EXPECT_EQ(payment.fee_pattern, FeePattern::Separate);
  EXPECT_EQ(payment.auto_confirm_mode, AutoConfirmMode::Always);
}

TEST(StripeHelpers, GetJsonSendsTheBearerAndWordsItsFailures) {
  mendavor::testing::ScopedEnvironment stubs_allowed("MENDAVOR_ALLOW_MOCK_BASE_URL", "1");
  StubHttpServer ok(StubReply{.body = R"({"data":[]})"});
  auto page = stripe_get_json(ok.url("/v1/charges?limit=100"), "/charges", "sk_test_1");
  ASSERT_TRUE(page) << page.error().message();
  EXPECT_EQ(json::to_string(*page), R"({"data":[]})");
  ASSERT_EQ(ok.requests().size(), 1u);
  EXPECT_EQ(ok.requests()[0].target, "/v1/charges?limit=100");
  EXPECT_EQ(ok.requests()[0].header("authorization"), "Bearer sk_test_1");
  EXPECT_EQ(ok.requests()[0].header("user-agent"), "Mendavor/0.94.0");

  StubHttpServer refused(StubReply{.status = 500, .body = std::string(300, 'e')});
  auto failed = stripe_get_json(refused.url("/v1/payouts"), "/payouts", "sk_test_1");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), IntegrationError::Kind::Provider);
  EXPECT_EQ(failed.error().text(),
            "Stripe /payouts returned 500 Internal Server Error: " + std::string(200, 'e') + "\u2026");

  StubHttpServer garbled(StubReply{.body = "<html>"});
  auto unparsed = stripe_get_json(garbled.url(), "/charges", "sk_test_1");
  ASSERT_FALSE(unparsed);
  EXPECT_TRUE(unparsed.error().text().starts_with("parse JSON: ")) << unparsed.error().text();
}

TEST(InvoiceReference, TheScanFindsTheFirstTokenOfUpToFourLettersAndThreeDigits) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"Factuur INV-2024-001", "INV-2024-001"},
      {"Bestelling 12345", "12345"},
      {"order 12", std::nullopt},
      {"Factuur2024001", "uur2024001"},
      {"Betaling 2024-05-01", "2024-05-01"},
      {"Betaling factuur 2024-0042", "2024-0042"},
      {"Order AB12", std::nullopt},
      {"INV/2024/7", "INV/2024/7"},
      {"Caf\xC3\xA9 factuur F-2024/17", "F-2024/17"},
      {"\xC3\xA9\xC3\xA9"
       "123",
       "123"},
      {"ref_123", "ref_123"},
      // A 25-byte candidate is refused and the scan goes on after its run.
      {"ABCD-12345678901234567890 X-999", "X-999"},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(find_invoice_reference(text), want) << text;
}

// ---------------------------------------------------------------- the payment draft

struct DraftCase {
  std::string_view name;
  MollieBookingConfig config;
  std::optional<Decimal> net;
  MatchResult match;
  std::string_view want_lines;  // "account debit credit description relation matched" per line, ";"-joined
  std::string_view want_issues;
};

std::string lines_of(const SuggestedBooking& booking) {
  std::string out;
  for (const SuggestedLine& line : booking.lines) {
    if (!out.empty()) out += ";";
    out += fmt::format("{} {} {} {} {} {}", line.account_id, line.debit.to_string(), line.credit.to_string(),
                       line.description, line.relation_id.value_or("-"), line.matched_transaction_id.value_or("-"));
  }
  return out;
}

TEST(PaymentDraft, LinesFollowTheFeePatternAndTheMatch) {
  const MollieBookingConfig full{"1110", "4320", FeePattern::InBooking, "8000", AutoConfirmMode::Never};
  MollieBookingConfig separate = full;
  separate.fee_pattern = FeePattern::Separate;
  MollieBookingConfig no_fee_account = full;
  no_fee_account.fee_account_id.reset();
  MollieBookingConfig no_revenue = full;
  no_revenue.default_revenue_account_id.reset();
  const MatchResult invoice{{{"match.reason.invoice_number_in_description", "F-1"}}, "42", "R1", MatchConfidence::High};
  const MatchResult relation{{{"match.reason.metadata_relation_id", "R2"}}, std::nullopt, "R2", MatchConfidence::High};
  const Decimal net = *Decimal::parse("97.75");

  const DraftCase cases[] = {
      {"fee in the booking, invoice", full, net, invoice,
       "1110 97.75 0 Mollie payment tr_1 R1 -;4320 2.25 0 Mollie-fee tr_1 - -;"
       "1300 0 100.00 Incasso factuur via Mollie tr_1 R1 42",
       ""},
      {"fee separate", separate, net, relation,
       "1110 100.00 0 Mollie payment tr_1 R2 -;8000 0 100.00 Mollie payment tr_1 (geen factuur-match) R2 -", ""},
      {"no net: no fee", full, std::nullopt, no_match_result(),
       "1110 100.00 0 Mollie payment tr_1 - -;8000 0 100.00 Mollie payment tr_1 (geen factuur-match) - -", ""},
      {"net above gross: no fee", full, *Decimal::parse("120.00"), no_match_result(),
       "1110 100.00 0 Mollie payment tr_1 - -;8000 0 100.00 Mollie payment tr_1 (geen factuur-match) - -", ""},
      {"default fee account", no_fee_account, net, no_match_result(),
       "1110 97.75 0 Mollie payment tr_1 - -;4310 2.25 0 Mollie-fee tr_1 - -;"
       "8000 0 100.00 Mollie payment tr_1 (geen factuur-match) - -",
       ""},
      {"no revenue account", no_revenue, net, no_match_result(),
       "1110 97.75 0 Mollie payment tr_1 - -;4320 2.25 0 Mollie-fee tr_1 - -",
       "integrations.draft.issue.revenue_missing"},
      {"no revenue account but an invoice", no_revenue, std::nullopt, invoice,
       "1110 100.00 0 Mollie payment tr_1 R1 -;1300 0 100.00 Incasso factuur via Mollie tr_1 R1 42", ""},
      {"no balance account", MollieBookingConfig{}, net, invoice, "", "integrations.draft.issue.bank_mollie_missing"},
  };
  for (const DraftCase& c : cases) {
    SCOPED_TRACE(c.name);
    PaymentDraftInput input{"tr_1", "Order 7", "2024-05-03T10:00:00+00:00", *Decimal::parse("100.00"), c.net};
    const SuggestedBooking draft = build_payment_draft(input, c.match, c.config);
    EXPECT_EQ(draft.date, "2024-05-03");
    EXPECT_EQ(draft.description, "Mollie tr_1 \u2014 Order 7");
    EXPECT_EQ(lines_of(draft), c.want_lines);
    std::string issues;
    for (const auto& issue : draft.issues) issues += issue;
    EXPECT_EQ(issues, c.want_issues);
  }
  // An empty date stays empty, a short one whole.
  EXPECT_EQ(build_payment_draft({"tr_2", "", "", Decimal(5), std::nullopt}, no_match_result(), full).date, "");
  EXPECT_EQ(build_payment_draft({"tr_2", "", "2024", Decimal(5), std::nullopt}, no_match_result(), full).date, "2024");
}

}  // namespace
}  // namespace mendavor::integrations
