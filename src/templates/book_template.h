// One booking from one booking template, on a given date: shared by the recurring run and the
// "book now" route, so both build, check and store a template's booking the same way.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "core/dates.h"
#include "core/result.h"
#include "posting/post_booking.h"
#include "storage/pool.h"
#include "templates/template_lines.h"

namespace mendavor::templates {

// The lines a template may be saved with: none (a template that only matches bank lines to a
// relation), or those of a booking it could make. Each side exactly
// "Debit" or "Credit", each amount (absent: 0) a decimal; then the booking's shape and balance
// (validate_transaction: an account on every line, no negative amount, debit total equal to
// credit total). Failure: Validation "error.value.not_allowed" (lines[n].debit_credit),
// "error.value.not_a_number" (lines[n].amount), validate_transaction's Validation; NotBalanced.
Result<void> check_template_lines(const std::vector<TemplateLine>& lines);

// Writes the template's booking dated `date` (fiscal year and period from the calendar date,
// description "Vaste boeking — <template id>") inside `db` and returns its new number. Checked as
// every booking is: the lines must read, balance and stay clear of a closed period.
// It takes the posting road as `source` (posting/posting_sources.h): unless `force`, a booking of
// a single template that looks like an earlier one is not kept and answers the warning (the
// caller drops `db`). Failure, with nothing of the booking written: Storage "template lines
// invalid: ..." when the lines text does not read; Validation "invalid debit_credit '<side>' in
// template <id>" or "invalid amount in template <id>: <reason>" for the first bad line;
// validate_transaction's errors (NotBalanced, Validation for no lines); PeriodClosed;
// NotFound("Company"); Storage.
// REQUIRES: `db` holds the write lock (begin_immediate); the caller commits or drops it.
Result<std::variant<posting::DuplicateWarning, std::int64_t>> book_template(
    storage::DbTransaction& db, std::string_view company_id, std::string_view template_id, std::string_view journal_id,
    std::string_view lines_text, const Date& date, posting::Source source, bool force);

// Books the company's template `template_id` on `date` in a transaction of its own, leaving the
// template untouched; unless `force`, a booking like an earlier one answers the warning and
// nothing is written. After the commit the approval rules run (posting::finish; `requester` is
// the acting user). Failure: NotFound("BookingTemplate", id) when the company has no such
// template; book_template's errors. Thread-safe.
Result<std::variant<posting::DuplicateWarning, posting::Posted>> book_stored_template(
    storage::Pool& pool, std::string_view company_id, std::string_view template_id, const Date& date, bool force,
    const approvals::Requester& requester);

}  // namespace mendavor::templates
