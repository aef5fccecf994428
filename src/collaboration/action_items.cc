// The eight kinds of action item, how each is found, and the ranking.
#include "collaboration/action_items.h"

#include <algorithm>

#include "bookings/anomaly_list.h"
#include "core/log.h"
#include "storage/row.h"

namespace mendavor::collaboration::action_items {
namespace {

constexpr std::string_view kLogTarget = "mendavor::api::action_items";

// What an item of each kind carries besides its count and title values.
struct Kind {
  std::string_view type;
  std::string_view severity;
  std::string_view action_url;
  bool expandable;
};

constexpr Kind kBankStaging{"bank_staging", "attention", "/bank.html", true};
constexpr Kind kMailbox{"mailbox", "attention", "/mailbox.html", true};
constexpr Kind kReview{"review", "attention", "/boekingen.html", false};
constexpr Kind kAnomalyCheck{"anomaly_check", "attention", "/boekingen.html", true};
constexpr Kind kOpenPeriods{"open_periods", "info", "/periodes.html", false};
constexpr Kind kYearNotClosed{"year_not_closed", "urgent", "/jaarafsluiting.html", false};
constexpr Kind kVatNotFiled{"vat_not_filed", "urgent", "/ob-aangifte.html", false};
constexpr Kind kDormantBank{"dormant_bank", "info", "/bank.html", false};

// A bank journal without bookings for this many days or more is worth a look.
constexpr std::int64_t kDormantDays = 46;

ActionItem item_of(const Kind& kind, std::optional<std::int64_t> count) {
  ActionItem item{.type = kind.type,
                  .severity = kind.severity,
                  .count = count,
                  .title_key = "action." + std::string(kind.type) + ".title",
                  .title_params = {},
                  .action_url = kind.action_url,
                  .expandable = kind.expandable};
  if (count) item.title_params.emplace_back("count", *count);
  return item;
}

// The counted kinds: an item when the count is above 0.
void add_counted(std::vector<ActionItem>& items, const Kind& kind, std::int64_t count) {
  if (count > 0) items.push_back(item_of(kind, count));
}

void log_failure(std::string_view what, std::string_view company_id, const DomainError& error) {
  log::at(log::Level::warn, kLogTarget, "action items: {} failed, left out: {}; company={}", what, error.message(),
          company_id);
}

// The number of anomalies the company's anomaly list holds (one entry per booking, as the
// anomaly list answers them); nothing when the list fails.
std::optional<std::int64_t> anomaly_count(storage::Pool& pool, std::string_view company_id) {
  auto list = bookings::list_anomalies(pool, company_id);
  if (!list) {
    log_failure("the anomaly list", company_id, list.error());
    return std::nullopt;
  }
  return static_cast<std::int64_t>(list->items.size());
}

// Open periods of last year and later that ended before the first day of the month before the
// current (UTC) month, counted only for a company that has closed a period before.
std::int64_t overdue_open_periods(storage::Pool& pool, std::string_view company_id, const Date& today,
                                  const Date& utc_today) {
  if (count_company_rows(pool, "SELECT COUNT(*) FROM fiscal_periods WHERE company_id = ?1 AND status = 'Closed'",
                         company_id) < 1) {
    return 0;
  }
  const Date month_start = utc_today.year() / utc_today.month() / std::chrono::day{1};
  const std::string cutoff = format_date(add_months(month_start, -1));
  const int last_year = static_cast<int>(today.year()) - 1;
  auto open = pool.fetch_int(
      "SELECT COUNT(*) FROM fiscal_periods WHERE company_id = ?1 AND status = 'Open' AND fiscal_year >= ?2 "
      "AND end_date < ?3",
      {company_id, last_year, cutoff});
  if (!open) {
    log_failure("counting the open periods", company_id, open.error());
    return 0;
  }
  return *open;
}

// The oldest year before the current one that is still open and holds a booking, for a company
// that has closed a fiscal year before.
std::optional<std::int64_t> oldest_open_year(storage::Pool& pool, std::string_view company_id, const Date& today) {
  if (count_company_rows(pool, "SELECT COUNT(*) FROM fiscal_years WHERE company_id = ?1 AND closed = 1", company_id) <
      1) {
    return std::nullopt;
  }
  auto row = pool.fetch_optional(
      "SELECT fy.year FROM fiscal_years fy WHERE fy.company_id = ?1 AND fy.closed = 0 AND fy.year <= ?2 "
      "AND EXISTS (SELECT 1 FROM transactions t WHERE t.company_id = fy.company_id AND t.fiscal_year = fy.year) "
      "ORDER BY fy.year ASC LIMIT 1",
      {company_id, static_cast<int>(today.year()) - 1});
  if (!row) {
    log_failure("finding the oldest open year", company_id, row.error());
    return std::nullopt;
  }
  if (!*row) return std::nullopt;
  return (*row)->lenient_int64("year");
}

struct Quarter {
  int year;
  int quarter;
};

// The quarters whose return is due or overdue on `today`, oldest first: last year's fourth
// quarter from January to April, then this year's quarters whose last month has passed.
std::vector<Quarter> quarters_to_check(const Date& today) {
  const int year = static_cast<int>(today.year());
  const int month = static_cast<int>(static_cast<unsigned>(today.month()));
  std::vector<Quarter> quarters;
  if (month <= 4) quarters.push_back({year - 1, 4});
  for (int q = 1; q <= 4; ++q) {
    if (3 * q < month) quarters.push_back({year, q});
  }
  return quarters;
}

// The first quarter to check that has bookings and no filed quarterly return.
std::optional<Quarter> unfiled_quarter(storage::Pool& pool, std::string_view company_id, const Date& today) {
  for (const Quarter& quarter : quarters_to_check(today)) {
    // Whether the quarter has any booking; existence is all that counts, so the statement stops
    // at the first one.
    auto booked = pool.fetch_int(
        "SELECT EXISTS (SELECT 1 FROM transactions WHERE company_id = ?1 AND fiscal_year = ?2 "
        "AND period_number BETWEEN ?3 AND ?4)",
        {company_id, quarter.year, 3 * quarter.quarter - 2, 3 * quarter.quarter});
    if (!booked) log_failure("looking for the quarter's bookings", company_id, booked.error());
    if (!booked || *booked == 0) continue;
    auto filed = pool.fetch_int(
        "SELECT COUNT(*) FROM vat_return_status WHERE company_id = ?1 AND fiscal_year = ?2 "
        "AND period_type = 'quarter' AND period_number = ?3",
        {company_id, quarter.year, quarter.quarter});
    if (!filed) log_failure("looking for the quarter's return", company_id, filed.error());
    if (filed && *filed > 0) continue;
    return quarter;
  }
  return std::nullopt;
}

// The date of the latest booking in a bank journal, as stored. Per bank journal the newest date
// is one step down the (company_id, journal_id, date) index, so the cost does not grow with the
// number of bookings.
std::optional<std::string> latest_bank_booking(storage::Pool& pool, std::string_view company_id) {
  auto row = pool.fetch_optional(
      "SELECT MAX(latest) AS latest FROM (SELECT (SELECT MAX(t.date) FROM transactions t WHERE t.company_id = "
      "j.company_id AND t.journal_id = j.id) AS latest FROM journals j WHERE j.company_id = ?1 AND j.journal_type = "
      "'Bank')",
      {company_id});
  if (!row) {
    log_failure("finding the latest bank booking", company_id, row.error());
    return std::nullopt;
  }
  if (!*row) return std::nullopt;
  return (*row)->lenient_text("latest");
}

int severity_rank(std::string_view severity) {
  if (severity == "urgent") return 0;
  if (severity == "attention") return 1;
  return 2;
}

}  // namespace

std::int64_t count_company_rows(storage::Pool& pool, std::string_view sql, std::string_view company_id) {
  auto count = pool.fetch_int(sql, {company_id});
  if (!count) {
    log_failure("a count", company_id, count.error());
    return 0;
  }
  return *count;
}

std::vector<ActionItem> collect_action_items(storage::Pool& pool, std::string_view company_id, const Date& today,
                                             const Date& utc_today) {
  std::vector<ActionItem> items;
  add_counted(
      items, kBankStaging,
      count_company_rows(pool, "SELECT COUNT(*) FROM bank_staging_lines WHERE company_id = ?1 AND status = 'unbooked'",
                         company_id));
  add_counted(
      items, kMailbox,
      count_company_rows(pool, "SELECT COUNT(*) FROM mailbox_messages WHERE company_id = ?1 AND status = 'pending'",
                         company_id));
  add_counted(
      items, kReview,
      count_company_rows(pool, "SELECT COUNT(*) FROM transactions WHERE company_id = ?1 AND review_status = 'question'",
                         company_id));
  add_counted(items, kAnomalyCheck, anomaly_count(pool, company_id).value_or(0));
  add_counted(items, kOpenPeriods, overdue_open_periods(pool, company_id, today, utc_today));

  if (auto year = oldest_open_year(pool, company_id, today)) {
    ActionItem item = item_of(kYearNotClosed, std::nullopt);
    item.title_params.emplace_back("year", *year);
    items.push_back(std::move(item));
  }

  if (auto quarter = unfiled_quarter(pool, company_id, today)) {
    const int month = static_cast<int>(static_cast<unsigned>(today.month()));
    // Last year's fourth quarter is due at the end of January, any other at the end of the month
    // after the quarter.
    const int deadline_month = quarter->year < static_cast<int>(today.year()) ? 1 : 3 * quarter->quarter + 1;
    ActionItem item = item_of(kVatNotFiled, std::nullopt);
    item.severity = month > deadline_month ? "urgent" : "attention";
    item.title_params.emplace_back("year", std::int64_t{quarter->year});
    item.title_params.emplace_back("quarter", std::int64_t{quarter->quarter});
    items.push_back(std::move(item));
  }

  if (auto latest = latest_bank_booking(pool, company_id)) {
    if (auto date = parse_date(*latest)) {
      const std::int64_t age = to_epoch_days(today) - to_epoch_days(*date);
      if (age >= kDormantDays) {
        ActionItem item = item_of(kDormantBank, std::nullopt);
        item.title_params.emplace_back("days", age);
        item.title_params.emplace_back("date", *latest);
        items.push_back(std::move(item));
      }
    }
  }

  std::ranges::stable_sort(items, [](const ActionItem& a, const ActionItem& b) {
    const int rank_a = severity_rank(a.severity);
    const int rank_b = severity_rank(b.severity);
    if (rank_a != rank_b) return rank_a < rank_b;
    return a.count.value_or(0) > b.count.value_or(0);
  });
  return items;
}

}  // namespace mendavor::collaboration::action_items
