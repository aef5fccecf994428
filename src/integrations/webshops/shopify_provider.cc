// The Shopify provider.
#include "integrations/webshops/shopify_provider.h"

#include <fmt/format.h>

#include "integrations/page_guard.h"
#include "integrations/payments/provider_pages.h"
#include "integrations/provider_configs.h"
#include "integrations/provider_http.h"
#include "integrations/webshops/webshop_orders.h"
#include "json/json.h"

namespace mendavor::integrations {
namespace {

// Fetches a shop's orders page by page and hands each one to the shared webshop steps, which store
// it and draft the paid ones. Both the connection test and the sync first need the token and the
// base address, so a configuration error ends them before a request is sent. In a sync, the `Link`
// header of one answer supplies the page token for the next request, until a page has no orders or
// no next link. The running SyncOutcome collects counts and cursor across all pages.
constexpr std::string_view kProviderId = "shopify";
constexpr std::string_view kNextRel = "rel=\"next\"";
constexpr std::string_view kPageInfo = "page_info=";

IntegrationResult<std::string> access_token(const SyncContext& context) {
  return required_credential(context.credentials, "access_token");
}

IntegrationResult<http_client::HttpAnswer> get(std::string url, const std::string& token) {
  return webshop_get(std::move(url), "X-Shopify-Access-Token", token);
}

// Only a header of visible ASCII and tabs is read; anything else counts as no link.
bool is_visible_ascii(std::string_view text) {
  // A single byte outside the range rejects the whole text: an "é" in UTF-8 is 0xC3 0xA9, both
  // above 0x7E. Empty text passes.
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return false;
  }
  return true;
}

std::string_view trim_ascii(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t\r\n\f\v");
  // Text of blanks only must stop here, because substr with npos as its start throws.
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r\n\f\v") - begin + 1);
}

// One Shopify order as the draft builder reads it; nothing when its id is no 64-bit integer.
std::optional<WebshopOrder> read_order(const json::Value& order) {
  const json::Value* id = order.find("id");
  const std::optional<std::int64_t> number_id = id != nullptr ? id->as_i64() : std::nullopt;
  // The id becomes the external id under which the order is stored, so an order without one can't
  // be kept.
  if (!number_id) return std::nullopt;
  WebshopOrder out;
  out.external_id = std::to_string(*number_id);
  // The shown number comes from `name`, else from `order_number` (1001 becomes "#1001"), else from
  // the id, so it is never missing.
  if (const json::Value* name = order.find("name"); name != nullptr && name->is_string()) {
    out.number = name->as_string();
  } else if (const json::Value* number = order.find("order_number"); number != nullptr && number->as_i64()) {
    out.number = "#" + std::to_string(*number->as_i64());
  } else {
    out.number = out.external_id;
  }
  out.created_at = webshop_text(order, "created_at");
  out.currency = webshop_text(order, "currency", "EUR");
  out.status = webshop_text(order, "financial_status");
  out.total = webshop_amount(order, "total_price");
  out.total_tax = webshop_amount(order, "total_tax");
  if (const json::Value* customer = order.find("customer")) {
    std::string name = join_customer_name(webshop_text(*customer, "first_name"), webshop_text(*customer, "last_name"));
    // With neither name part present the joined name is empty, and customer_name stays unset
    // instead of holding an empty string.
    if (!name.empty()) out.customer_name = std::move(name);
  }
  return out;
}

}  // namespace

IntegrationResult<std::string> shopify_base_url(const json::Value& config) {
  const auto shop = provider_config_or_default<ShopifyConfig>(config);
  // A mock base is returned before shop_domain is looked at, so it works without one.
  if (auto mock = webshop_mock_base(config, shop.mock_base_url, kProviderId)) return *mock;
  if (!shop.shop_domain || shop.shop_domain->empty()) return fail(IntegrationError::config("shop_domain missing"));
  // A view into `shop`, trimmed in place without copying; the 8 and 7 below are the lengths of the
  // two prefixes. The result is copied out by the format call before `shop` goes away.
  std::string_view domain = *shop.shop_domain;
  while (domain.starts_with("https://")) domain.remove_prefix(8);
  while (domain.starts_with("http://")) domain.remove_prefix(7);
  while (domain.ends_with('/')) domain.remove_suffix(1);
  return fmt::format("https://{}/admin/api/{}", domain, kShopifyApiVersion);
}

// Walks the header's comma-separated parts. For `<...?limit=5&page_info=abc>; rel="next"` the text
// between the angle brackets is taken and "abc" returned; a rel="previous" part is passed over.
std::optional<std::string> shopify_next_page_info(std::string_view link) {
  while (true) {
    const std::size_t comma = link.find(',');
    // At the last part `comma` is npos, and substr then takes all that is left.
    const std::string_view part = trim_ascii(link.substr(0, comma));
    if (part.find(kNextRel) != std::string_view::npos) {
      const std::size_t open = part.find('<');
      const std::size_t close = part.find('>');
      if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
      const std::string_view address = part.substr(open + 1, close - open - 1);
      if (address.find('?') == std::string_view::npos) return std::nullopt;
      // A next link without the parameter doesn't end the search; the following parts are still
      // tried.
      if (auto token = first_query_parameter(address, kPageInfo)) return token;
    }
    if (comma == std::string_view::npos) return std::nullopt;
    link.remove_prefix(comma + 1);
  }
}

std::vector<ConfigField> ShopifyProvider::credential_fields() const {
  return {
      {"access_token", "integrations.field.access_token", std::nullopt, FieldKind::Password, {}, true, "shpat_..."}};
}

std::vector<ConfigField> ShopifyProvider::config_fields() const {
  return webshop_config_fields({"shop_domain",
                                "integrations.field.shop_domain",
                                "integrations.help.shopify_shop_domain",
                                FieldKind::Text,
                                {},
                                true,
                                "jouwwinkel.myshopify.com"});
}

IntegrationResult<void> ShopifyProvider::test_connection(const SyncContext& context) const {
  auto token = access_token(context);
  if (!token) return fail(std::move(token).error());
  auto base = shopify_base_url(context.config);
  if (!base) return fail(std::move(base).error());
  auto answer = get(*base + "/shop.json", *token);
  if (!answer) return fail(std::move(answer).error());
  return webshop_connection_verdict(*answer, "Shopify /shop.json", "Shopify wees het access-token af (401)");
}

// A failure on any page returns the error in place of the outcome, so the cursor reached so far is
// lost and the next run asks again from the stored one. Orders stored before are then counted as
// skipped.
IntegrationResult<SyncOutcome> ShopifyProvider::sync(const SyncContext& context) const {
  auto token = access_token(context);
  if (!token) return fail(std::move(token).error());
  auto base = shopify_base_url(context.config);
  if (!base) return fail(std::move(base).error());
  const WebshopAccounts accounts =
      to_webshop_accounts(provider_config_or_default<WebshopBookingConfig>(context.config));
  SyncOutcome outcome = webshop_start_outcome(context);

  PageLoopGuard guard("Shopify /orders.json", "token");
  std::optional<std::string> page_info;
  while (true) {
    // Counted before each request, so the page limit holds even if the shop keeps sending new
    // tokens.
    if (auto counted = guard.next_page(); !counted) return fail(std::move(counted).error());
    std::string url = fmt::format("{}/orders.json?limit={}", *base, kWebshopPageSize);
    // Shopify accepts no other filters beside page_info: the token already carries those of the
    // first request. So status and created_at_min go on the first page only.
    if (page_info) {
      url += "&page_info=" + percent_encode(*page_info);
    } else {
      url += "&status=any";
      // An empty cursor counts as none, and the listing then starts without a date limit.
      if (context.last_cursor && !context.last_cursor->empty()) {
        // Encoding matters for the time zone: a bare "+" in "+02:00" would be read as a space in a
        // query.
        url += "&created_at_min=" + percent_encode(*context.last_cursor);
      }
    }
    auto answer = get(std::move(url), *token);
    if (!answer) return fail(std::move(answer).error());
    auto body = webshop_listing_json(*answer, "Shopify /orders.json");
    if (!body) return fail(std::move(body).error());
    std::optional<std::string> link = answer->header("link");
    // An unreadable header is treated as absent, which makes this the last page.
    if (link && !is_visible_ascii(*link)) link.reset();

    const json::Value* orders = body->find("orders");
    // An empty page ends the run successfully, even if it names a next page.
    if (orders == nullptr || !orders->is_array() || orders->as_array().empty()) return outcome;
    for (const json::Value& order_json : orders->as_array()) {
      auto order = read_order(order_json);
      // Skipped without touching either count; the other orders on the page go on.
      if (!order) continue;
      auto stored = store_webshop_order(context, kProviderId, *order, order_json, accounts, outcome);
      if (!stored) return fail(std::move(stored).error());
    }
    if (!link) return outcome;
    std::optional<std::string> next = shopify_next_page_info(*link);
    if (!next) return outcome;
    // Must pass before the token is used: a token seen earlier in the run would otherwise send the
    // loop round the same pages.
    if (auto fresh = guard.follow(*next); !fresh) return fail(std::move(fresh).error());
    page_info = std::move(next);
  }
}

}  // namespace mendavor::integrations
