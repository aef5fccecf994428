// GET /multi-year: the totals of the company's sections for a window of consecutive fiscal years,
// per top-level group of the report (assets to financial result).
#include "annual_report/multi_year_figures.h"
#include "api/request_context.h"
#include "api/routes/annual_report/annual_report_records.h"
#include "api/routes/annual_report/handlers.h"
#include "api/routes/annual_report/proposal_render.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

Reply compute_multi_year_figures(RequestContext& ctx) {
  auto query = TRY(ctx.query<MultiYearQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  return json_response(
      TRY(mendavor::annual_report::shown_multi_year_figures(ctx.pool(), company, query.fiscal_year, query.years)));
}

}  // namespace mendavor::api::annual_report
