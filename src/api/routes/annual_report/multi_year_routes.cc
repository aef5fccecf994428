// GET /multi-year: the totals of the company's sections for a window of consecutive fiscal years,
// per top-level group of the report (assets to financial result).
#include <algorithm>

#include "annual_report/multi_year_figures.h"
#include "api/request_context.h"
#include "api/routes/annual_report/proposal_handlers.h"
#include "api/routes/annual_report/proposal_records.h"
#include "api/routes/annual_report/proposal_render.h"
#include "core/clock.h"
#include "json/record.h"

namespace mendavor::api::annual_report {
namespace {

namespace ar = mendavor::annual_report;

constexpr std::int32_t kDefaultYears = 5;
constexpr std::int32_t kMinYears = 2;
constexpr std::int32_t kMaxYears = 10;

}  // namespace

Reply compute_multi_year_figures(RequestContext& ctx) {
  auto query = TRY(ctx.query<MultiYearQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const std::int32_t last = query.fiscal_year.value_or(static_cast<int>(clock::today_utc().year()));
  const std::int32_t count = std::clamp(query.years.value_or(kDefaultYears), kMinYears, kMaxYears);
  const std::vector<std::int32_t> years = ar::multi_year_window(last, count);
  const ar::MultiYearFigures figures = TRY(ar::multi_year_figures(ctx.pool(), company, years));
  return json_text_response(multi_year_json(years, figures));
}

}  // namespace mendavor::api::annual_report
