// What the two webshop clients (Shopify, WooCommerce) share: their request time limit, the base
// address a test may substitute, the customer name of an order, and the storing of one order as
// an integration_events row ("order.{status}", with a draft when the status counts as paid).
//
// store_webshop_order borrows one pooled connection for its insert; the rest is pure. Thread-safe.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http_client/http_client.h"
#include "integrations/draft_builders.h"
#include "integrations/provider.h"
#include "json/value.h"

namespace mendavor::integrations {

// The whole-exchange time limit of a webshop request.
inline constexpr std::chrono::seconds kWebshopTimeLimit{20};
// Orders per page; a WooCommerce page with fewer is the last.
inline constexpr std::size_t kWebshopPageSize = 100;

// The configuration's `mock_base_url` when the configuration record holds a non-empty one and
// mock addresses are allowed (provider_http.h); nothing otherwise.
std::optional<std::string> webshop_mock_base(const json::Value& config, const std::optional<std::string>& configured,
                                             std::string_view provider_id);

// GET `url` with the one authorising header through a provider client of kWebshopTimeLimit. Any
// status is an answer. Failure: Network with the client's text.
IntegrationResult<http_client::HttpAnswer> webshop_get(std::string url, std::string header_name,
                                                       std::string header_value);

// Provider "{what} returned {status} {reason}": the shop's own answer body never reaches a text.
IntegrationError webshop_status_error(std::string_view what, int status);

// The verdict of a connection test's answer: 2xx passes; 401 is InvalidCredentials `refusal`;
// another status webshop_status_error(what).
IntegrationResult<void> webshop_connection_verdict(const http_client::HttpAnswer& answer, std::string_view what,
                                                   std::string_view refusal);

// The JSON of a listing's answer: a status outside 2xx is webshop_status_error(what), a body that
// is not JSON Provider "parse JSON: ...".
IntegrationResult<json::Value> webshop_listing_json(const http_client::HttpAnswer& answer, std::string_view what);

// `first` and `last` joined by one blank, without white space at either end ("Jan Jansen").
std::string join_customer_name(std::string_view first, std::string_view last);

// The text at `key` of `object`, or `fallback` when it is missing or no text.
std::string webshop_text(const json::Value& object, std::string_view key, std::string_view fallback = "");
// The text at `key` read as an exact decimal; 0 when it is missing, no text or no decimal.
Decimal webshop_amount(const json::Value& object, std::string_view key);

// Stores `order` (read from `order_json`) for the context's integration under `provider_id`:
// a paid status (is_paid_order_status) gets build_webshop_order_draft and "pending_review",
// another status NULL draft columns; the payload is the order as compact JSON. A new row counts
// as processed and makes the order's created_at the run's cursor; a row that existed counts as
// skipped. Failure: Storage (the insert), Crypto (no random id).
IntegrationResult<void> store_webshop_order(const SyncContext& context, std::string_view provider_id,
                                            const WebshopOrder& order, const json::Value& order_json,
                                            const WebshopAccounts& accounts, SyncOutcome& outcome);

// The run's starting outcome: nothing counted, the stored cursor as the cursor to hand back.
SyncOutcome webshop_start_outcome(const SyncContext& context);

// A webshop's configuration form: `shop_field` (where the shop is), then the three ledger accounts
// every webshop books to (bank, revenue, VAT), required, each with its help key.
std::vector<ConfigField> webshop_config_fields(ConfigField shop_field);

}  // namespace mendavor::integrations
