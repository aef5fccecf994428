// The provider configuration records as one family: objects by key, arrays by position with the
// defaults at the end, enumerations by name or {"name": null}, one wrong field making the whole
// record unreadable, and the default record every caller falls back to.
#include <gtest/gtest.h>

#include "integrations/provider_configs.h"
#include "json/json.h"

namespace mendavor::integrations {
namespace {

// Bad JSON marks the test as failed but does not stop it: the caller then gets a default
// json::Value, and its own expectations still run and report.
json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

// Gives nullopt when the record is unreadable. Tests that go straight to `*` or `->` therefore
// rely on a text that must read; use ASSERT_TRUE or has_value() where that is the question.
template <class T>
std::optional<T> read(std::string_view text) {
  return read_provider_config<T>(parsed(text));
}

// With no key given, every value seen here is a default. The payroll accounts have fixed numbers
// to fall back on, while the accounts and addresses of the other records stay absent.
TEST(ProviderConfigs, AnEmptyObjectReadsAsTheDefaultRecordOfEveryType) {
  const PayrollBookingConfig payroll = *read<PayrollBookingConfig>("{}");
  EXPECT_EQ(payroll.bruto_loon_account_id, "4100");
  EXPECT_EQ(payroll.sociale_lasten_kosten_account_id, "4110");
  EXPECT_EQ(payroll.pensioen_kosten_account_id, "4120");
  EXPECT_EQ(payroll.vakantiegeld_kosten_account_id, "4130");
  EXPECT_EQ(payroll.loonheffing_account_id, "1820");
  EXPECT_EQ(payroll.pensioen_te_betalen_account_id, "1830");
  EXPECT_EQ(payroll.netto_te_betalen_account_id, "1840");
  EXPECT_EQ(payroll.vakantiegeld_reservering_account_id, "1850");
  EXPECT_EQ(payroll.sociale_lasten_te_betalen_account_id, "1860");
  EXPECT_EQ(payroll.auto_confirm_mode, AutoConfirmMode::Never);

  const MollieBookingConfig mollie = *read<MollieBookingConfig>("{}");
  EXPECT_EQ(mollie.bank_mollie_account_id, std::nullopt);
  EXPECT_EQ(mollie.fee_pattern, FeePattern::InBooking);
  EXPECT_EQ(mollie.auto_confirm_mode, AutoConfirmMode::Never);
  const StripeBookingConfig stripe = *read<StripeBookingConfig>("{}");
  EXPECT_EQ(stripe.default_revenue, std::nullopt);
  EXPECT_EQ(stripe.fee_pattern, FeePattern::InBooking);
  // The optional itself is tested, not its text: a field read as "" would count as present and
  // fail here.
  EXPECT_FALSE(read<WebshopBookingConfig>("{}")->bank_webshop_account_id);
  EXPECT_FALSE(read<MollieSettlementConfig>("{}")->bank_account_id);
  EXPECT_FALSE(read<StripePayoutConfig>("{}")->bank_stripe_account_id);
  EXPECT_FALSE(read<PipedriveConfig>("{}")->company_domain);
  EXPECT_FALSE(read<ShopifyConfig>("{}")->shop_domain);
  EXPECT_FALSE(read<WooConfig>("{}")->shop_url);
  EXPECT_FALSE(read<LoketConfig>("{}")->salary_administration_id);
  EXPECT_FALSE(read<EmployesConfig>("{}")->company_id);
  EXPECT_FALSE(read<NmbrsConfig>("{}")->mock_base_url);
}

TEST(ProviderConfigs, OneObjectFeedsEachRecordWithTheKeysItKnows) {
  // Both Mollie records read this one object. The settlement record has only two fields, so
  // `fee_account_id` and `auto_confirm_mode` are strange to it and must be skipped, not make it
  // unreadable.
  const json::Value config = parsed(
      R"({"bank_mollie_account_id":"1110","fee_account_id":"4310","bank_account_id":"1100","profile_id":"pfl_1",)"
      R"("auto_confirm_mode":"green_only","mock_base_url":"http://127.0.0.1:1"})");
  const auto booking = read_provider_config<MollieBookingConfig>(config);
  ASSERT_TRUE(booking);
  EXPECT_EQ(booking->bank_mollie_account_id, "1110");
  EXPECT_EQ(booking->fee_account_id, "4310");
  EXPECT_EQ(booking->default_revenue_account_id, std::nullopt);
  EXPECT_EQ(booking->auto_confirm_mode, AutoConfirmMode::GreenOnly);
  const auto settlement = read_provider_config<MollieSettlementConfig>(config);
  ASSERT_TRUE(settlement);
  EXPECT_EQ(settlement->bank_account_id, "1100");
  EXPECT_EQ(settlement->bank_mollie_account_id, "1110");
  // The provider's own account becomes the general `balance_account_id`: 1110 here, and 1130 for
  // the Stripe payout below. Bank and balance numbers differ, so a swap of the two would show.
  const PayoutAccounts accounts = to_payout_accounts(*settlement);
  EXPECT_EQ(accounts.bank_account_id, "1100");
  EXPECT_EQ(accounts.balance_account_id, "1110");

  // An empty text is a value and is kept as "". Only null, as in the next line, or a missing key
  // leaves an optional text absent.
  EXPECT_EQ(read<PipedriveConfig>(R"({"company_domain":""})")->company_domain, "");
  EXPECT_EQ(read<WebshopBookingConfig>(R"({"vat_account_id":null})")->vat_account_id, std::nullopt);
  const auto webshop = to_webshop_accounts(*read<WebshopBookingConfig>(
      R"({"bank_webshop_account_id":"1120","default_revenue_account_id":"8000","vat_account_id":"1500"})"));
  EXPECT_EQ(webshop.bank_webshop_account_id, "1120");
  EXPECT_EQ(webshop.default_revenue_account_id, "8000");
  EXPECT_EQ(webshop.vat_account_id, "1500");
  const auto stripe = to_payout_accounts(*read<StripePayoutConfig>(R"(["1100","1130"])"));
  EXPECT_EQ(stripe.bank_account_id, "1100");
  EXPECT_EQ(stripe.balance_account_id, "1130");
}

TEST(ProviderConfigs, EnumerationsTakeANameOrAOneKeyObjectWithNull) {
  // The second member is the pattern wanted, and nullopt means that the whole record must be
  // unreadable. Names are case-sensitive, and the object form takes exactly one key, whose value
  // must be null.
  const std::pair<std::string_view, std::optional<FeePattern>> cases[] = {
      {R"("separate")", FeePattern::Separate},
      {R"({"separate":null})", FeePattern::Separate},
      {R"("in_booking")", FeePattern::InBooking},
      {R"("Separate")", std::nullopt},
      {R"({"separate":1})", std::nullopt},
      {R"({"separate":null,"in_booking":null})", std::nullopt},
      {R"({})", std::nullopt},
      {"null", std::nullopt},
      {"1", std::nullopt},
  };
  for (const auto& [value, want] : cases) {
    // Doubled braces are literal ones to fmt, so the value "separate" gives
    // {"fee_pattern":"separate"}.
    auto config = read<MollieBookingConfig>(fmt::format(R"({{"fee_pattern":{}}})", value));
    // The pattern is wrapped in an optional to keep two outcomes apart: an unreadable record gives
    // nullopt, whereas a default quietly filled in would give InBooking and fail the refused
    // cases.
    EXPECT_EQ(config ? std::optional(config->fee_pattern) : std::nullopt, want) << value;
  }
  EXPECT_EQ(read<WebshopBookingConfig>(R"({"auto_confirm_mode":{"always":null}})")->auto_confirm_mode,
            AutoConfirmMode::Always);
  // An unknown name is refused; it does not fall back to the default Never.
  EXPECT_FALSE(read<WebshopBookingConfig>(R"({"auto_confirm_mode":"sometimes"})"));
}

TEST(ProviderConfigs, OneWrongFieldMakesTheWholeRecordUnreadable) {
  // Two kinds of refusal: an object with one field of the wrong type, and a JSON value that is
  // neither an object nor an array.
  const std::string_view unreadable[] = {
      R"({"bank_mollie_account_id":1110})",  // an account number as a JSON number
      R"({"fee_account_id":true})",         "null", "true", "12", R"("1100")",
  };
  for (std::string_view text : unreadable) {
    EXPECT_FALSE(read<MollieBookingConfig>(text)) << text;
    // The caller's fallback: the default record, no provider balance account.
    EXPECT_EQ(provider_config_or_default<MollieBookingConfig>(parsed(text)).bank_mollie_account_id, std::nullopt);
  }
  // A payroll account given as null resets every account, also the one given right.
  const auto payroll = provider_config_or_default<PayrollBookingConfig>(
      parsed(R"({"bruto_loon_account_id":"4000","netto_te_betalen_account_id":null})"));
  EXPECT_EQ(payroll.bruto_loon_account_id, "4100");
  // The same account number given alone is kept, so the 4100 above comes from the null beside it
  // and not from "4000" itself.
  EXPECT_EQ(read<PayrollBookingConfig>(R"({"bruto_loon_account_id":"4000"})")->bruto_loon_account_id, "4000");
  // A connection record with a wrong type reads as none of its fields.
  EXPECT_FALSE(read<ShopifyConfig>(R"({"shop_domain":"x.myshopify.com","mock_base_url":5})"));
}

TEST(ProviderConfigs, ArraysArePositionalWithOnlyDefaultedFieldsLeftOff) {
  // Neither settlement field may be left off an array, so only two elements read: one is too few
  // and three are too many. As an object the same record reads even from {}.
  const std::pair<std::string_view, bool> settlement[] = {
      {R"(["1100","1110"])", true}, {R"(["1100"])", false}, {R"(["1100","1110","x"])", false}, {"[]", false}};
  for (const auto& [text, readable] : settlement)
    EXPECT_EQ(read<MollieSettlementConfig>(text).has_value(), readable) << text;
  const auto ordered = read<MollieSettlementConfig>(R"(["1100","1110"])");
  EXPECT_EQ(ordered->bank_account_id, "1100");
  EXPECT_EQ(ordered->bank_mollie_account_id, "1110");

  // Every payroll field has a default, so an array may stop at any point: [] gives all defaults,
  // and ["4000"] sets the first account and leaves the second at 4110.
  EXPECT_EQ(read<PayrollBookingConfig>("[]")->bruto_loon_account_id, "4100");
  const auto one = read<PayrollBookingConfig>(R"(["4000"])");
  EXPECT_EQ(one->bruto_loon_account_id, "4000");
  EXPECT_EQ(one->sociale_lasten_kosten_account_id, "4110");
  // Nine accounts and the confirm mode fill all ten places; the eleventh element, "x", makes the
  // record unreadable.
  EXPECT_FALSE(read<PayrollBookingConfig>(R"(["1","2","3","4","5","6","7","8","9","never","x"])"));

  // Five elements are enough because only `auto_confirm_mode` is left off. The null holds the
  // place of an absent account, so that "separate" still lands on the fourth place, the fee
  // pattern.
  const auto stripe = read<StripeBookingConfig>(R"(["1130",null,"8000","separate","omzet"])");
  ASSERT_TRUE(stripe);
  EXPECT_EQ(stripe->fee_pattern, FeePattern::Separate);
  EXPECT_EQ(stripe->default_revenue, "omzet");
  EXPECT_EQ(stripe->auto_confirm_mode, AutoConfirmMode::Never);
  // Without the fifth element `default_revenue` has no place, and an array may not leave it out,
  // although {} reads with it absent.
  EXPECT_FALSE(read<StripeBookingConfig>(R"(["1130",null,"8000","separate"])"));
  EXPECT_TRUE(read<MollieBookingConfig>(R"(["1110",null,"in_booking","8000"])"));
  // The fee pattern, third here, has a default, but a field that must be given follows it, so
  // three elements are too few.
  EXPECT_FALSE(read<MollieBookingConfig>(R"(["1110",null,"in_booking"])"));
  EXPECT_TRUE(read<PipedriveConfig>(R"(["acme"])"));
  // An empty array is refused where an empty object reads, since the first place must be filled.
  EXPECT_FALSE(read<PipedriveConfig>("[]"));
}

}  // namespace
}  // namespace mendavor::integrations
