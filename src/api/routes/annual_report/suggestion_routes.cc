// GET /suggest-mappings: for every ledger account of the company, the section of its own tree that
// the account's RGS code, its category or the best suggestion rule proposes. Writes nothing.
#include "annual_report/proposals.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/routes/annual_report/proposal_handlers.h"
#include "api/routes/annual_report/proposal_render.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

Reply suggest_mappings(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const auto suggestions = TRY(mendavor::annual_report::suggest_sections(ctx.pool(), company));
  return json_text_response(section_suggestions_json(suggestions));
}

}  // namespace mendavor::api::annual_report
