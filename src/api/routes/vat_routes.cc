// The routes of the VAT module under /api/v1/vat: VAT codes, their dated rates and the rate in
// force on a day here; the ICP listing, the filed-return register and the return-box mapping in
// vat_return_routes.cc. Reads act on the query's company as sent; every write declares
// `ledger.manage`, checked in the company it acts on.
#include "api/routes/mounts.h"

#include "api/entity_change.h"
#include "api/records/query_records.h"
#include "api/records/shared_records.h"
#include "api/records/vat_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/vat_return_routes.h"
#include "core/query_fields.h"
#include "json/record.h"
#include "records/domain_records.h"
#include "storage/pool.h"
#include "vat/vat_code_changes.h"
#include "vat/vat_rate_store.h"

namespace mendavor::api {
namespace {

Reply list_codes(RequestContext& ctx);
Reply create_code(RequestContext& ctx);
Reply update_code(RequestContext& ctx);
Reply delete_code(RequestContext& ctx);
Reply list_rate_periods(RequestContext& ctx);
Reply create_rate_period(RequestContext& ctx);
Reply delete_rate_period(RequestContext& ctx);
Reply get_effective_rate(RequestContext& ctx);

constexpr Permission kManageLedger = key_in_company("ledger.manage");

const Route kRoutes[] = {
    {"GET", "/codes", list_codes},
    {"POST", "/codes", create_code, kManageLedger},
    {"PUT", "/codes/update", update_code, kManageLedger},
    {"DELETE", "/codes/delete", delete_code, kManageLedger},
    {"GET", "/rates", list_rate_periods},
    {"POST", "/rates", create_rate_period, kManageLedger},
    {"DELETE", "/rates/delete", delete_rate_period, kManageLedger},
    {"GET", "/rates/effective", get_effective_rate},
    {"GET", "/ob-mapping", list_ob_mapping},
    {"POST", "/ob-mapping", save_ob_mapping, kManageLedger},
    {"GET", "/icp", get_icp_listing},
    {"GET", "/icp/csv", export_icp_csv},
    {"GET", "/return-status", list_return_status},
    {"POST", "/return-status", mark_return_filed, kManageLedger},
    {"DELETE", "/return-status", unmark_return_filed, kManageLedger},
};

// The body's VAT code with the company it acts on, as the access check gives it.
std::expected<VatCode, Failure> code_body(RequestContext& ctx) {
  auto code = TRY(ctx.body<VatCode>());
  code.company_id = TRY(ctx.require_company_access(code.company_id));
  return code;
}

// GET /codes: the company's codes by id.
Reply list_codes(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return json_response(TRY(ctx.storage().list_vat_codes(company)));
}

// POST /codes: {"status":"created","id":..}; 409 AlreadyExists for an id the company uses.
Reply create_code(RequestContext& ctx) {
  auto code = TRY(code_body(ctx));
  TRY(vat::create_vat_code(ctx.storage(), code));
  return change_status_answer("created", code.id);
}

// PUT /codes/update: {"status":"updated"}; 404 NotFound for a code the company does not have.
Reply update_code(RequestContext& ctx) {
  auto code = TRY(code_body(ctx));
  TRY(vat::update_vat_code(ctx.storage(), code));
  return change_status_answer("updated");
}

// DELETE /codes/delete?company_id=&id=: {"status":"deleted"}, the code's dated rates with it; 404
// for a code the company does not have, 409 while a bank match rule books with it.
Reply delete_code(RequestContext& ctx) {
  auto query = TRY(ctx.query<EntityQuery<std::optional<std::string>>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  TRY(vat::delete_vat_code(ctx.storage(), company, query.id.value_or("")));
  return change_status_answer("deleted");
}

// GET /rates?company_id=&vat_code_id=: {"items":[...]}, by code, newest start first.
Reply list_rate_periods(RequestContext& ctx) {
  auto query = TRY(ctx.query<VatRateListQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return items_response(TRY(vat::list_rate_periods(ctx.pool(), company, query.vat_code_id)));
}

// POST /rates: {"status":"saved"}; a rate outside 0..100 or an end before the start is refused
// (vat::check_rate_period). Overlaps are allowed.
Reply create_rate_period(RequestContext& ctx) {
  auto body = TRY(ctx.body<VatRatePeriod>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  TRY(vat::insert_rate_period(ctx.pool(), {std::move(company), std::move(body.vat_code_id), body.rate, body.valid_from,
                                           body.valid_to, std::move(body.description)}));
  return change_status_answer("saved");
}

// DELETE /rates/delete?company_id=&id=: {"status":"deleted"}; 404 for a rate the company does not have.
Reply delete_rate_period(RequestContext& ctx) {
  auto query = TRY(ctx.query<EntityQuery<std::optional<std::int64_t>>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  TRY(vat::delete_rate_period(ctx.pool(), company, query.id.value_or(0)));
  return change_status_answer("deleted");
}

// GET /rates/effective?company_id=&vat_code_id=&date=: the dated rate covering the day (the date
// compared as text), else the code's own rate with `valid_from` "fallback" and no `valid_to`;
// 404 when the company has no such code.
Reply get_effective_rate(RequestContext& ctx) {
  auto query = TRY(ctx.query<EffectiveRateQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  TRY(checked_query_date(query.date, "date"));
  auto rate = TRY(vat::rate_on_day(ctx.storage(), company, query.vat_code_id, query.date));
  if (const auto& dated = rate.dated) {
    return object_response({{"vat_code_id", query.vat_code_id},
                            {"date", query.date},
                            {"rate", dated->rate},
                            {"valid_from", dated->valid_from},
                            {"valid_to", dated->valid_to ? json::Value(*dated->valid_to) : json::Value()}});
  }
  return object_response({{"vat_code_id", query.vat_code_id},
                          {"date", query.date},
                          {"rate", rate.code_rate.to_string()},
                          {"valid_from", "fallback"}});
}

}  // namespace

void mount_vat(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
