// GET /multi-year: the totals of the company's sections for a window of consecutive fiscal years,
// per top-level group of the report (assets to financial result).
#include <algorithm>

#include "annual_report/multi_year_figures.h"
#include "api/request_context.h"
#include "api/routes/annual_report/proposal_handlers.h"
#include "api/routes/annual_report/proposal_records.h"
#include "core/clock.h"
#include "json/record.h"

namespace mendavor::api::annual_report {
namespace {

namespace ar = mendavor::annual_report;

constexpr std::int32_t kDefaultYears = 5;
constexpr std::int32_t kMinYears = 2;
constexpr std::int32_t kMaxYears = 10;

// Two decimals, half to even, only for an amount that has more; otherwise its own decimals.
std::string amount_text(const Decimal& amount) {
  return amount.scale() > 2 ? amount.round_dp(2).rescaled(2).to_string() : amount.to_string();
}

void write_amounts(json::Writer& w, std::string_view name, const std::vector<Decimal>& amounts) {
  w.key(name);
  w.begin_array();
  for (const Decimal& amount : amounts) w.string(amount_text(amount));
  w.end_array();
}

void write_group(json::Writer& w, const ar::MultiYearGroup& group) {
  w.begin_object();
  w.string_member("parent", group.parent);
  w.string_member("label", group.label);
  w.key("sections");
  w.begin_array();
  for (const ar::MultiYearSection& section : group.sections) {
    w.begin_object();
    w.string_member("label", section.label);
    write_amounts(w, "values", section.values);
    w.end_object();
  }
  w.end_array();
  write_amounts(w, "totals_per_year", group.totals);
  w.end_object();
}

}  // namespace

Reply compute_multi_year_figures(RequestContext& ctx) {
  auto query = TRY(ctx.query<MultiYearQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const std::int32_t last = query.fiscal_year.value_or(static_cast<int>(clock::today_utc().year()));
  const std::int32_t count = std::clamp(query.years.value_or(kDefaultYears), kMinYears, kMaxYears);
  const std::vector<std::int32_t> years = ar::multi_year_window(last, count);
  const ar::MultiYearFigures figures = TRY(ar::multi_year_figures(ctx.pool(), company, years));

  json::Writer w;
  w.begin_object();
  w.key("fiscal_years");
  w.begin_array();
  for (std::int32_t year : years) w.integer(year);
  w.end_array();
  w.key("parents");
  w.begin_array();
  for (const ar::MultiYearGroup& group : figures.groups) write_group(w, group);
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace mendavor::api::annual_report
