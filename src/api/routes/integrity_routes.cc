// The routes of the ledger integrity check under /api/v1/integrity: the stored outcome of the last
// balance check of a company, and the check run at once. The check itself is the daily loop's
// (storage::check_company_balance), so both write the same two settings rows.
#include "api/routes/mounts.h"

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "storage/balance_check.h"

namespace mendavor::api {
namespace {

Reply integrity_status(RequestContext& ctx);
Reply check_integrity_now(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/status", integrity_status},
    {"POST", "/check-now", check_integrity_now, key_in_default("admin.audit")},
};

// GET /status: {"company_id","last_check","off_amount","balanced"} from the company's own rows
// (storage::last_balance_check).
Reply integrity_status(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  auto last = storage::last_balance_check(ctx.pool(), company);
  return object_response({{"company_id", company},
                          {"last_check", last.last_check},
                          {"off_amount", last.off_amount},
                          {"balanced", last.balanced}});
}

// POST /check-now: runs the balance check of the company and answers
// {"company_id","off_amount","balanced"}. Administrators only (admin.audit in company `default`),
// on a company they reach, and at most 20 checks per client in 5 minutes: each one reads every
// line of the company. Refused callers do not use up an attempt.
Reply check_integrity_now(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  TRY(ctx.limit_operation(scopes::kIntegrityCheckNow));
  auto balance = TRY(storage::check_company_balance(ctx.pool(), company));
  return object_response({{"company_id", company},
                          {"off_amount", balance.difference.to_string()},
                          {"balanced", balance.difference.is_zero()}});
}

}  // namespace

void mount_integrity(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
