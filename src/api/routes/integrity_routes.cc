// The routes of the ledger integrity check under /api/v1/integrity: the stored outcome of the last
// balance check of a company, and the check run at once. The check itself is the daily loop's
// (storage::check_company_balance), so both write the same two settings rows.
#include "api/routes/mounts.h"

#include <optional>
#include <string>

#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "core/decimal.h"
#include "json/record.h"
#include "json/writer.h"
#include "storage/balance_check.h"
#include "storage/settings.h"

namespace mendavor::api {
namespace {

Reply integrity_status(RequestContext& ctx);
Reply check_integrity_now(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/status", integrity_status},
    {"POST", "/check-now", check_integrity_now, key_in_default("admin.audit")},
};

// GET /status: {"company_id","last_check","off_amount","balanced"} from the company's own rows.
// Company `default`'s outcome is never shown for another company: a company that was never
// checked answers "" and "0". Stored text that is no decimal reads as zero (balanced).
Reply integrity_status(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id));
  std::string last_check = storage::get_own_setting(ctx.pool(), company, "integrity_last_check", "");
  std::string off_amount = storage::get_own_setting(ctx.pool(), company, "integrity_off_amount", "0");
  auto stored = Decimal::parse(off_amount);
  bool balanced = !stored || stored->is_zero();

  json::Writer w;
  w.begin_object();
  w.key("company_id");
  w.string(company);
  w.key("last_check");
  w.string(last_check);
  w.key("off_amount");
  w.string(off_amount);
  w.key("balanced");
  w.boolean(balanced);
  w.end_object();
  return json_text_response(std::move(w).take());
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

  json::Writer w;
  w.begin_object();
  w.key("company_id");
  w.string(company);
  w.key("off_amount");
  w.string(balance.difference.to_string());
  w.key("balanced");
  w.boolean(balance.difference.is_zero());
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace

void mount_integrity(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
