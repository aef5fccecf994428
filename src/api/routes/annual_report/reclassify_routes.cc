// The keyword-based proposals: GET /reclassify-suggestions proposes, for accounts whose
// description holds a keyword of the description table, the section of the company's tree the
// keyword names unless the account is already there (writes nothing); POST /auto-assign-mappings
// places every account not yet placed anywhere by its RGS code, its description keywords or its
// number class, in one transaction.
#include "annual_report/proposals.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/routes/annual_report/annual_report_records.h"
#include "api/routes/annual_report/handlers.h"
#include "api/routes/annual_report/proposal_render.h"
#include "fiscal/booking_period.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

namespace ar = mendavor::annual_report;

Reply suggest_reclassifications(RequestContext& ctx) {
  auto query = TRY(ctx.query<FiscalYearQuery<std::optional<std::int32_t>>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const std::int32_t year = TRY(fiscal::requested_fiscal_year(ctx.pool(), company, query.fiscal_year));
  return json_response(TRY(ar::propose_reclassifications(ctx.pool(), company, year)));
}

Reply auto_assign_sections(RequestContext& ctx) {
  auto body = TRY(ctx.body<AutoAssignBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  const ar::AssignmentCounts counts = TRY(ar::assign_sections_automatically(ctx.pool(), company));
  return object_response({{"status", "ok"},
                          {"added", counts.added},
                          {"skipped_already_mapped", counts.already_mapped},
                          {"skipped_no_match", counts.no_match}});
}

}  // namespace mendavor::api::annual_report
