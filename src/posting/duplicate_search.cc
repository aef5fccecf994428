// The near-duplicate search of the posting road.
#include "posting/duplicate_search.h"

#include "core/dates.h"
#include "ledger/booking_check.h"
#include "posting_checks/history_window.h"
#include "storage/pool.h"

namespace mendavor::posting {
namespace {

constexpr int kWindowDays = 3;

// Ten rows leave room for bookings that share the anchor line but not the total. The lines of
// the anchor's account and amount lead (idx_tl_account_amount: a handful, however many bookings
// the account or the week holds) and each reaches its booking by the booking key. The index is
// named: without statistics the planner takes company_id for a key and would rather read every
// line of the company through a covering index.
constexpr std::string_view kAnchorSql =
    "SELECT DISTINCT t.id, t.date, t.description, t.journal_id FROM transaction_lines l "
    "INDEXED BY idx_tl_account_amount CROSS JOIN transactions t ON t.company_id = l.company_id AND t.id = "
    "l.transaction_id "
    "WHERE l.company_id = ?1 AND t.date BETWEEN ?2 AND ?3 AND l.account_id = ?4 AND l.amount = ?5 "
    "AND l.debit_credit = 'Debit' AND t.id <> ?6 ORDER BY t.date DESC, t.id DESC LIMIT 10";

constexpr std::string_view kDebitAmountsSql =
    "SELECT amount FROM transaction_lines WHERE company_id = ?1 AND transaction_id = ?2 AND debit_credit = 'Debit'";

// The debit total and the anchor line; nothing when there is nothing to search for (no debit
// line, a zero total, or a total beyond the decimal range, which validation refuses anyway).
struct Anchor {
  Decimal debit_total;
  const TransactionLine* line = nullptr;
};

std::optional<Anchor> find_anchor(const Transaction& booking) {
  Anchor anchor;
  for (const auto& line : booking.lines) {
    if (line.debit_credit != DebitCredit::Debit) continue;
    auto sum = anchor.debit_total.checked_add(line.amount);
    if (!sum) return std::nullopt;
    anchor.debit_total = *sum;
    if (anchor.line == nullptr || line.amount >= anchor.line->amount) anchor.line = &line;
  }
  if (anchor.line == nullptr || anchor.debit_total.is_zero()) return std::nullopt;
  return anchor;
}

template <class Db>
Result<std::vector<DuplicateCandidate>> search_candidates(Db& db, const Transaction& booking, std::int64_t left_out) {
  std::vector<DuplicateCandidate> candidates;
  auto anchor = find_anchor(booking);
  if (!anchor) return candidates;
  auto from = posting_checks::shifted_day(booking.date, -kWindowDays);
  auto to = posting_checks::shifted_day(booking.date, kWindowDays);
  if (!from || !to) return candidates;

  auto rows = TRY(db.fetch_all(kAnchorSql, {booking.company_id, *from, *to, anchor->line->account_id,
                                            anchor->line->amount.to_string(), left_out}));
  for (const auto& row : rows) {
    std::int64_t id = TRY(row.int64("id"));
    auto debit_rows = TRY(db.fetch_all(kDebitAmountsSql, {booking.company_id, id}));
    auto total = sum_line_amounts(debit_rows);
    if (!total || *total != anchor->debit_total) continue;
    candidates.push_back(
        {id, TRY(row.text("date")), TRY(row.text("description")), TRY(row.text("journal_id")), anchor->debit_total});
    if (candidates.size() == kMaxDuplicateCandidates) break;
  }
  return candidates;
}

}  // namespace

Result<std::optional<std::int64_t>> find_repeated_booking(storage::Pool& pool, const Transaction& booking) {
  const std::string date = format_date(booking.date);
  for (const DuplicateCandidate& candidate : TRY(find_duplicate_candidates(pool, booking))) {
    if (candidate.date == date && candidate.journal_id == booking.journal_id &&
        candidate.description == booking.description) {
      return candidate.id;
    }
  }
  return std::optional<std::int64_t>{};
}

Result<std::vector<DuplicateCandidate>> find_duplicate_candidates(storage::Pool& pool, const Transaction& booking,
                                                                  std::int64_t left_out) {
  return search_candidates(pool, booking, left_out);
}

Result<std::vector<DuplicateCandidate>> find_duplicate_candidates(storage::DbTransaction& db,
                                                                  const Transaction& booking, std::int64_t left_out) {
  return search_candidates(db, booking, left_out);
}

std::optional<Decimal> sum_line_amounts(const std::vector<storage::Row>& rows) {
  Decimal sum;
  for (const auto& row : rows) {
    auto amount = Decimal::parse(row.lenient_text("amount").value_or(""));
    if (!amount) continue;
    auto next = sum.checked_add(*amount);
    if (!next) return std::nullopt;
    sum = *next;
  }
  return sum;
}

Result<void> refuse_repeated_entries(storage::Pool& pool, std::span<const Transaction> bookings,
                                     std::span<const std::size_t> entries) {
  std::vector<ledger::RepeatedEntry> repeated;
  for (std::size_t i = 0; i < bookings.size(); ++i) {
    if (auto id = TRY(find_repeated_booking(pool, bookings[i]))) repeated.push_back({entries[i], *id});
  }
  if (!repeated.empty()) return fail(ledger::already_booked(repeated));
  return {};
}

}  // namespace mendavor::posting
