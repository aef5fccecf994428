// The bulk-edit routes: read the request, check the company, preview or apply.
#include "api/routes/mounts.h"

#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/bulk_edit/bulk_records.h"
#include "bookings/bulk_edit.h"
#include "json/record.h"

namespace mendavor::api {
namespace {

using bulk_edit::BulkRequest;

// A request carries an attachment of up to 25 MiB as base64 (a third more), so both routes take
// bodies of up to 36 MiB: the client previews the very request it then applies.
constexpr std::size_t kMaxBulkBodyBytes = 36 * 1024 * 1024;
constexpr http::BodyLimit kBulkBodyLimit{kMaxBulkBodyBytes, http::BodyLimit::Exceeded::reject};

Reply preview_bulk_edit(RequestContext& ctx);
Reply apply_bulk_edit(RequestContext& ctx);

const Route kRoutes[] = {
    {"POST", "/preview", preview_bulk_edit,
     no_key("writes nothing: counts and samples the lines an apply would change"), kBulkBodyLimit},
    {"POST", "/apply", apply_bulk_edit, key_in_company("booking.update"), kBulkBodyLimit},
};

Reply preview_bulk_edit(RequestContext& ctx) {
  auto body = TRY(ctx.body<BulkRequest>(kMaxBulkBodyBytes));
  auto company = TRY(ctx.require_company_access(body.company_id));
  return json_response(TRY(bookings::preview_bulk_action(ctx.pool(), company, body.filter, body.action)));
}

Reply apply_bulk_edit(RequestContext& ctx) {
  auto body = TRY(ctx.body<BulkRequest>(kMaxBulkBodyBytes));
  auto company = TRY(ctx.require_company_access(body.company_id));
  // Every line the filter finds, changed in one transaction: a costly operation of the caller.
  TRY(ctx.limit_operation(scopes::kBulkEdit));
  const auto outcome = TRY(bookings::apply_bulk_action(ctx.pool(), company, ctx.current_user_id(), body.filter,
                                                       body.action, json::write_to_string(body.filter)));
  // The audit entry's id is not read back: "audit_id" is always null.
  return object_response({{"status", outcome.status},
                          {"affected_transactions", outcome.affected_transactions},
                          {"affected_lines", outcome.affected_lines},
                          {"audit_id", nullptr},
                          {"note", to_json_value(outcome.note)}});
}

}  // namespace

void mount_bulk_edit(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
