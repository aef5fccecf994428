// The routes of the bookings module under /api/v1/transactions.
#include "api/entity_change.h"
#include "api/routes/mounts.h"

#include <fmt/format.h>

#include "api/records/domain_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/booking_changes_routes.h"
#include "api/routes/booking_pdf_routes.h"
#include "api/routes/journals_routes.h"
#include "bookings/booking_reads.h"
#include "bookings/reversal.h"
#include "json/json.h"
#include "json/record.h"
#include "storage/audit_log.h"

namespace mendavor::api {
namespace {

Reply list_bookings(RequestContext& ctx);
Reply get_booking(RequestContext& ctx);
Reply reverse_booking(RequestContext& ctx);

// The bulk route's delete action also needs "booking.delete" in `default`, as the single delete.
const Route kRoutes[] = {
    {"GET", "/", list_bookings},
    {"GET", "/get", get_booking},
    {"GET", "/pdf", download_booking_pdf},
    {"POST", "/reverse", reverse_booking, key_in_company("booking.reverse")},
    {"PUT", "/update", update_booking, key_in_company("booking.update")},
    {"DELETE", "/delete", delete_booking, key_in_default("booking.delete")},
    {"POST", "/review", review_transaction, key_in_company("booking.review")},
    {"POST", "/bulk", bulk_transactions, key_in_company("booking.review")},
    {"POST", "/quick-book", quick_book, key_in_company("booking.create")},
};

json::Value optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value();
}

// The booking's JSON form followed by its review mark, when that could be read.
json::Value booking_with_review(const Transaction& booking, const std::optional<bookings::ReviewInfo>& review) {
  json::Value value = *json::parse(json::write_to_string(booking));
  if (!review) return value;
  value.set("review_status", review->status);
  value.set("review_note", optional_text(review->note));
  value.set("reviewed_at", optional_text(review->reviewed_at));
  value.set("reviewed_by", optional_text(review->reviewed_by));
  value.set("reviewed_by_name", optional_text(review->reviewed_by_name));
  return value;
}

Reply list_bookings(RequestContext& ctx) {
  auto query = TRY(ctx.query<bookings::TransactionListQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  return json_response(TRY(bookings::list_transactions(ctx.storage(), company, query)));
}

Reply get_booking(RequestContext& ctx) {
  auto query = TRY(ctx.query<TransactionIdQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  std::int64_t id = query.id.value_or(0);
  auto booking = TRY(bookings::load_transaction(ctx.storage(), company, id));
  return json_response(booking_with_review(booking, bookings::load_review_info(ctx.pool(), company, id)));
}

Reply reverse_booking(RequestContext& ctx) {
  auto body = TRY(ctx.body<ReverseBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  auto reversal =
      TRY(bookings::reverse_transaction(ctx.storage(), company, body.id, body.reason, approval_requester(ctx)));
  insert_audit_log(ctx.pool(), company, "reverse", "transaction", std::to_string(reversal.original_id),
                   fmt::format("Storno geboekt als #{}: {}", reversal.reversal_id, reversal.reason));
  insert_audit_log(ctx.pool(), company, "reversed_from", "transaction", std::to_string(reversal.reversal_id),
                   fmt::format("Draait boeking #{} terug", reversal.original_id));
  json::Value answer = json::Value::object();
  answer.set("status", "reversed");
  answer.set("original_id", reversal.original_id);
  answer.set("reversal_id", reversal.reversal_id);
  answer.set("date", format_date(reversal.date));
  answer.set("reason", reversal.reason);
  return json_response(answer);
}

}  // namespace

void mount_transactions(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
