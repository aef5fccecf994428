// What the Stripe client is built from: its authenticated GET, its integer minor-unit amounts,
// and its booking configuration as the payment configuration of build_payment_draft.
//
// stripe_get_json blocks on the outside call (15 seconds at most) and keeps nothing between calls;
// the others are pure. All thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/decimal.h"
#include "integrations/integration_error.h"
#include "integrations/provider_configs.h"
#include "json/value.h"

namespace mendavor::integrations {

// GET `url` with "Authorization: Bearer {secret_key}" through a new provider client. Failures:
// Network with the client's text; a status outside 200..299 Provider "Stripe {path} returned
// {status} {reason}: {body cut to 200 characters}…"; a body that is not JSON Provider "parse JSON:
// {reason}". `path` only names the resource in messages ("/charges").
IntegrationResult<json::Value> stripe_get_json(std::string_view url, std::string_view path,
                                               std::string_view secret_key);

// The amount of `minor_units` in `currency` (any letter case): whole units for the sixteen
// zero-decimal currencies (BIF, CLP, DJF, GNF, JPY, KMF, KRW, MGA, PYG, RWF, UGX, VND, VUV, XAF,
// XOF, XPF; scale 0), else divided by 100 (scale 2). 1250 "eur" -> 12.50; 1250 "JPY" -> 1250.
Decimal amount_from_minor_units(std::int64_t minor_units, std::string_view currency);

// bank_stripe_account_id as the provider balance account; fee account, revenue account,
// fee_pattern and auto_confirm_mode copied; default_revenue dropped.
MollieBookingConfig payment_config_from_stripe(const StripeBookingConfig& config);

}  // namespace mendavor::integrations
