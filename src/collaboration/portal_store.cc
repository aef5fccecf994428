// The client portal's statements on the books.
#include "collaboration/portal_store.h"

#include <fmt/format.h>

#include "core/log.h"
#include "ledger/debit_totals.h"
#include "storage/kept_state.h"
#include "storage/page_start.h"
#include "storage/period_totals.h"
#include "storage/row_decoders.h"

namespace mendavor::collaboration::client_portal {
namespace {

constexpr std::string_view kLogTarget = "mendavor::api::client_portal";

constexpr std::string_view kSelectBookings =
    "SELECT id, date, journal_id, description, is_private FROM transactions WHERE company_id = ?1";

// The only texts ever added to a statement: fixed, never built from input.
std::string_view filter_clause(PrivacyFilter filter) {
  switch (filter) {
    case PrivacyFilter::business: return " AND is_private = 0";
    case PrivacyFilter::private_only: return " AND is_private = 1";
    case PrivacyFilter::all: break;
  }
  return "";
}

Result<std::vector<PortalBooking>> bookings_of(storage::Pool& pool, std::string_view sql,
                                               const storage::Params& params) {
  auto rows = TRY(pool.fetch_all(sql, params));
  return storage::decode_rows(rows, [](const storage::Row& row) -> Result<PortalBooking> {
    return PortalBooking{.id = TRY(row.int64("id")),
                         .date = row.lenient_text("date").value_or(""),
                         .journal_id = row.lenient_text("journal_id").value_or(""),
                         .description = row.lenient_text("description").value_or(""),
                         .is_private = row.lenient_int64("is_private").value_or(0) != 0};
  });
}

std::int64_t count_or_zero(std::string_view name, const Result<std::int64_t>& n) {
  if (n) return *n;
  log::at(log::Level::warn, kLogTarget, "client dashboard: counting {} failed: {}", name, n.error().message());
  return 0;
}

std::int64_t count_or_zero(storage::Pool& pool, std::string_view name, std::string_view sql,
                           std::string_view company_id) {
  return count_or_zero(name, pool.fetch_int(sql, {company_id}));
}

}  // namespace

PrivacyFilter privacy_filter(std::optional<std::string_view> filter) {
  if (filter == "business") return PrivacyFilter::business;
  if (filter == "private") return PrivacyFilter::private_only;
  return PrivacyFilter::all;
}

// All the company's bookings come from the kept counts; the private ones from the partial index
// of the private bookings, the one index that holds the mark; the business bookings are all but
// the private ones, for counting is_private = 0 would read the row of every booking of the company.
Result<std::int64_t> count_bookings(storage::Pool& pool, std::string_view company_id, PrivacyFilter filter) {
  constexpr std::string_view kPrivate = "SELECT COUNT(*) FROM transactions WHERE company_id = ?1 AND is_private = 1";
  if (filter == PrivacyFilter::private_only) return pool.fetch_int(kPrivate, {company_id});
  const std::int64_t all = TRY(storage::company_booking_count(pool, company_id));
  if (filter == PrivacyFilter::all) return all;
  return all - TRY(pool.fetch_int(kPrivate, {company_id}));
}

namespace {

// The kept bookings per date of the filter, newest date first: a few per day of the books.
std::string day_counts_sql(PrivacyFilter filter) {
  return fmt::format(
      "SELECT date, SUM(bookings) AS bookings FROM booking_day_counts WHERE company_id = ?1{} "
      "GROUP BY date ORDER BY date DESC",
      filter_clause(filter));
}

// Where a page starts: on `date` and before, past `offset` bookings.
struct PageStart {
  std::string date;
  std::int64_t offset = 0;
};

// The bookings of the dates after a date are those the day counts give them, so a page starts on
// the date it begins on, past that date's bookings before it. Nothing while the counts are not
// complete, or when the company has no dated bookings to pass.
Result<std::optional<PageStart>> start_by_days(storage::Pool& pool, std::string_view company_id, PrivacyFilter filter,
                                               std::int64_t offset) {
  if (!TRY(storage::first_pass_done(pool, "booking_day_counts_complete"))) return std::nullopt;
  const auto days = TRY(pool.fetch_all(day_counts_sql(filter), {company_id}));
  const auto start = storage::page_start_in_groups(TRY(storage::group_counts(days, "bookings")), offset);
  if (!start) return std::nullopt;
  return PageStart{TRY(days[start->group].text("date")), start->offset};
}

}  // namespace

Result<std::vector<PortalBooking>> list_bookings(storage::Pool& pool, std::string_view company_id, PrivacyFilter filter,
                                                 std::int64_t limit, std::int64_t offset) {
  std::optional<PageStart> start;
  if (offset > 0) start = TRY(start_by_days(pool, company_id, filter, offset));
  if (!start) {
    return bookings_of(
        pool,
        fmt::format("{}{} ORDER BY date DESC, id DESC LIMIT ?2 OFFSET ?3", kSelectBookings, filter_clause(filter)),
        {company_id, limit, offset});
  }
  return bookings_of(pool,
                     fmt::format("{}{} AND date <= ?4 ORDER BY date DESC, id DESC LIMIT ?2 OFFSET ?3", kSelectBookings,
                                 filter_clause(filter)),
                     {company_id, limit, start->offset, std::move(start->date)});
}

Result<std::vector<PortalBooking>> latest_bookings(storage::Pool& pool, std::string_view company_id) {
  return bookings_of(pool, fmt::format("{} ORDER BY date DESC, id DESC LIMIT 10", kSelectBookings), {company_id});
}

DashboardCounts dashboard_counts(storage::Pool& pool, std::string_view company_id) {
  return {
      .total_transactions = count_or_zero("bookings", storage::company_booking_count(pool, company_id)),
      .private_transactions =
          count_or_zero(pool, "private bookings",
                        "SELECT COUNT(*) FROM transactions WHERE company_id = ?1 AND is_private = 1", company_id),
      .pending_uploads = count_or_zero(pool, "pending uploads",
                                       "SELECT COUNT(*) FROM mailbox_messages WHERE company_id = ?1 "
                                       "AND status = 'pending' AND source = 'client_upload'",
                                       company_id),
      .processed_uploads = count_or_zero(pool, "processed uploads",
                                         "SELECT COUNT(*) FROM mailbox_messages WHERE company_id = ?1 "
                                         "AND status = 'processed' AND source = 'client_upload'",
                                         company_id),
  };
}

Result<std::optional<bool>> toggle_private(storage::Pool& pool, std::string_view company_id, std::int64_t id) {
  auto row = TRY(pool.fetch_optional(
      "UPDATE transactions SET is_private = 1 - is_private WHERE company_id = ?1 AND id = ?2 RETURNING is_private",
      {company_id, id}));
  if (!row) return std::optional<bool>();
  return std::optional<bool>(row->lenient_int64("is_private").value_or(0) != 0);
}

Result<BookingPage> booking_page(storage::Pool& pool, std::string_view company_id, PrivacyFilter filter,
                                 std::uint32_t page, std::uint32_t per_page) {
  const std::int64_t offset = (static_cast<std::int64_t>(page) - 1) * per_page;
  auto total = count_bookings(pool, company_id, filter);
  if (!total) log::at(log::Level::warn, kLogTarget, "client bookings: counting failed: {}", total.error().message());
  auto bookings = TRY(list_bookings(pool, company_id, filter, per_page, offset));
  std::vector<std::int64_t> ids;
  ids.reserve(bookings.size());
  for (const PortalBooking& booking : bookings) ids.push_back(booking.id);
  auto totals = ledger::debit_totals(pool, company_id, ids);
  if (!totals)
    log::at(log::Level::warn, kLogTarget, "client bookings: debit totals failed: {}", totals.error().message());

  BookingPage result{.items = {}, .total = total.value_or(0)};
  result.items.reserve(bookings.size());
  for (PortalBooking& booking : bookings) {
    Decimal debit;
    if (totals) {
      if (auto found = totals->find(booking.id); found != totals->end()) debit = found->second;
    }
    result.items.push_back({std::move(booking), debit});
  }
  return result;
}

}  // namespace mendavor::collaboration::client_portal
