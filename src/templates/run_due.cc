// The catch-up run of one company's recurring templates.
#include "templates/run_due.h"

#include <fmt/format.h>

#include "core/clock.h"
#include "core/dates.h"
#include "templates/book_template.h"
#include "templates/recurrence.h"

namespace mendavor::templates {
namespace {

constexpr std::string_view kDueSql =
    "SELECT id, next_run_date FROM booking_templates WHERE company_id = ?1 AND is_recurring = 1 "
    "AND next_run_date IS NOT NULL AND next_run_date <= ?2";

// Read again under the write lock: a run that overlapped ours may have moved the date on.
constexpr std::string_view kRereadSql =
    "SELECT journal_id, lines, recurrence_interval, recurring_day, next_run_date FROM booking_templates "
    "WHERE company_id = ?1 AND id = ?2 AND is_recurring = 1 AND next_run_date IS NOT NULL AND next_run_date <= ?3";

constexpr std::string_view kUpdateSql =
    "UPDATE booking_templates SET last_run_date = ?1, next_run_date = ?2 WHERE company_id = ?3 AND id = ?4";

Result<Date> read_next_run_date(std::string_view text) {
  if (!is_iso_date(text)) {
    auto parsed = parse_date(text);
    return fail(DomainError::storage(
        fmt::format("bad next_run_date: {}", parsed ? "not in the form YYYY-MM-DD" : parsed.error())));
  }
  return *parse_date(text);
}

Result<std::optional<std::int32_t>> read_recurring_day(const storage::Row& row) {
  auto day = TRY(row.optional_int64("recurring_day"));
  if (!day) return std::optional<std::int32_t>{};
  if (*day < INT32_MIN || *day > INT32_MAX) return fail(DomainError::storage("recurring_day out of range"));
  return std::optional<std::int32_t>{static_cast<std::int32_t>(*day)};
}

// Books the template's missed occurrences and moves its dates on, all in one transaction.
// Nothing (no item) when the template was no longer due once locked.
Result<std::optional<RecurringRunItem>> run_template(storage::Pool& pool, std::string_view company_id,
                                                     const std::string& template_id, const Date& today) {
  const std::string today_text = format_date(today);
  auto db = TRY(pool.begin_immediate());
  auto row = TRY(db.fetch_optional(kRereadSql, {company_id, template_id, today_text}));
  if (!row) return std::optional<RecurringRunItem>{};
  const std::string journal_id = TRY(row->text("journal_id"));
  const std::string lines = TRY(row->text("lines"));
  const std::string interval = TRY(row->optional_text("recurrence_interval")).value_or("monthly");
  const auto day = TRY(read_recurring_day(*row));
  Date date = TRY(read_next_run_date(TRY(row->text("next_run_date"))));
  RecurringRunItem item{template_id, {}, {}, std::nullopt};
  while (date <= today) {
    // The template's next run date, moved on in this transaction, is the run's key: a second run
    // finds nothing due, so an occurrence books once.
    auto written = TRY(book_template(db, company_id, template_id, journal_id, lines, date,
                                     posting::Source::RecurringTemplate, /*force=*/true));
    item.created_transaction_ids.push_back(std::get<std::int64_t>(written));
    auto next = next_recurrence_date(date, interval, day);
    if (!next) {
      return fail(DomainError::storage(
          fmt::format("next run date of template {} lies past the end of the calendar", template_id)));
    }
    date = *next;
  }
  item.next_run_date = format_date(date);
  TRY(db.execute(kUpdateSql, {today_text, item.next_run_date, company_id, template_id}));
  TRY(db.commit());
  return std::optional<RecurringRunItem>{std::move(item)};
}

}  // namespace

bool is_iso_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  auto number = [&](std::size_t at, std::size_t len) {
    int n = 0;
    for (std::size_t i = at; i < at + len; ++i) n = n * 10 + (text[i] - '0');
    return n;
  };
  return is_valid_date(number(0, 4), static_cast<unsigned>(number(5, 2)), static_cast<unsigned>(number(8, 2)));
}

Result<std::vector<RecurringRunItem>> run_due_templates(storage::Pool& pool, std::string_view company_id) {
  const Date today = clock::today_utc();
  auto due = TRY(pool.fetch_all(kDueSql, {company_id, format_date(today)}));
  std::vector<RecurringRunItem> items;
  for (const storage::Row& row : due) {
    const std::string id = TRY(row.text("id"));
    auto item = run_template(pool, company_id, id, today);
    if (!item) {
      // One template in a closed period (or with lines that no longer book) must not hold up the
      // company's other recurring bookings; it stays due and is tried again at the next run.
      items.push_back({id, {}, row.lenient_text("next_run_date").value_or(""), std::move(item).error()});
    } else if (*item) {
      items.push_back(std::move(**item));
    }
  }
  return items;
}

}  // namespace mendavor::templates
