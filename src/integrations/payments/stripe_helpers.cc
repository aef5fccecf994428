// The Stripe helpers.
#include "integrations/payments/stripe_helpers.h"

#include <algorithm>
#include <array>
#include <string>

#include "integrations/provider_http.h"

namespace mendavor::integrations {
namespace {

constexpr std::array<std::string_view, 16> kZeroDecimalCurrencies = {
    "BIF", "CLP", "DJF", "GNF", "JPY", "KMF", "KRW", "MGA", "PYG", "RWF", "UGX", "VND", "VUV", "XAF", "XOF", "XPF"};

}  // namespace

IntegrationResult<json::Value> stripe_get_json(std::string_view url, std::string_view path,
                                               std::string_view secret_key) {
  http_client::HttpRequest request{.url = std::string(url),
                                   .headers = {{"Authorization", "Bearer " + std::string(secret_key)}}};
  return build_provider_http_client().send_for_json(std::move(request), "Stripe " + std::string(path));
}

Decimal amount_from_minor_units(std::int64_t minor_units, std::string_view currency) {
  std::string code(currency);
  for (char& c : code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const bool zero_decimal =
      std::find(kZeroDecimalCurrencies.begin(), kZeroDecimalCurrencies.end(), code) != kZeroDecimalCurrencies.end();
  return Decimal::from_parts(minor_units, zero_decimal ? 0 : 2);
}

MollieBookingConfig payment_config_from_stripe(const StripeBookingConfig& config) {
  return {config.bank_stripe_account_id, config.fee_account_id, config.fee_pattern, config.default_revenue_account_id,
          config.auto_confirm_mode};
}

}  // namespace mendavor::integrations
