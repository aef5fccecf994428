// The fold of a year's posted lines into per-account totals.
#include "reports/year_totals.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "reports/report_store.h"

namespace mendavor::reports {
namespace {

DomainError out_of_range() {
  return DomainError::internal("a report total is out of the decimal range");
}

const AccountFigures kNoFigures{};

}  // namespace

Result<void> add_exactly(Decimal& total, const Decimal& amount) {
  auto sum = total.checked_add(amount);
  if (!sum) return fail(out_of_range());
  total = *sum;
  return {};
}

bool add_or_stop(Decimal& total, const Decimal& amount, std::optional<DomainError>& overflow) {
  if (auto added = add_exactly(total, amount); !added) {
    overflow = added.error();
    return false;
  }
  return true;
}

Result<Decimal> subtract_exactly(const Decimal& a, const Decimal& b) {
  auto difference = a.checked_sub(b);
  if (!difference) return fail(out_of_range());
  return *difference;
}

const AccountFigures& YearTotals::of(std::string_view account_id, std::size_t year) const {
  auto it = accounts_.find(account_id);
  if (it == accounts_.end()) return kNoFigures;
  return it->second[single_year_ ? 0 : year];
}

std::vector<std::string_view> YearTotals::account_ids() const {
  std::vector<std::string_view> ids;
  ids.reserve(accounts_.size());
  for (const auto& [id, figures] : accounts_) ids.emplace_back(id);
  return ids;
}

std::vector<TotalledAccount> totalled_accounts(std::span<const LedgerAccount> ledger, const YearTotals& totals) {
  std::unordered_set<std::string_view> listed;
  listed.reserve(ledger.size());
  for (const LedgerAccount& account : ledger) listed.insert(account.id);
  std::vector<std::string_view> unlisted;
  for (std::string_view id : totals.account_ids()) {
    if (!listed.contains(id)) unlisted.push_back(id);
  }
  std::sort(unlisted.begin(), unlisted.end());
  std::vector<TotalledAccount> accounts;
  accounts.reserve(ledger.size() + unlisted.size());
  auto next = unlisted.begin();
  for (const LedgerAccount& account : ledger) {
    for (; next != unlisted.end() && *next < account.id; ++next) accounts.push_back({*next, nullptr});
    accounts.push_back({account.id, &account});
  }
  for (; next != unlisted.end(); ++next) accounts.push_back({*next, nullptr});
  return accounts;
}

// Adds lines, or totals standing for them, into the figures of one or two years.
class YearTotalsFold {
 public:
  YearTotalsFold(std::int32_t year1, std::int32_t year2) : year1_(year1), year2_(year2) {
    totals_.single_year_ = year1 == year2;
  }

  // A line of a side other than "Debit" or "Credit", or whose amount does not parse, counts
  // nowhere. False (stop) once a sum has left the decimal range.
  bool add(const YearLine& line) {
    const bool debit = line.side == "Debit";
    if (!debit && line.side != "Credit") return true;
    auto amount = Decimal::parse(line.amount);
    if (!amount) return true;
    auto it = totals_.accounts_.find(line.account_id);
    if (it == totals_.accounts_.end())
      it = totals_.accounts_.emplace(std::string(line.account_id), YearTotals::Figures{}).first;
    for (std::size_t slot = 0; slot < 2; ++slot) {
      if (line.fiscal_year != (slot == 0 ? year1_ : year2_) || (slot == 1 && totals_.single_year_)) continue;
      AccountFigures& figures = it->second[slot];
      if (!add_or_stop(debit ? figures.debit : figures.credit, *amount, overflow_)) return false;
    }
    return true;
  }

  Result<YearTotals> finish() {
    if (overflow_) return fail(std::move(*overflow_));
    for (auto& [account, figures] : totals_.accounts_) {
      for (AccountFigures& f : figures) f.balance = TRY(subtract_exactly(f.debit, f.credit));
    }
    return std::move(totals_);
  }

 private:
  std::int32_t year1_;
  std::int32_t year2_;
  YearTotals totals_;
  std::optional<DomainError> overflow_;
};

namespace {

// How a period's posted bookings lie against asked days.
enum class PeriodLies : std::uint8_t { Within, Outside, Across };

// From the first and last date of its bookings, and a seek for one within the days where those
// two cannot tell (bookings on both sides of the days). Dates compare as the stored texts, as the
// lines' filter compares them.
Result<PeriodLies> period_lies(storage::Pool& pool, std::string_view company_id, std::int32_t year, std::int64_t period,
                               const DayWindow& days) {
  auto dates = TRY(period_booking_dates(pool, company_id, year, period));
  // A period with totals but no readable dates (not texts): its lines' own filter decides.
  if (!dates) return PeriodLies::Across;
  const std::string first = days.first ? format_date(*days.first) : std::string();
  const std::string last = days.last ? format_date(*days.last) : std::string();
  const bool starts_within = !days.first || dates->first >= first;
  const bool ends_within = !days.last || dates->last <= last;
  if (starts_within && ends_within) return PeriodLies::Within;
  if ((days.first && dates->last < first) || (days.last && dates->first > last)) return PeriodLies::Outside;
  if (!starts_within && !ends_within && !TRY(period_has_booking_within(pool, company_id, year, period, first, last))) {
    return PeriodLies::Outside;
  }
  return PeriodLies::Across;
}

// The periods whose totals cannot stand for their lines within `days`: by period, whether to
// leave it out (no booking within) or read its lines (bookings within and outside). Every
// period stands whole without days.
Result<std::map<std::int64_t, PeriodLies>> cut_periods(storage::Pool& pool, std::string_view company_id,
                                                       std::int32_t year, std::span<const PeriodTotalRow> totals,
                                                       const DayWindow& days) {
  std::map<std::int64_t, PeriodLies> cut;
  if (!days.first && !days.last) return cut;
  std::set<std::int64_t> periods;
  for (const PeriodTotalRow& total : totals) periods.insert(total.period_number);
  for (std::int64_t period : periods) {
    const PeriodLies lies = TRY(period_lies(pool, company_id, year, period, days));
    if (lies != PeriodLies::Within) cut.emplace(period, lies);
  }
  return cut;
}

// The figures from the totals and the lines of the cut periods, or nothing when the totals cannot
// stand for the lines. With `days`, one year only (year1 == year2).
Result<std::optional<YearTotals>> load_from_period_totals(storage::Pool& pool, std::string_view company_id,
                                                          std::int32_t year1, std::int32_t year2,
                                                          const DayWindow& days) {
  const std::int32_t years[] = {year1, year2};
  auto totals =
      TRY(read_period_totals(pool, company_id, std::span(years, year1 == year2 ? 1 : 2), CountedBookings::Posted));
  if (!totals) return std::nullopt;
  const std::map<std::int64_t, PeriodLies> cut = TRY(cut_periods(pool, company_id, year1, *totals, days));
  YearTotalsFold fold(year1, year2);
  bool going = true;
  for (const PeriodTotalRow& total : *totals) {
    if (cut.contains(total.period_number)) continue;
    going = fold.add(YearLine{total.fiscal_year, total.account_id, total.side, total.amount});
    if (!going) break;
  }
  for (auto it = cut.begin(); going && it != cut.end(); ++it) {
    if (it->second != PeriodLies::Across) continue;
    TRY(for_each_period_line(pool, company_id, year1, it->first, days,
                             [&](const YearLine& line) { return going = fold.add(line); }));
  }
  return TRY(fold.finish());
}

Result<YearTotals> load_totals(storage::Pool& pool, std::string_view company_id, std::int32_t year1, std::int32_t year2,
                               const DayWindow& days) {
  if (auto totals = TRY(load_from_period_totals(pool, company_id, year1, year2, days))) return std::move(*totals);
  return load_year_totals_from_lines(pool, company_id, year1, year2, days);
}

}  // namespace

Result<YearTotals> load_year_totals_from_lines(storage::Pool& pool, std::string_view company_id, std::int32_t year1,
                                               std::int32_t year2, const DayWindow& days) {
  YearTotalsFold fold(year1, year2);
  TRY(for_each_year_line(pool, company_id, year1, year2, days, [&](const YearLine& line) { return fold.add(line); }));
  return fold.finish();
}

Result<YearTotals> load_year_totals(storage::Pool& pool, std::string_view company_id, std::int32_t year1,
                                    std::int32_t year2) {
  return load_totals(pool, company_id, year1, year2, {});
}

Result<YearTotals> load_year_totals(storage::Pool& pool, std::string_view company_id, std::int32_t year,
                                    const DayWindow& days) {
  return load_totals(pool, company_id, year, year, days);
}

}  // namespace mendavor::reports
