// The ICP listing, the filed-return register and the return-box mapping of /api/v1/vat. The
// listing and the register read act on the query's company as sent; the mark and the box save on
// the body's company (trimmed, "default" when blank).
#include "api/routes/vat_return_routes.h"

#include "api/entity_change.h"
#include "api/permissions.h"
#include "api/records/query_records.h"
#include "api/records/vat_records.h"
#include "api/request_context.h"
#include "fiscal/booking_period.h"
#include "json/record.h"
#include "vat/icp_csv.h"
#include "vat/icp_listing.h"
#include "vat/ob_mapping_store.h"
#include "vat/return_status_store.h"

namespace mendavor::api {
namespace {

std::expected<vat::IcpListing, Failure> icp_listing_of(RequestContext& ctx) {
  auto query = TRY(ctx.query<IcpQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const std::int32_t year = TRY(fiscal::requested_fiscal_year(ctx.pool(), company, query.year, "year"));
  return TRY(vat::build_icp_listing(ctx.pool(), company, year, query.quarter));
}

}  // namespace

Reply get_icp_listing(RequestContext& ctx) {
  return json_response(TRY(icp_listing_of(ctx)));
}

Reply export_icp_csv(RequestContext& ctx) {
  auto listing = TRY(icp_listing_of(ctx));
  http::Response response;
  response.status = 200;
  response.headers.set("content-type", "text/csv; charset=utf-8");
  response.headers.set("content-disposition", "attachment; filename=\"" + vat::icp_csv_file_name(listing) + "\"");
  response.body = vat::icp_csv(listing);
  return response;
}

Reply list_return_status(RequestContext& ctx) {
  auto query = TRY(ctx.query<FiscalYearQuery<std::int32_t>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  TRY(fiscal::requested_fiscal_year(ctx.pool(), company, query.fiscal_year));
  auto filed = TRY(vat::list_filed_returns(ctx.pool(), company, query.fiscal_year));
  json::Writer w;
  w.begin_object();
  w.key("fiscal_year");
  w.integer(query.fiscal_year);
  w.key("filed");
  json::Codec<std::vector<vat::FiledReturn>>::write(w, filed);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// The period type, then the year and number, are checked before anything else, the database
// included.
Reply mark_return_filed(RequestContext& ctx) {
  auto body = TRY(ctx.body<MarkFiledBody>());
  if (!vat::is_return_period_type(body.period_type)) {
    return fail(DomainError::validation("error.invalid_period_type"));
  }
  TRY(vat::check_return_period(body.fiscal_year, body.period_type, body.period_number));
  auto company = TRY(ctx.require_company_access(body.company_id));
  // The filer is the session's user: a mark made with an API key names nobody.
  const std::optional<std::string> filed_by = session_user_id(ctx.request());
  TRY(vat::mark_return_filed(ctx.pool(), {company, body.fiscal_year, body.period_type, body.period_number}, filed_by,
                             body.reference));
  return change_status_answer("filed");
}

// {"status":"unmarked","removed":true|false}, removed saying whether the period was marked filed.
Reply unmark_return_filed(RequestContext& ctx) {
  auto query = TRY(ctx.query<ReturnStatusKeyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const bool removed =
      TRY(vat::unmark_return_filed(ctx.pool(), {company, query.fiscal_year, query.period_type, query.period_number}));
  return object_response({{"status", "unmarked"}, {"removed", removed}});
}

Reply list_ob_mapping(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return items_response(TRY(vat::list_ob_mapping(ctx.pool(), company)));
}

// The answer's `accounts` counts the entries sent; an account sent twice is stored once.
Reply save_ob_mapping(RequestContext& ctx) {
  auto body = TRY(ctx.body<SaveObMappingBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  TRY(vat::replace_ob_box(ctx.pool(), company, body.rubriek, body.account_ids, body.description.value_or("")));
  return object_response({{"status", "saved"}, {"rubriek", body.rubriek}, {"accounts", body.account_ids.size()}});
}

}  // namespace mendavor::api
