// The run of one company's due recurring templates: every occurrence up to today is booked and
// the template moves on to its first occurrence after today. Shared by the hourly pass and the
// run-recurring route.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::templates {

// One template's result in a run.
struct RecurringRunItem {
  std::string template_id;
  std::vector<std::int64_t> created_transaction_ids;  // in booking order
  std::string next_run_date;                          // "%Y-%m-%d"
};

// Runs the recurring templates of `company_id` whose next_run_date is at most today (UTC, from
// the project's clock), one after the other. Per template, its bookings and its new dates are one
// BEGIN IMMEDIATE transaction that first re-reads the template, so two overlapping runs never
// book one occurrence twice (the later one finds it no longer due and reports nothing for it).
// Failure: the first template's error (book_template's errors; Storage "bad next_run_date: ..."
// for a date that is not YYYY-MM-DD; Storage "next run date of template <id> lies past the end of
// the calendar"; Storage). That template keeps its dates and bookings unwritten; the templates
// done before it stay done, the ones after it wait for the next run. Thread-safe.
Result<std::vector<RecurringRunItem>> run_due_templates(storage::Pool& pool, std::string_view company_id);

// A strict "%Y-%m-%d" date: four-digit year, two-digit month and day, a real day. The form the
// run compares as text, so it is the only one a template may store.
bool is_iso_date(std::string_view text);

}  // namespace mendavor::templates
