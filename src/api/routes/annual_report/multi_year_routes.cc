// GET /multi-year: the totals of the company's sections for a window of consecutive fiscal years,
// per top-level group of the report (assets to financial result).
#include "annual_report/multi_year_figures.h"
#include "api/request_context.h"
#include "api/routes/annual_report/annual_report_records.h"
#include "api/routes/annual_report/handlers.h"
#include "api/routes/annual_report/proposal_render.h"
#include "core/query_fields.h"
#include "fiscal/booking_period.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

Reply compute_multi_year_figures(RequestContext& ctx) {
  auto query = TRY(ctx.query<MultiYearQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  // The window ends in the year asked, else in the company's current fiscal year, and holds 2 to 10 years.
  const std::int32_t last = TRY(fiscal::requested_fiscal_year(ctx.pool(), company, query.fiscal_year));
  const auto count = static_cast<std::int32_t>(TRY(checked_query_range(query.years, "years", 2, 10, 5)));
  return json_response(TRY(mendavor::annual_report::shown_multi_year_figures(ctx.pool(), company, last, count)));
}

}  // namespace mendavor::api::annual_report
