// The field tables of the provider configuration records.
#include "integrations/provider_configs.h"

#include "json/json.h"
#include "json/record.h"

namespace mendavor::integrations {

// Turns the configuration into text and decodes it again, guided by the field table of T further
// down this file. The to_..._accounts functions then hand the accounts of a decoded record to the
// draft builders. The parser's error stays local, so a caller learns only whether the record could
// be read.
template <class T>
std::optional<T> read_provider_config(const json::Value& config) {
  // The configuration is already parsed; its compact text goes through the one record reader so
  // that the object, array and enumeration rules are the codec's own.
  const std::string text = json::to_string(config);
  // The record starts with the defaults of its member initializers. On failure it is dropped
  // whole, even if some fields were already filled: {"fee_pattern": "separate", "fee_account_id":
  // 7} gives nothing because of the number, and provider_config_or_default then returns
  // FeePattern::InBooking.
  T record;
  json::Error error;
  if (!json::read_whole(text, record, error)) return std::nullopt;
  return record;
}

// The template's body is visible only in this file, so each record type needs its own
// instantiation here. Without one, a caller in another file compiles but does not link. T is
// deduced from the return type.
template std::optional<PipedriveConfig> read_provider_config(const json::Value&);
template std::optional<ShopifyConfig> read_provider_config(const json::Value&);
template std::optional<WooConfig> read_provider_config(const json::Value&);
template std::optional<LoketConfig> read_provider_config(const json::Value&);
template std::optional<EmployesConfig> read_provider_config(const json::Value&);
template std::optional<NmbrsConfig> read_provider_config(const json::Value&);
template std::optional<PayrollBookingConfig> read_provider_config(const json::Value&);
template std::optional<WebshopBookingConfig> read_provider_config(const json::Value&);
template std::optional<MollieBookingConfig> read_provider_config(const json::Value&);
template std::optional<StripeBookingConfig> read_provider_config(const json::Value&);
template std::optional<MollieSettlementConfig> read_provider_config(const json::Value&);
template std::optional<StripePayoutConfig> read_provider_config(const json::Value&);

// The values are passed by position: the bank account first, the provider's balance account
// second. Both are optional texts, so swapping them would still compile. An account that was not
// configured is passed on as absent.
PayoutAccounts to_payout_accounts(const MollieSettlementConfig& config) {
  return {config.bank_account_id, config.bank_mollie_account_id};
}

// Only the key of the balance account differs from the Mollie record; it lands in the same second
// place, so the receiver needs no knowledge of the provider.
PayoutAccounts to_payout_accounts(const StripePayoutConfig& config) {
  return {config.bank_account_id, config.bank_stripe_account_id};
}

// auto_confirm_mode is not carried over, so a caller that needs it must keep the booking record.
// The order is balance, revenue, VAT, all of the same type.
WebshopAccounts to_webshop_accounts(const WebshopBookingConfig& config) {
  return {config.bank_webshop_account_id, config.default_revenue_account_id, config.vat_account_id};
}

}  // namespace mendavor::integrations

namespace mendavor::json {

using namespace integrations;

namespace {

// An optional text: null or a string; in the array form its element must be there.
template <auto Member>
constexpr auto optional_text(std::string_view name) {
  // For ShopifyConfig this means that ["a"] is unreadable, because the second element is missing,
  // while ["a", null] reads with mock_base_url absent.
  return field<Member>(name, Presence::Optional);
}

// A field with a default (a text or an enumeration): only its own kind; may be left off the end
// of the array form.
template <auto Member>
constexpr auto with_default(std::string_view name) {
  // Null is not a way to ask for the default here: {"fee_pattern": null} makes the whole record
  // unreadable, while {"fee_account_id": null} simply reads as absent.
  return field<Member>(name, Presence::Defaulted);
}

}  // namespace

// The order of a table is also the order of the array form, so inserting or moving an entry
// changes what existing arrays mean. The object form depends on the names alone.
constexpr FieldDef<PipedriveConfig> kPipedriveConfigFields[] = {
    optional_text<&PipedriveConfig::company_domain>("company_domain"),
};
MENDAVOR_JSON_FIELDS(PipedriveConfig, kPipedriveConfigFields)
constexpr FieldDef<ShopifyConfig> kShopifyConfigFields[] = {
    optional_text<&ShopifyConfig::shop_domain>("shop_domain"),
    optional_text<&ShopifyConfig::mock_base_url>("mock_base_url"),
};
// mock_base_url is held here as configured. The environment switch is applied by the function
// mock_base_url of provider_http.cc, which reads the raw JSON. That function ignores a number
// under this key, whereas here a number makes the record unreadable and shop_domain is lost with
// it.
MENDAVOR_JSON_FIELDS(ShopifyConfig, kShopifyConfigFields)
constexpr FieldDef<WooConfig> kWooConfigFields[] = {
    optional_text<&WooConfig::shop_url>("shop_url"),
    optional_text<&WooConfig::mock_base_url>("mock_base_url"),
};
MENDAVOR_JSON_FIELDS(WooConfig, kWooConfigFields)
constexpr FieldDef<LoketConfig> kLoketConfigFields[] = {
    optional_text<&LoketConfig::salary_administration_id>("salary_administration_id"),
    optional_text<&LoketConfig::mock_base_url>("mock_base_url"),
};
MENDAVOR_JSON_FIELDS(LoketConfig, kLoketConfigFields)
constexpr FieldDef<EmployesConfig> kEmployesConfigFields[] = {
    optional_text<&EmployesConfig::company_id>("company_id"),
    optional_text<&EmployesConfig::mock_base_url>("mock_base_url"),
};
// This company_id comes from the configuration JSON and is separate from SyncContext::company_id.
MENDAVOR_JSON_FIELDS(EmployesConfig, kEmployesConfigFields)
constexpr FieldDef<NmbrsConfig> kNmbrsConfigFields[] = {
    optional_text<&NmbrsConfig::company_id>("company_id"),
    optional_text<&NmbrsConfig::mock_base_url>("mock_base_url"),
};
MENDAVOR_JSON_FIELDS(NmbrsConfig, kNmbrsConfigFields)

// A payroll account absent from the configuration takes the account of the default record.
template <std::string PayrollBookingConfig::*Member>
constexpr FieldDef<PayrollBookingConfig> payroll_account(std::string_view name) {
  // The default is copied from a fresh record, so the account numbers are written only in the
  // struct. Without a "loonheffing_account_id" key the field becomes "1820". The lambda needs no
  // capture because Member is a template argument.
  return defaulting_to(with_default<Member>(name),
                       [](PayrollBookingConfig& config) { config.*Member = PayrollBookingConfig{}.*Member; });
}

constexpr FieldDef<PayrollBookingConfig> kPayrollBookingConfigFields[] = {
    payroll_account<&PayrollBookingConfig::bruto_loon_account_id>("bruto_loon_account_id"),
    payroll_account<&PayrollBookingConfig::sociale_lasten_kosten_account_id>("sociale_lasten_kosten_account_id"),
    payroll_account<&PayrollBookingConfig::pensioen_kosten_account_id>("pensioen_kosten_account_id"),
    payroll_account<&PayrollBookingConfig::vakantiegeld_kosten_account_id>("vakantiegeld_kosten_account_id"),
    payroll_account<&PayrollBookingConfig::loonheffing_account_id>("loonheffing_account_id"),
    payroll_account<&PayrollBookingConfig::pensioen_te_betalen_account_id>("pensioen_te_betalen_account_id"),
    payroll_account<&PayrollBookingConfig::netto_te_betalen_account_id>("netto_te_betalen_account_id"),
    payroll_account<&PayrollBookingConfig::vakantiegeld_reservering_account_id>("vakantiegeld_reservering_account_id"),
    payroll_account<&PayrollBookingConfig::sociale_lasten_te_betalen_account_id>(
        "sociale_lasten_te_betalen_account_id"),
    with_default<&PayrollBookingConfig::auto_confirm_mode>("auto_confirm_mode"),
};
// Every field has a default, so an empty array reads too, and ["4000"] changes only
// bruto_loon_account_id. One account given as null or as a number, however, makes the record
// unreadable, and the default record then replaces the other configured accounts as well.
MENDAVOR_JSON_FIELDS(PayrollBookingConfig, kPayrollBookingConfigFields)

constexpr FieldDef<WebshopBookingConfig> kWebshopBookingConfigFields[] = {
    optional_text<&WebshopBookingConfig::bank_webshop_account_id>("bank_webshop_account_id"),
    optional_text<&WebshopBookingConfig::default_revenue_account_id>("default_revenue_account_id"),
    optional_text<&WebshopBookingConfig::vat_account_id>("vat_account_id"),
    with_default<&WebshopBookingConfig::auto_confirm_mode>("auto_confirm_mode"),
};
// The shortest readable array is [null, null, null]: the three accounts must have their elements,
// and only the mode may be left off.
MENDAVOR_JSON_FIELDS(WebshopBookingConfig, kWebshopBookingConfigFields)

constexpr FieldDef<MollieBookingConfig> kMollieBookingConfigFields[] = {
    optional_text<&MollieBookingConfig::bank_mollie_account_id>("bank_mollie_account_id"),
    optional_text<&MollieBookingConfig::fee_account_id>("fee_account_id"),
    with_default<&MollieBookingConfig::fee_pattern>("fee_pattern"),
    optional_text<&MollieBookingConfig::default_revenue_account_id>("default_revenue_account_id"),
    with_default<&MollieBookingConfig::auto_confirm_mode>("auto_confirm_mode"),
};
// fee_pattern has a default but stands before an optional text, so the array form cannot leave it
// out. The shortest array has four elements, such as [null, null, "separate", null].
MENDAVOR_JSON_FIELDS(MollieBookingConfig, kMollieBookingConfigFields)

constexpr FieldDef<StripeBookingConfig> kStripeBookingConfigFields[] = {
    optional_text<&StripeBookingConfig::bank_stripe_account_id>("bank_stripe_account_id"),
    optional_text<&StripeBookingConfig::fee_account_id>("fee_account_id"),
    optional_text<&StripeBookingConfig::default_revenue_account_id>("default_revenue_account_id"),
    with_default<&StripeBookingConfig::fee_pattern>("fee_pattern"),
    optional_text<&StripeBookingConfig::default_revenue>("default_revenue"),
    with_default<&StripeBookingConfig::auto_confirm_mode>("auto_confirm_mode"),
};
// The third and fourth fields are in the opposite order to MollieBookingConfig. The array [null,
// null, "separate", null] would put "separate" in default_revenue_account_id and then fail on the
// null for fee_pattern.
MENDAVOR_JSON_FIELDS(StripeBookingConfig, kStripeBookingConfigFields)

constexpr FieldDef<MollieSettlementConfig> kMollieSettlementConfigFields[] = {
    optional_text<&MollieSettlementConfig::bank_account_id>("bank_account_id"),
    optional_text<&MollieSettlementConfig::bank_mollie_account_id>("bank_mollie_account_id"),
};
// In an object, bank_mollie_account_id serves this record and MollieBookingConfig alike. In an
// array the two disagree: the first element is bank_account_id here and the balance account there.
MENDAVOR_JSON_FIELDS(MollieSettlementConfig, kMollieSettlementConfigFields)

constexpr FieldDef<StripePayoutConfig> kStripePayoutConfigFields[] = {
    optional_text<&StripePayoutConfig::bank_account_id>("bank_account_id"),
    optional_text<&StripePayoutConfig::bank_stripe_account_id>("bank_stripe_account_id"),
};
// Keys of other records are ignored, so a wrong fee_pattern in the shared object makes
// StripeBookingConfig unreadable but leaves this record readable.
MENDAVOR_JSON_FIELDS(StripePayoutConfig, kStripePayoutConfigFields)

}  // namespace mendavor::json
