// The webshop clients' shared steps.
#include "integrations/webshops/webshop_orders.h"

#include "core/validation.h"
#include "integrations/json_amount.h"
#include "integrations/payments/payment_events.h"
#include "integrations/provider_http.h"
#include "json/json.h"

namespace mendavor::integrations {

std::optional<std::string> webshop_mock_base(const json::Value& config, const std::optional<std::string>& configured,
                                             std::string_view provider_id) {
  if (!configured || configured->empty()) return std::nullopt;
  return mock_base_url(config, provider_id);
}

std::string join_customer_name(std::string_view first, std::string_view last) {
  const std::string joined = std::string(first) + " " + std::string(last);
  return std::string(trim_white_space(joined));
}

std::string webshop_text(const json::Value& object, std::string_view key, std::string_view fallback) {
  const json::Value* value = object.find(key);
  return value != nullptr && value->is_string() ? value->as_string() : std::string(fallback);
}

Decimal webshop_amount(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  if (value == nullptr || !value->is_string()) return Decimal(0);
  return read_exact_decimal(value->as_string()).value_or(Decimal(0));
}

IntegrationResult<void> store_webshop_order(const SyncContext& context, std::string_view provider_id,
                                            const WebshopOrder& order, const json::Value& order_json,
                                            const WebshopAccounts& accounts, SyncOutcome& outcome) {
  PaymentEventRow row{order.external_id, "order." + order.status, json::to_string(order_json), {}, {}, {}, {}, {}, {}};
  if (is_paid_order_status(order.status)) {
    row.suggested_lines_json = serialize_suggested_booking(build_webshop_order_draft(order, accounts));
    row.match_status = std::string(kPendingReview);
  }
  auto inserted = insert_payment_event(context, provider_id, row);
  if (!inserted) return fail(std::move(inserted).error());
  if (*inserted) {
    ++outcome.events_processed;
    outcome.new_cursor = order.created_at;
  } else {
    ++outcome.events_skipped;
  }
  return {};
}

SyncOutcome webshop_start_outcome(const SyncContext& context) {
  SyncOutcome outcome;
  if (context.last_cursor) outcome.new_cursor = std::string(*context.last_cursor);
  return outcome;
}

}  // namespace mendavor::integrations
