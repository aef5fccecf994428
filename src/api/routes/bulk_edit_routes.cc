// The bulk-edit routes: read the request, check the company, preview or apply.
#include "api/routes/mounts.h"

#include <variant>

#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/bulk_edit/bulk_records.h"
#include "bookings/bulk_edit.h"
#include "json/record.h"

namespace mendavor::api {
namespace {

using bulk_edit::BulkPreviewResponse;
using bulk_edit::BulkRequest;

// A request carries an attachment of up to 25 MiB as base64 (a third more), so both routes take
// bodies of up to 36 MiB: the client previews the very request it then applies.
constexpr std::size_t kMaxBulkBodyBytes = 36 * 1024 * 1024;
constexpr http::BodyLimit kBulkBodyLimit{kMaxBulkBodyBytes, http::BodyLimit::Exceeded::reject};

// The number of lines a preview shows.
constexpr std::int64_t kSampleLines = 50;

Reply preview_bulk_edit(RequestContext& ctx);
Reply apply_bulk_edit(RequestContext& ctx);

const Route kRoutes[] = {
    {"POST", "/preview", preview_bulk_edit,
     no_key("writes nothing: counts and samples the lines an apply would change"), kBulkBodyLimit},
    {"POST", "/apply", apply_bulk_edit, key_in_company("booking.update"), kBulkBodyLimit},
};

std::vector<std::string> preview_warnings(const BulkAction& action) {
  constexpr std::string_view kWarnings[] = {"warning.bulk_edit.move_account_balance_shift",
                                            "warning.bulk_edit.vat_no_rate_change",
                                            "warning.bulk_edit.attachment_per_transaction", ""};
  std::string_view warning = kWarnings[action.value.index()];
  if (warning.empty()) return {};
  return {std::string(warning)};
}

Reply preview_bulk_edit(RequestContext& ctx) {
  auto body = TRY(ctx.body<BulkRequest>(kMaxBulkBodyBytes));
  auto company = TRY(ctx.require_company_access(body.company_id));
  BulkPreviewResponse preview;
  preview.warnings = preview_warnings(body.action);
  if (std::holds_alternative<BulkAction::RecomputeMargin>(body.action.value)) {
    preview.transaction_count = TRY(bookings::count_margin_goods(ctx.pool(), company, body.filter));
    return json_response(preview);
  }
  bulk_edit::BulkFilter filter = body.filter;
  if (const auto* change = std::get_if<BulkAction::ChangeVatCode>(&body.action.value)) {
    // The preview shows the lines of the from code's to-pay account; the request's own account
    // criterion plays no part.
    auto accounts = TRY(bookings::vat_code_accounts(ctx.pool(), company, change->from_vat_code_id));
    filter.account_id = accounts.first.value_or("");
  }
  auto selection = TRY(bookings::select_bulk_lines(ctx.pool(), company, filter, kSampleLines));
  preview.transaction_count = selection.tx_count;
  preview.line_count = selection.line_count;
  preview.closed_period_count = selection.closed_count;
  preview.sample = std::move(selection.lines);
  return json_response(preview);
}

Reply apply_bulk_edit(RequestContext& ctx) {
  auto body = TRY(ctx.body<BulkRequest>(kMaxBulkBodyBytes));
  auto company = TRY(ctx.require_company_access(body.company_id));
  const auto outcome = TRY(bookings::apply_bulk_action(ctx.pool(), company, ctx.current_user_id(), body.filter,
                                                       body.action, json::write_to_string(body.filter)));
  return json_response(bulk_edit::BulkApplyResponse{outcome.status, outcome.affected_transactions,
                                                    outcome.affected_lines, std::nullopt, outcome.note});
}

}  // namespace

void mount_bulk_edit(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
