// The keyword-based proposals: GET /reclassify-suggestions proposes, for accounts whose
// description holds a keyword of the description table, the section of the company's tree the
// keyword names unless the account is already there (writes nothing); POST /auto-assign-mappings
// places every account not yet placed anywhere by its RGS code, its description keywords or its
// number class, in one transaction.
#include "annual_report/proposals.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/routes/annual_report/proposal_handlers.h"
#include "api/routes/annual_report/proposal_records.h"
#include "api/routes/annual_report/proposal_render.h"
#include "core/clock.h"
#include "json/record.h"

namespace mendavor::api::annual_report {
namespace {

namespace ar = mendavor::annual_report;

std::int32_t current_utc_year() {
  return static_cast<int>(clock::today_utc().year());
}

}  // namespace

Reply suggest_reclassifications(RequestContext& ctx) {
  auto query = TRY(ctx.query<FiscalYearQuery<std::optional<std::int32_t>>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const std::int32_t year = query.fiscal_year.value_or(current_utc_year());
  const auto items = TRY(ar::propose_reclassifications(ctx.pool(), company, year));
  return json_text_response(reclassifications_json(year, items));
}

Reply auto_assign_sections(RequestContext& ctx) {
  auto body = TRY(ctx.body<AutoAssignBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  const ar::AssignmentCounts counts = TRY(ar::assign_sections_automatically(ctx.pool(), company));
  return json_text_response(assignment_counts_json(counts));
}

}  // namespace mendavor::api::annual_report
