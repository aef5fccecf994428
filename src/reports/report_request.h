// What every financial report is asked: the company, the fiscal year and the label texts of the
// query, and the defaults the reports share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/dates.h"

namespace mendavor::reports {

struct ReportRequest {
  std::string company_id;
  std::int32_t fiscal_year = 0;
  // Texts as sent. They only label the answer (the trial balance's and balance sheet's `date`,
  // the profit and loss's `from_date` and `to_date`); every report covers the whole fiscal year.
  std::optional<std::string> date;
  std::optional<std::string> from;
  std::optional<std::string> to;
};

// The current year of the local clock (core/clock.h, so tests can pin it).
std::int32_t current_local_year();

// The current year of the UTC clock: the trend and cash reports count their year and today by
// UTC; the aging, like the statements, by the local clock.
std::int32_t current_utc_year();

// The two years of a comparison, each defaulting on its own: `year1` to last year and `year2` to
// this year of the local clock (only `year2` given still compares last year with it).
std::pair<std::int32_t, std::int32_t> comparison_years(std::optional<std::int32_t> year1,
                                                       std::optional<std::int32_t> year2);

// `text` read as a "%Y-%m-%d" date; nothing when absent or not a real date.
std::optional<Date> label_date(const std::optional<std::string>& text);

}  // namespace mendavor::reports
