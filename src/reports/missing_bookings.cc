// Missing bookings: the database counts the bookings per journal and period in one grouped query;
// the gaps are read off the counts.
#include "reports/missing_bookings.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "reports/trend_store.h"

namespace mendavor::reports {
namespace {

struct Tally {
  std::string type;
  std::string description;
  std::array<std::int64_t, 12> bookings{};
};

std::unordered_map<std::string, Tally> tally_journals(const std::vector<JournalPeriodCount>& counts) {
  std::unordered_map<std::string, Tally> tallies;
  for (const JournalPeriodCount& count : counts) {
    Tally& tally = tallies[count.journal_id];
    tally.type = count.journal_type;
    tally.description = count.description;
    if (count.period_number && *count.period_number >= 1 && *count.period_number <= 12) {
      tally.bookings[static_cast<std::size_t>(*count.period_number - 1)] = count.bookings;
    }
  }
  return tallies;
}

}  // namespace

int last_period_in_scope(const std::array<PeriodDays, 12>& periods, const Date& today) {
  int last = 0;
  for (int p = 1; p <= 12; ++p) {
    if (periods[static_cast<std::size_t>(p - 1)].last_day < today) last = p;
  }
  return last;
}

Result<MissingBookings> missing_bookings_report(storage::Pool& pool, std::string_view company_id,
                                                std::int32_t fiscal_year, const Date& today) {
  MissingBookings report{fiscal_year, 0, {}};
  const int last_period = last_period_in_scope(TRY(period_days(pool, company_id, fiscal_year)), today);
  if (last_period == 0) return report;

  for (const auto& [id, tally] : tally_journals(TRY(count_journal_bookings(pool, company_id, fiscal_year)))) {
    const bool dormant = std::ranges::all_of(tally.bookings, [](std::int64_t n) { return n == 0; });
    if (dormant) {
      report.items.push_back({"dormant_journal", id, tally.description, tally.type, std::nullopt, fiscal_year});
      continue;
    }
    for (int period = 1; period <= last_period; ++period) {
      if (tally.bookings[static_cast<std::size_t>(period - 1)] != 0) continue;
      report.items.push_back({"empty_month", id, tally.description, tally.type, period, fiscal_year});
    }
  }
  std::ranges::stable_sort(report.items, [](const MissingBookingRow& a, const MissingBookingRow& b) {
    const std::int32_t pa = a.period_number.value_or(0);
    const std::int32_t pb = b.period_number.value_or(0);
    if (pa != pb) return pa > pb;
    return a.journal_type < b.journal_type;
  });
  report.count = static_cast<std::int64_t>(report.items.size());
  return report;
}

}  // namespace mendavor::reports
