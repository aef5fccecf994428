// The typed configuration records of the providers: what each provider reads from an
// integration's configuration JSON (config_json), one family of records with one set of rules.
//
//   auto booking = provider_config_or_default<MollieBookingConfig>(context.config);
//   auto payout = to_payout_accounts(provider_config_or_default<MollieSettlementConfig>(context.config));
//
// A provider's keys live side by side in one JSON object; each record takes the keys it knows and
// ignores the rest. Reading rules (the record codec of json/record.h):
//   - an object is read by key (exact names); a key not given takes the field's default;
//   - an array is read by position in field order; elements may be left off the end only for
//     fields with a default (texts with a default, the enumerations); a longer array is refused;
//   - an optional text takes null (absent) or a string; a text with a default only a string;
//   - an enumeration takes its name ("separate") or {"separate": null};
//   - any other JSON value, or one field of the wrong type, makes the whole record unreadable.
// Every caller replaces an unreadable record by its default record, without a message: the
// default is what an empty object reads as. Pure functions: thread-safe.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "integrations/auto_confirm_mode.h"
#include "integrations/draft_builders.h"
#include "json/codec_fwd.h"
#include "json/value.h"

namespace mendavor::integrations {

// How a payment draft treats the provider's fee: `in_booking` books the balance at the net amount
// with a fee line of its own (when there is a fee); `separate` books the gross amount, no fee line.
enum class FeePattern { InBooking, Separate };

inline constexpr std::array<std::string_view, 2> kFeePatternNames = {"in_booking", "separate"};

// ---------------------------------------------------------------- connection records

struct PipedriveConfig {
  std::optional<std::string> company_domain;
};

struct ShopifyConfig {
  std::optional<std::string> shop_domain;
  std::optional<std::string> mock_base_url;
};

struct WooConfig {
  std::optional<std::string> shop_url;
  std::optional<std::string> mock_base_url;
};

struct LoketConfig {
  std::optional<std::string> salary_administration_id;
  std::optional<std::string> mock_base_url;
};

struct EmployesConfig {
  std::optional<std::string> company_id;
  std::optional<std::string> mock_base_url;
};

struct NmbrsConfig {
  std::optional<std::string> company_id;
  std::optional<std::string> mock_base_url;
};

// ---------------------------------------------------------------- booking records

// The accounts of the monthly payroll journal; every account has a default, so the record can
// always be formed.
struct PayrollBookingConfig {
  std::string bruto_loon_account_id = "4100";
  std::string sociale_lasten_kosten_account_id = "4110";
  std::string pensioen_kosten_account_id = "4120";
  std::string vakantiegeld_kosten_account_id = "4130";
  std::string loonheffing_account_id = "1820";
  std::string pensioen_te_betalen_account_id = "1830";
  std::string netto_te_betalen_account_id = "1840";
  std::string vakantiegeld_reservering_account_id = "1850";
  std::string sociale_lasten_te_betalen_account_id = "1860";
  AutoConfirmMode auto_confirm_mode = AutoConfirmMode::Never;
};

struct WebshopBookingConfig {
  std::optional<std::string> bank_webshop_account_id;
  std::optional<std::string> default_revenue_account_id;
  std::optional<std::string> vat_account_id;
  AutoConfirmMode auto_confirm_mode = AutoConfirmMode::Never;
};

// The payment booking configuration of build_payment_draft: Mollie's own, and Stripe's after
// payment_config_from_stripe. `bank_mollie_account_id` is the provider balance account.
struct MollieBookingConfig {
  std::optional<std::string> bank_mollie_account_id;
  std::optional<std::string> fee_account_id;
  FeePattern fee_pattern = FeePattern::InBooking;
  std::optional<std::string> default_revenue_account_id;
  AutoConfirmMode auto_confirm_mode = AutoConfirmMode::Never;
};

struct StripeBookingConfig {
  std::optional<std::string> bank_stripe_account_id;
  std::optional<std::string> fee_account_id;
  std::optional<std::string> default_revenue_account_id;
  FeePattern fee_pattern = FeePattern::InBooking;
  std::optional<std::string> default_revenue;  // read and carried; nothing uses its value
  AutoConfirmMode auto_confirm_mode = AutoConfirmMode::Never;
};

struct MollieSettlementConfig {
  std::optional<std::string> bank_account_id;
  std::optional<std::string> bank_mollie_account_id;
};

struct StripePayoutConfig {
  std::optional<std::string> bank_account_id;
  std::optional<std::string> bank_stripe_account_id;
};

// ---------------------------------------------------------------- reading

// The record in `config`, or nothing when it does not read as one (the reason is dropped: no
// caller shows or keeps it). T is one of the twelve records above.
template <class T>
std::optional<T> read_provider_config(const json::Value& config);

// The record in `config`, or the default record when it does not read as one.
template <class T>
T provider_config_or_default(const json::Value& config) {
  return read_provider_config<T>(config).value_or(T{});
}

// The neutral accounts of the draft builders.
PayoutAccounts to_payout_accounts(const MollieSettlementConfig& config);
PayoutAccounts to_payout_accounts(const StripePayoutConfig& config);
WebshopAccounts to_webshop_accounts(const WebshopBookingConfig& config);

}  // namespace mendavor::integrations

namespace mendavor::json {

template <class E>
struct EnumNames;

template <>
struct EnumNames<integrations::FeePattern> {
  static constexpr std::array<std::string_view, 2> names = integrations::kFeePatternNames;
};

MENDAVOR_JSON_RECORD(integrations::PipedriveConfig);
MENDAVOR_JSON_RECORD(integrations::ShopifyConfig);
MENDAVOR_JSON_RECORD(integrations::WooConfig);
MENDAVOR_JSON_RECORD(integrations::LoketConfig);
MENDAVOR_JSON_RECORD(integrations::EmployesConfig);
MENDAVOR_JSON_RECORD(integrations::NmbrsConfig);
MENDAVOR_JSON_RECORD(integrations::PayrollBookingConfig);
MENDAVOR_JSON_RECORD(integrations::WebshopBookingConfig);
MENDAVOR_JSON_RECORD(integrations::MollieBookingConfig);
MENDAVOR_JSON_RECORD(integrations::StripeBookingConfig);
MENDAVOR_JSON_RECORD(integrations::MollieSettlementConfig);
MENDAVOR_JSON_RECORD(integrations::StripePayoutConfig);
}  // namespace mendavor::json
