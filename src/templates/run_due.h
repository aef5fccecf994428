// The run of one company's due recurring templates: every occurrence up to today is booked and
// the template moves on to its first occurrence after today. Shared by the hourly pass and the
// run-recurring route.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::templates {

// One template's result in a run: booked (its bookings and its new next run date), or blocked by
// `blocked_by` (nothing of it booked, its dates as they were, so it is due again at the next run).
struct RecurringRunItem {
  std::string template_id;
  std::vector<std::int64_t> created_transaction_ids;  // in booking order; empty when blocked
  std::string next_run_date;                          // "%Y-%m-%d"; the unchanged one when blocked
  std::optional<DomainError> blocked_by;
};

// Runs the recurring templates of `company_id` whose next_run_date is at most today (UTC, from
// the project's clock), one after the other. Per template, its bookings and its new dates are one
// BEGIN IMMEDIATE transaction that first re-reads the template, so two overlapping runs never
// book one occurrence twice (the later one finds it no longer due and reports nothing for it).
// A template that cannot be booked does not stop the others: its item carries the reason
// (book_template's errors, a closed period among them; Storage "bad next_run_date: ..." for a date
// that is not YYYY-MM-DD; Storage "next run date of template <id> lies past the end of the
// calendar"; Storage), and nothing of it is written. Failure: Storage when the due templates
// cannot be selected. Thread-safe.
Result<std::vector<RecurringRunItem>> run_due_templates(storage::Pool& pool, std::string_view company_id);

// A strict "%Y-%m-%d" date: four-digit year, two-digit month and day, a real day. The form the
// run compares as text, so it is the only one a template may store.
bool is_iso_date(std::string_view text);

}  // namespace mendavor::templates
