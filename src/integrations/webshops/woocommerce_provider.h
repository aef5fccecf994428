// WooCommerceProvider ("woocommerce"): a WooCommerce shop's orders through the shop's own REST API
// (/wp-json/wc/v3). A sync reads numbered pages of 100 orders in ascending date order, created
// after the integration's cursor, until a short page; it stores each order once per status and
// drafts the paid ones; the cursor is the creation time of the last order the run stored. Requests
// carry HTTP Basic authorisation with the REST consumer key and secret, which therefore travel
// only over https (or to a loopback address), and take 20 seconds at most.
//
// Stateless: one shared instance serves every thread; calls block on the outside requests.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "integrations/provider.h"

namespace mendavor::integrations {

// (consumer key, consumer secret). Failure: InvalidCredentials "consumer_key missing", then
// "consumer_secret missing" (each must be a non-empty JSON text).
IntegrationResult<std::pair<std::string, std::string>> woo_credentials(const json::Value& credentials);

// The API base: a non-empty `mock_base_url` (when allowed, provider_http.h) as it stands; else
// `shop_url` without trailing "/" + "/wp-json/wc/v3". Failure: Config "shop_url missing" (absent,
// empty, or a configuration that does not read as the record); Config "shop_url must use https"
// for a shop_url whose scheme is not https, unless it is plain http to a literal loopback address.
IntegrationResult<std::string> woo_base_url(const json::Value& config);

// "Basic " + base64("{key}:{secret}").
std::string woo_basic_authorization(std::string_view key, std::string_view secret);

class WooCommerceProvider final : public IntegrationProvider {
 public:
  std::string_view id() const override { return "woocommerce"; }
  std::string_view api_version() const override { return "v3"; }
  std::string_view docs_url() const override { return "https://woocommerce.github.io/woocommerce-rest-api-docs/"; }
  bool supports_sandbox() const override { return false; }
  // consumer_key, consumer_secret (passwords, required).
  std::vector<ConfigField> credential_fields() const override;
  // shop_url (url), bank_webshop_account_id, default_revenue_account_id, vat_account_id (all required).
  std::vector<ConfigField> config_fields() const override;

  // GET /system_status: 2xx passes; 401 is InvalidCredentials "WooCommerce wees de consumer
  // key/secret af (401)"; another status Provider "WooCommerce /system_status returned {status}".
  IntegrationResult<void> test_connection(const SyncContext& context) const override;
  // New cursor: the creation time of the last order stored by the run, else the stored cursor.
  // Processed / skipped: orders stored / orders stored before. More than kMaxProviderPages pages
  // end the run with Provider.
  IntegrationResult<SyncOutcome> sync(const SyncContext& context) const override;
};

}  // namespace mendavor::integrations
