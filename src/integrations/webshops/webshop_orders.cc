// The webshop clients' shared steps.
#include "integrations/webshops/webshop_orders.h"

#include "core/validation.h"
#include "http_client/reason_phrase.h"
#include "integrations/catalog.h"
#include "integrations/json_amount.h"
#include "integrations/payments/payment_events.h"
#include "integrations/provider_http.h"
#include "json/json.h"

namespace mendavor::integrations {

// Holds the steps a webshop client shares: sending the request, judging its status, reading fields
// from the order JSON and storing the order. A client starts with webshop_start_outcome, passes
// each listing answer through webshop_listing_json, and calls store_webshop_order per order, which
// updates the same SyncOutcome with counts and cursor. Missing or wrongly typed order fields
// become fallbacks instead of errors, while a bad status or a failed insert is returned to the
// caller.
std::optional<std::string> webshop_mock_base(const json::Value& config, const std::optional<std::string>& configured,
                                             std::string_view provider_id) {
  if (!configured || configured->empty()) return std::nullopt;
  return mock_base_url(config, provider_id);
}

IntegrationResult<http_client::HttpAnswer> webshop_get(std::string url, std::string header_name,
                                                       std::string header_value) {
  return build_provider_http_client(kWebshopTimeLimit)
      .send({.url = std::move(url), .headers = {{std::move(header_name), std::move(header_value)}}});
}

IntegrationError webshop_status_error(std::string_view what, int status) {
  return IntegrationError::provider(std::string(what) + " returned " + http_client::status_text(status));
}

// 204 passes, 401 gets the shop's own refusal text, and 302 or 403 become a provider error naming
// `what`.
IntegrationResult<void> webshop_connection_verdict(const http_client::HttpAnswer& answer, std::string_view what,
                                                   std::string_view refusal) {
  if (answer.status >= 200 && answer.status <= 299) return {};
  if (answer.status == 401) return fail(IntegrationError::invalid_credentials(std::string(refusal)));
  return fail(webshop_status_error(what, answer.status));
}

// The status is checked first, so an error page is never parsed as a listing. Unlike in the
// connection test, a 401 is an ordinary provider error here.
IntegrationResult<json::Value> webshop_listing_json(const http_client::HttpAnswer& answer, std::string_view what) {
  if (answer.status < 200 || answer.status > 299) return fail(webshop_status_error(what, answer.status));
  return parse_provider_json(answer.body);
}

// Trimming removes the joining space when a part is missing: "" and "Smit" give "Smit", and two
// empty parts give "".
std::string join_customer_name(std::string_view first, std::string_view last) {
  const std::string joined = std::string(first) + " " + std::string(last);
  return std::string(trim_white_space(joined));
}

std::string webshop_text(const json::Value& object, std::string_view key, std::string_view fallback) {
  const json::Value* value = object.find(key);
  // A number or null under the key also yields the fallback; nothing is converted to text.
  return value != nullptr && value->is_string() ? value->as_string() : std::string(fallback);
}

Decimal webshop_amount(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  // Amounts are read from JSON strings only: "12.50" is read, while a bare 12.50, a missing key or
  // unreadable text counts as 0.
  if (value == nullptr || !value->is_string()) return Decimal(0);
  return read_exact_decimal(value->as_string()).value_or(Decimal(0));
}

IntegrationResult<void> store_webshop_order(const SyncContext& context, std::string_view provider_id,
                                            const WebshopOrder& order, const json::Value& order_json,
                                            const WebshopAccounts& accounts, SyncOutcome& outcome) {
  // The status is part of the event type, so an order seen first as "pending" and later as "paid"
  // gives two different events, "order.pending" and "order.paid".
  PaymentEventRow row{order.external_id, "order." + order.status, json::to_string(order_json), {}, {}, {}, {}, {}, {}};
  // Other statuses are stored without a draft or match status, as a record of the order only.
  if (is_paid_order_status(order.status)) {
    row.suggested_lines_json = serialize_suggested_booking(build_webshop_order_draft(order, accounts));
    row.match_status = std::string(kPendingReview);
  }
  auto inserted = insert_payment_event(context, provider_id, row);
  // Only a newly inserted row moves the cursor; an order that was already stored leaves it alone.
  // This has to come before the next line, which moves `inserted` away.
  if (inserted && *inserted) outcome.new_cursor = order.created_at;
  return count_insert(std::move(inserted), outcome);
}

SyncOutcome webshop_start_outcome(const SyncContext& context) {
  SyncOutcome outcome;
  // Starting from the stored cursor means a run that stores nothing hands back the same position.
  if (context.last_cursor) outcome.new_cursor = std::string(*context.last_cursor);
  return outcome;
}

std::vector<ConfigField> webshop_config_fields(ConfigField shop_field) {
  // Adds the help text to the common account field; the shop's own field stays first in the list.
  auto account = [](std::string_view id, std::string_view label, std::string_view help) {
    ConfigField field = account_field(id, label);
    field.help_key = std::string(help);
    return field;
  };
  return {std::move(shop_field),
          account("bank_webshop_account_id", "integrations.field.bank_webshop_account",
                  "integrations.help.bank_webshop_account"),
          account("default_revenue_account_id", "integrations.field.default_revenue_account",
                  "integrations.help.default_revenue_account"),
          account("vat_account_id", "integrations.field.vat_account", "integrations.help.vat_account")};
}

}  // namespace mendavor::integrations
