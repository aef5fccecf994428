// The routes of the small-business scheme (KOR) under /api/v1/kor. The status reads the query's
// company as sent; enabling and disabling change how the company's VAT is handled, so they need
// `admin.settings` in the body's company (installation administrators pass) and leave a domain
// audit entry besides the request's.
#include "api/routes/mounts.h"

#include <fmt/format.h>

#include "api/records/query_records.h"
#include "api/records/vat_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "fiscal/booking_period.h"
#include "json/record.h"
#include "storage/audit_log.h"
#include "vat/kor_status.h"
#include "vat/kor_switch.h"

namespace mendavor::api {
namespace {

Reply get_kor_status(RequestContext& ctx);
Reply enable_kor(RequestContext& ctx);
Reply disable_kor(RequestContext& ctx);

constexpr Permission kAdminSettings = key_in_company("admin.settings");

const Route kRoutes[] = {
    {"GET", "/status", get_kor_status},
    {"POST", "/enable", enable_kor, kAdminSettings},
    {"POST", "/disable", disable_kor, kAdminSettings},
};

http::Response status_answer(const vat::KorStatus& status) {
  return object_response({{"enabled", status.enabled},
                          {"start_date", status.start_date ? json::Value(*status.start_date) : json::Value()},
                          {"threshold", status.threshold.to_string()},
                          {"year", status.year},
                          {"ytd_revenue", status.ytd_revenue.to_string()},
                          {"pct_of_threshold", status.figures.pct_of_threshold.to_string()},
                          {"remaining", status.figures.remaining.to_string()},
                          {"warning_level", vat::warning_level_name(status.figures.warning_level)}});
}

// GET /status?company_id=&year=: the scheme's state and the turnover of the year (the company's
// current fiscal year when absent).
Reply get_kor_status(RequestContext& ctx) {
  auto query = TRY(ctx.query<YearQuery<std::optional<std::int32_t>>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const std::int32_t year = TRY(fiscal::requested_fiscal_year(ctx.pool(), company, query.year, "year"));
  return status_answer(TRY(vat::load_kor_status(ctx.pool(), company, year)));
}

// POST /enable: {"status":"enabled","start_date":..,"threshold":..}. The permission, then the
// date, then the threshold are checked before anything is written.
Reply enable_kor(RequestContext& ctx) {
  auto body = TRY(ctx.body<EnableBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  auto enabled = TRY(vat::enable_kor_scheme(ctx.pool(), company, body.start_date, body.threshold));
  insert_audit_log(ctx.pool(), company, "kor_enable", "settings", "kor",
                   fmt::format("start={} threshold={}", enabled.start_date, enabled.threshold));
  return object_response({{"status", "enabled"}, {"start_date", enabled.start_date}, {"threshold", enabled.threshold}});
}

// POST /disable: {"status":"disabled"}; the start date and threshold stay.
Reply disable_kor(RequestContext& ctx) {
  auto body = TRY(ctx.body<DisableBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  TRY(vat::disable_kor_scheme(ctx.pool(), company));
  insert_audit_log(ctx.pool(), company, "kor_disable", "settings", "kor", body.reason);
  return object_response({{"status", "disabled"}});
}

}  // namespace

void mount_kor(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
