// How a query's days become a statement request.
#include "reports/report_request.h"

#include "core/query_fields.h"

namespace mendavor::reports {
namespace {

Result<void> check_within(const AskedDay& asked, const Date& first, const Date& last) {
  if (asked.day && (*asked.day < first || *asked.day > last)) {
    return fail(query_value_error(asked.field, format_date(*asked.day), format_date(first) + ".." + format_date(last)));
  }
  return {};
}

}  // namespace

Result<ReportRequest> statement_request(std::string company_id, std::int32_t fiscal_year, const Date& year_first,
                                        const Date& year_last, const AskedDay& from, const AskedDay& to) {
  TRY(check_within(from, year_first, year_last));
  TRY(check_within(to, year_first, year_last));
  TRY(check_date_order(from.day, to.day, from.field));
  return ReportRequest{std::move(company_id), fiscal_year, from.day.value_or(year_first), to.day.value_or(year_last),
                       DayWindow{from.day, to.day}};
}

}  // namespace mendavor::reports
