// The WooCommerce provider.
#include "integrations/webshops/woocommerce_provider.h"

#include <fmt/format.h>

#include "crypto/base64.h"
#include "integrations/page_guard.h"
#include "integrations/provider_configs.h"
#include "integrations/provider_http.h"
#include "integrations/webshops/webshop_orders.h"
#include "json/json.h"

namespace mendavor::integrations {
namespace {

// The same text as id() returns; orders are stored and the mock address is looked up under it.
constexpr std::string_view kProviderId = "woocommerce";

// Takes the header by reference and copies it into each request, since sync sends the same one
// with every page.
IntegrationResult<http_client::HttpAnswer> get(std::string url, const std::string& authorization) {
  return webshop_get(std::move(url), "Authorization", authorization);
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// One WooCommerce order as the draft builder reads it; nothing when its id is neither a 64-bit
// integer nor a text.
std::optional<WebshopOrder> read_order(const json::Value& order) {
  const json::Value* id = order.find("id");
  if (id == nullptr) return std::nullopt;
  WebshopOrder out;
  // The integer form is tried first, so 1234 becomes "1234"; a text id is kept as it stands.
  // Anything else, such as 1.5 or null, gives no order.
  if (auto number_id = id->as_i64()) {
    out.external_id = std::to_string(*number_id);
  } else if (id->is_string()) {
    out.external_id = id->as_string();
  } else {
    return std::nullopt;
  }
  out.number = webshop_text(order, "number", out.external_id);
  // The GMT creation time when the order has that key at all; the local one only without it.
  if (order.find("date_created_gmt") != nullptr) {
    out.created_at = webshop_text(order, "date_created_gmt");
  } else {
    out.created_at = webshop_text(order, "date_created");
  }
  out.currency = webshop_text(order, "currency", "EUR");
  out.status = webshop_text(order, "status");
  // webshop_amount reads a JSON text such as "12.10"; an amount sent as a bare number counts as 0.
  out.total = webshop_amount(order, "total");
  out.total_tax = webshop_amount(order, "total_tax");
  const json::Value* billing = order.find("billing");
  const std::string first = billing != nullptr ? webshop_text(*billing, "first_name") : std::string();
  const std::string last = billing != nullptr ? webshop_text(*billing, "last_name") : std::string();
  // With both names empty customer_name stays unset rather than becoming an empty text.
  if (!first.empty() || !last.empty()) out.customer_name = join_customer_name(first, last);
  return out;
}

}  // namespace

IntegrationResult<std::pair<std::string, std::string>> woo_credentials(const json::Value& credentials) {
  // TRY returns the error at once, so the secret is looked at only when the key is present.
  std::string key = TRY(required_credential(credentials, "consumer_key"));
  std::string secret = TRY(required_credential(credentials, "consumer_secret"));
  return std::pair{std::move(key), std::move(secret)};
}

IntegrationResult<std::string> woo_base_url(const json::Value& config) {
  const auto shop = provider_config_or_default<WooConfig>(config);
  // Returned before the suffix and the https check, so a test server is asked for {mock}/orders,
  // without /wp-json/wc/v3.
  if (auto mock = webshop_mock_base(config, shop.mock_base_url, kProviderId)) return *mock;
  if (!shop.shop_url || shop.shop_url->empty()) return fail(IntegrationError::config("shop_url missing"));
  std::string_view url = *shop.shop_url;
  while (url.ends_with('/')) url.remove_suffix(1);
  std::string base = std::string(url) + "/wp-json/wc/v3";
  // The Basic credentials would otherwise cross the network readable by anyone on the way.
  if (!starts_with_ignoring_case(base, "https://") && !http_client::is_loopback_http_url(base)) {
    return fail(IntegrationError::config("shop_url must use https"));
  }
  return base;
}

// In Basic authorisation the receiver splits at the first colon, so the secret may hold a colon
// but the key may not.
std::string woo_basic_authorization(std::string_view key, std::string_view secret) {
  return "Basic " + crypto::base64_encode(std::string(key) + ":" + std::string(secret));
}

// The names must stay equal to the ones woo_credentials reads.
std::vector<ConfigField> WooCommerceProvider::credential_fields() const {
  return {
      {"consumer_key", "integrations.field.consumer_key", std::nullopt, FieldKind::Password, {}, true, "ck_..."},
      {"consumer_secret", "integrations.field.consumer_secret", std::nullopt, FieldKind::Password, {}, true, "cs_..."}};
}

std::vector<ConfigField> WooCommerceProvider::config_fields() const {
  return webshop_config_fields(
      {"shop_url", "integrations.field.shop_url", std::nullopt, FieldKind::Url, {}, true, "https://www.jouwwinkel.nl"});
}

// Credentials and address are checked before the request, so with either one bad nothing is sent.
IntegrationResult<void> WooCommerceProvider::test_connection(const SyncContext& context) const {
  auto credentials = woo_credentials(context.credentials);
  if (!credentials) return fail(std::move(credentials).error());
  auto base = woo_base_url(context.config);
  if (!base) return fail(std::move(base).error());
  auto answer = get(*base + "/system_status", woo_basic_authorization(credentials->first, credentials->second));
  if (!answer) return fail(std::move(answer).error());
  return webshop_connection_verdict(*answer, "WooCommerce /system_status",
                                    "WooCommerce wees de consumer key/secret af (401)");
}

// Runs page by page, storing each order as it is read. A failure returns the error instead of the
// outcome, so no new cursor is handed back; the next run asks from the old one, and orders already
// stored count as skipped.
IntegrationResult<SyncOutcome> WooCommerceProvider::sync(const SyncContext& context) const {
  auto credentials = woo_credentials(context.credentials);
  if (!credentials) return fail(std::move(credentials).error());
  auto base = woo_base_url(context.config);
  if (!base) return fail(std::move(base).error());
  const WebshopAccounts accounts =
      to_webshop_accounts(provider_config_or_default<WebshopBookingConfig>(context.config));
  const std::string authorization = woo_basic_authorization(credentials->first, credentials->second);
  SyncOutcome outcome = webshop_start_outcome(context);
  // Every page asks from the stored cursor, not from the run's moving one: the pages are numbered
  // within that one listing.
  std::string after;
  // The cursor is a time whose ":" or "+" would not survive a query string unescaped. Without a
  // cursor there is no filter and the listing starts at the oldest order.
  if (context.last_cursor && !context.last_cursor->empty()) after = "&after=" + percent_encode(*context.last_cursor);

  // Bounds the loop below, which otherwise ends only when the shop sends a short or empty page.
  PageLoopGuard guard("WooCommerce /orders");
  for (std::size_t page = 1;; ++page) {
    if (auto counted = guard.next_page(); !counted) return fail(std::move(counted).error());
    // Ascending order matters: the cursor follows the last stored order, so it ends at the newest
    // creation time.
    auto answer =
        get(fmt::format("{}/orders?per_page={}&page={}&orderby=date&order=asc{}", *base, kWebshopPageSize, page, after),
            authorization);
    if (!answer) return fail(std::move(answer).error());
    auto body = webshop_listing_json(*answer, "WooCommerce /orders");
    if (!body) return fail(std::move(body).error());
    // Reached when the total is a multiple of the page size: 200 orders give two full pages and an
    // empty third. A body that is no array ends the run the same way.
    if (!body->is_array() || body->as_array().empty()) return outcome;
    for (const json::Value& order_json : body->as_array()) {
      auto order = read_order(order_json);
      // An order without a usable id is passed over and counts as neither processed nor skipped.
      if (!order) continue;
      auto stored = store_webshop_order(context, kProviderId, *order, order_json, accounts, outcome);
      if (!stored) return fail(std::move(stored).error());
    }
    // Compares what the shop sent, not what was stored, so passed-over orders cannot end the run
    // early. With 250 orders the third page holds 50 and is the last.
    if (body->as_array().size() < kWebshopPageSize) return outcome;
  }
}

}  // namespace mendavor::integrations
