// What the statements are asked: the company, the fiscal year and the booking days within it that
// the figures cover, and how a query's days become that request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/dates.h"
#include "core/result.h"
#include "reports/report_store.h"

namespace mendavor::reports {

struct ReportRequest {
  std::string company_id;
  std::int32_t fiscal_year = 0;
  // The first and last booking day the figures cover, as the answer names them.
  Date first_day;
  Date last_day;
  // The same days as a filter of the lines: open where the query cut nothing, so that a whole
  // year also counts its bookings dated outside the year's calendar days (an opening balance
  // dated the day before the year, say).
  DayWindow days;
};

// A day a query names, with the name of its field for the refusal.
struct AskedDay {
  std::optional<Date> day;
  std::string_view field;
};

// The request for `fiscal_year` running `year_first`..`year_last`, cut to the asked days. Each
// asked day must lie within the year and `from` not after `to`: otherwise Validation
// "error.query_value|field={field}&value={day}&allowed={first}..{last}".
Result<ReportRequest> statement_request(std::string company_id, std::int32_t fiscal_year, const Date& year_first,
                                        const Date& year_last, const AskedDay& from, const AskedDay& to);

}  // namespace mendavor::reports
