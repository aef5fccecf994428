// ShopifyProvider ("shopify"): a Shopify shop's orders through its admin REST API (2024-07). A
// sync asks for the orders created from the integration's cursor on, follows the `Link` header's
// next page, stores each order once per financial status and drafts the paid ones; the cursor is
// the creation time of the last order the run stored. Requests carry the shop's access token in
// X-Shopify-Access-Token and take 20 seconds at most.
//
// Stateless: one shared instance serves every thread; calls block on the outside requests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "integrations/provider.h"

namespace mendavor::integrations {

inline constexpr std::string_view kShopifyApiVersion = "2024-07";

// The API base: a non-empty `mock_base_url` (when allowed, provider_http.h) as it stands; else
// "https://" + `shop_domain` without leading "https://" and "http://" and trailing "/" +
// "/admin/api/2024-07". Failure: Config "shop_domain missing" (absent, empty, or a configuration
// that does not read as the record).
IntegrationResult<std::string> shopify_base_url(const json::Value& config);

// The page token of the next page in a `Link` header: the `page_info` parameter of the address
// (between "<" and ">") of the first part marked rel="next" that has one; nothing when no such
// part has one, or at the first rel="next" part whose address is malformed or has no "?".
std::optional<std::string> shopify_next_page_info(std::string_view link);

class ShopifyProvider final : public IntegrationProvider {
 public:
  std::string_view id() const override { return "shopify"; }
  std::string_view api_version() const override { return kShopifyApiVersion; }
  std::string_view docs_url() const override {
    return "https://shopify.dev/docs/api/admin-rest/2024-07/resources/order";
  }
  bool supports_sandbox() const override { return false; }
  // access_token (password, required).
  std::vector<ConfigField> credential_fields() const override;
  // shop_domain, bank_webshop_account_id, default_revenue_account_id, vat_account_id (all required).
  std::vector<ConfigField> config_fields() const override;

  // GET /shop.json: 2xx passes; 401 is InvalidCredentials "Shopify wees het access-token af
  // (401)"; another status Provider "Shopify /shop.json returned {status}".
  IntegrationResult<void> test_connection(const SyncContext& context) const override;
  // New cursor: the created_at of the last order stored by the run, else the stored cursor.
  // Processed / skipped: orders stored / orders stored before. A page token sent twice, or more
  // than kMaxProviderPages pages, ends the run with Provider.
  IntegrationResult<SyncOutcome> sync(const SyncContext& context) const override;
};

}  // namespace mendavor::integrations
