// The payment providers' key checks.
#include "integrations/payments/payment_keys.h"

#include <fmt/format.h>

namespace mendavor::integrations {
namespace {

// The mode check shared by both providers, once the key's own mode is known.
IntegrationResult<void> check_mode(bool test_key, bool sandbox, std::string_view test_prefix,
                                   std::string_view live_prefix) {
  // The flags agree when a test key meets a sandbox integration or a live key meets a live one.
  if (test_key == sandbox) return {};
  // The flags differ from here on, so a sandbox integration must have been given a live key, and
  // otherwise the key is a test key.
  if (sandbox) {
    return fail(IntegrationError::config(
        fmt::format("sandbox-integratie verwacht {}-key, kreeg {}-key", test_prefix, live_prefix)));
  }
  return fail(
      IntegrationError::config(fmt::format("live-integratie verwacht {}-key, kreeg {}-key", live_prefix, test_prefix)));
}

}  // namespace

IntegrationResult<void> check_mollie_api_key(std::string_view key, bool sandbox) {
  const bool test_key = key.starts_with(kMollieTestKeyPrefix);
  // An unknown form is turned away before the mode check, because check_mode reads a false
  // test_key as a live key. With the sandbox flag set, "live_abc" passes this test and fails in
  // check_mode as Config.
  if (!test_key && !key.starts_with(kMollieLiveKeyPrefix)) {
    return fail(IntegrationError::invalid_credentials(
        fmt::format("Mollie API-key must start with '{}' or '{}'", kMollieTestKeyPrefix, kMollieLiveKeyPrefix)));
  }
  return check_mode(test_key, sandbox, kMollieTestKeyPrefix, kMollieLiveKeyPrefix);
}

IntegrationResult<void> check_stripe_secret_key(std::string_view key, bool sandbox) {
  // Secret and restricted keys fold into one mode, and which of the two forms matched is not kept.
  const bool test_key = key.starts_with(kStripeSecretTestPrefix) || key.starts_with(kStripeRestrictedTestPrefix);
  const bool live_key = key.starts_with(kStripeSecretLivePrefix) || key.starts_with(kStripeRestrictedLivePrefix);
  // No key can match both modes, so past this test a key that is not a test key is a live one.
  if (!test_key && !live_key) {
    return fail(IntegrationError::invalid_credentials(fmt::format("Stripe secret-key must start with '{}' or '{}'",
                                                                  kStripeSecretTestPrefix, kStripeSecretLivePrefix)));
  }
  return check_mode(test_key, sandbox, kStripeSecretTestPrefix, kStripeSecretLivePrefix);
}

}  // namespace mendavor::integrations
