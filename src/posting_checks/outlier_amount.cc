// outlier_amount: compares each line amount with the median of its account, relation and side.
#include "posting_checks/outlier_amount.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "posting_checks/history_window.h"
#include "storage/pool.h"

namespace mendavor::posting_checks {
namespace {

constexpr int kWindowDays = 365;
constexpr std::size_t kMinSamples = 5;

// The relation's lines of the account and side, of every date, from the index alone (named:
// without statistics the planner would rather read every line of the company through another
// covering index, or all lines of the account). Their bookings' dates are read once for all
// lines of the booking (kBookingsInWindowSql): lines of one booking often share a relation, and
// finding a date costs a search per history booking, which is most of this check's time. Amounts
// that are not stored as text (a blob) are no readable amounts.
constexpr std::string_view kLinesSql =
    "SELECT visit_rows(tl.transaction_id, iif(typeof(tl.amount) = 'text', tl.amount, NULL)) "
    "FROM transaction_lines tl INDEXED BY idx_tl_relation_history "
    "WHERE tl.company_id = ?1 AND tl.relation_id = ?2 AND tl.account_id = ?3 AND tl.debit_credit = ?4";

// Which of the bookings ?2 (a JSON array of their numbers, each once) are dated in the window:
// each found by its key, with its date beside it in the index. Walking the array (not `IN`) spares
// the temporary index SQLite would build of it.
constexpr std::string_view kBookingsInWindowSql =
    "SELECT visit_rows(t.id) FROM json_each(?2) j "
    "CROSS JOIN transactions t INDEXED BY idx_transactions_key_date ON t.company_id = ?1 AND t.id = j.value "
    "WHERE t.date BETWEEN ?3 AND ?4";

// A line of a relation's history: its booking and its amount (nothing when unreadable).
struct HistoryLine {
  std::int64_t booking = 0;
  std::optional<Decimal> amount;
};

// The lines an examined booking line is compared with, of every date; nothing when the read failed
// or the line is not examined (no relation, or a zero amount).
using LineHistory = std::optional<std::vector<HistoryLine>>;

LineHistory read_line_history(const CheckContext& context, const TransactionLine& line) {
  if (!line.relation_id || line.relation_id->empty() || line.amount.is_zero()) return std::nullopt;
  std::vector<HistoryLine> lines;
  auto read = context.pool.visit_rows(
      kLinesSql, {context.company_id, *line.relation_id, line.account_id, to_string(line.debit_credit)},
      [&](const storage::RowView& row) {
        HistoryLine entry{row.int64(0), std::nullopt};
        if (auto text = row.text(1)) {
          if (auto amount = Decimal::parse(*text)) entry.amount = *amount;
        }
        lines.push_back(entry);
        return true;
      });
  if (!read) return std::nullopt;  // a failing query counts as no history
  return lines;
}

// The bookings of the histories dated in [from, to], sorted; empty when no history can reach the
// minimum or the query failed.
std::vector<std::int64_t> bookings_in_window(const CheckContext& context, const std::vector<LineHistory>& histories,
                                             const std::string& from, const std::string& to) {
  std::vector<std::int64_t> bookings;
  for (const auto& history : histories) {
    if (!history || history->size() < kMinSamples) continue;
    for (const auto& line : *history) bookings.push_back(line.booking);
  }
  std::ranges::sort(bookings);
  bookings.erase(std::unique(bookings.begin(), bookings.end()), bookings.end());
  if (bookings.empty()) return bookings;

  std::vector<std::int64_t> dated;
  auto read = context.pool.visit_rows(kBookingsInWindowSql,
                                      {context.company_id, fmt::format("[{}]", fmt::join(bookings, ",")), from, to},
                                      [&](const storage::RowView& row) {
                                        dated.push_back(row.int64(0));
                                        return true;
                                      });
  if (!read) return {};
  std::ranges::sort(dated);
  return dated;
}

// The usable amounts of the history lines dated in the window (readable and not zero); nothing
// when fewer than the minimum lines are dated in it.
std::optional<std::vector<Decimal>> usable_amounts(const std::vector<HistoryLine>& history,
                                                   const std::vector<std::int64_t>& dated) {
  std::vector<Decimal> amounts;
  std::size_t in_window = 0;
  for (const auto& line : history) {
    if (!std::ranges::binary_search(dated, line.booking)) continue;
    ++in_window;
    if (line.amount && !line.amount->is_zero()) amounts.push_back(*line.amount);
  }
  if (in_window < kMinSamples) return std::nullopt;
  return amounts;
}

// The finding for a line amount against the median of its history, if it is ten times off.
std::optional<Warning> compare_with_median(const TransactionLine& line, const Decimal& median, std::size_t samples) {
  // Ten medians beyond the exact-decimal range lie beyond every amount that fits, on the side
  // of the median's sign. Ten amounts beyond it (a line amount near the range's end, which is
  // never negative on a valid booking) exceed every median, so that line is not too low.
  auto ten_medians = median.checked_mul(Decimal(10));
  auto ten_amounts = line.amount.checked_mul(Decimal(10));
  bool too_high = ten_medians ? line.amount >= *ten_medians : median.is_negative();
  std::string_view key;
  Decimal suggested;
  if (too_high) {
    key = "check.outlier_amount.too_high";
    suggested = *line.amount.checked_div(Decimal(10));
  } else if (ten_amounts && *ten_amounts <= median) {
    key = "check.outlier_amount.too_low";
    suggested = *ten_amounts;
  } else {
    return std::nullopt;
  }
  return Warning{"outlier_amount",
                 Severity::Warning,
                 std::string(key),
                 {{"account_id", line.account_id},
                  {"relation_id", *line.relation_id},
                  {"amount", line.amount.to_string()},
                  {"median", median.to_string()},
                  {"samples", static_cast<std::int64_t>(samples)},
                  {"suggested_amount", suggested.round_dp(2).to_string()}}};
}

}  // namespace

Decimal upper_median(std::span<Decimal> amounts) {
  auto middle = amounts.begin() + static_cast<std::ptrdiff_t>(amounts.size() / 2);
  std::nth_element(amounts.begin(), middle, amounts.end(),
                   [](const Decimal& a, const Decimal& b) { return a < b || (a == b && a.scale() < b.scale()); });
  return *middle;
}

std::vector<Warning> OutlierAmountCheck::run(const CheckContext& context) const {
  std::vector<Warning> warnings;
  const Transaction& booking = context.transaction;
  // One window for every line, from the booking date (not a line's effective date).
  auto from = shifted_day(booking.date, -kWindowDays);
  auto to = shifted_day(booking.date, -1);
  if (!from || !to) return warnings;

  std::vector<LineHistory> histories;
  histories.reserve(booking.lines.size());
  for (const auto& line : booking.lines) histories.push_back(read_line_history(context, line));
  const std::vector<std::int64_t> dated = bookings_in_window(context, histories, *from, *to);
  if (dated.empty()) return warnings;

  for (std::size_t i = 0; i < booking.lines.size(); ++i) {
    if (!histories[i]) continue;
    auto amounts = usable_amounts(*histories[i], dated);
    if (!amounts || amounts->size() < kMinSamples) continue;
    auto finding = compare_with_median(booking.lines[i], upper_median(*amounts), amounts->size());
    if (finding) warnings.push_back(std::move(*finding));
  }
  return warnings;
}

}  // namespace mendavor::posting_checks
