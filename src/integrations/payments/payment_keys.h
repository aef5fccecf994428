// The checks of a payment provider's API key against the integration's mode, made before any
// request is sent: a key of neither the test nor the live form is InvalidCredentials, a key of
// the other mode than the sandbox flag is Config (a live key never reaches a sandbox integration,
// nor a test key a live one). Pure functions: thread-safe.
#pragma once

#include <string_view>

#include "integrations/integration_error.h"

namespace mendavor::integrations {

inline constexpr std::string_view kMollieTestKeyPrefix = "test_";
inline constexpr std::string_view kMollieLiveKeyPrefix = "live_";
inline constexpr std::string_view kStripeSecretTestPrefix = "sk_test_";
inline constexpr std::string_view kStripeSecretLivePrefix = "sk_live_";
inline constexpr std::string_view kStripeRestrictedTestPrefix = "rk_test_";
inline constexpr std::string_view kStripeRestrictedLivePrefix = "rk_live_";

// InvalidCredentials "Mollie API-key must start with 'test_' or 'live_'"; Config "live-integratie
// verwacht live_-key, kreeg test_-key" or "sandbox-integratie verwacht test_-key, kreeg
// live_-key".
IntegrationResult<void> check_mollie_api_key(std::string_view key, bool sandbox);

// Test keys start with "sk_test_" or "rk_test_", live keys with "sk_live_" or "rk_live_".
// InvalidCredentials "Stripe secret-key must start with 'sk_test_' or 'sk_live_'"; Config
// "sandbox-integratie verwacht sk_test_-key, kreeg sk_live_-key" or "live-integratie verwacht
// sk_live_-key, kreeg sk_test_-key" (the secret-key prefixes also for a restricted key).
IntegrationResult<void> check_stripe_secret_key(std::string_view key, bool sandbox);

}  // namespace mendavor::integrations
