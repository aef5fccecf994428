// The refusal of a type change that would move a closed period's figures.
#include "ledger/type_change_guard.h"

#include <fmt/format.h>

#include "storage/period_totals.h"

namespace mendavor::ledger {
namespace {

// The earliest closed period that holds a line on the account (?2) or a booking of the journal
// (?2). The period totals answer it with one key search per closed period, whatever the size of
// the books; until the first start's pass has added them up, the bookings of each closed period
// are read instead.
constexpr std::string_view kClosedPeriods =
    "SELECT p.fiscal_year, p.period_number FROM fiscal_periods p WHERE p.company_id = ?1 AND p.status = 'Closed' "
    "AND EXISTS ({}) ORDER BY p.fiscal_year, p.period_number LIMIT 1";
constexpr std::string_view kAccountTotal =
    "SELECT 1 FROM period_account_totals s WHERE s.company_id = p.company_id AND s.fiscal_year = p.fiscal_year "
    "AND s.period_number = p.period_number AND s.account_id = ?2";
// CROSS JOIN keeps the period's bookings first: by the lines' own indexes the planner would read
// every line of the company.
constexpr std::string_view kAccountLine =
    "SELECT 1 FROM transactions t CROSS JOIN transaction_lines l ON l.company_id = t.company_id "
    "AND l.transaction_id = t.id "
    "WHERE t.company_id = p.company_id AND t.fiscal_year = p.fiscal_year AND t.period_number = p.period_number "
    "AND l.account_id = ?2";
constexpr std::string_view kJournalTotal =
    "SELECT 1 FROM period_account_totals s WHERE s.company_id = p.company_id AND s.fiscal_year = p.fiscal_year "
    "AND s.period_number = p.period_number AND s.journal_id = ?2";
constexpr std::string_view kJournalBooking =
    "SELECT 1 FROM transactions t WHERE t.company_id = p.company_id AND t.journal_id = ?2 "
    "AND t.fiscal_year = p.fiscal_year AND t.period_number = p.period_number";

// What the check needs to know of one kind of row: its stored type, how it is named, and the two
// ways to find its bookings in a closed period.
struct TypedRow {
  std::string_view stored_type_sql;  // ?1 company, ?2 id; the type as column "type"
  std::string_view name;             // "Account", "Journal"
  std::string_view error_key;
  std::string_view by_totals;
  std::string_view by_books;
};

constexpr TypedRow kAccountTypeRow{"SELECT account_type AS type FROM ledger_accounts WHERE company_id = ?1 AND id = ?2",
                                   "Account", "error.account.type_in_closed_period", kAccountTotal, kAccountLine};
constexpr TypedRow kJournalTypeRow{"SELECT journal_type AS type FROM journals WHERE company_id = ?1 AND id = ?2",
                                   "Journal", "error.journal.type_in_closed_period", kJournalTotal, kJournalBooking};

// Refuses when the row's type changes and a closed period holds what the row books.
Result<void> require_type_kept(storage::DbTransaction& db, const TypedRow& kind, std::string_view company_id,
                               std::string_view id, std::string_view new_type) {
  auto stored = TRY(db.fetch_optional(kind.stored_type_sql, {company_id, id}));
  if (!stored || stored->lenient_text("type") == new_type) return {};
  const bool totals = TRY(storage::totals_complete(db));
  auto closed =
      TRY(db.fetch_optional(fmt::format(kClosedPeriods, totals ? kind.by_totals : kind.by_books), {company_id, id}));
  if (!closed) return {};
  const std::int64_t year = TRY(closed->int64("fiscal_year"));
  const std::int64_t period = TRY(closed->int64("period_number"));
  return fail(
      DomainError::conflict(fmt::format("{}|id={}&year={}&period={}", kind.error_key, id, year, period),
                            fmt::format("{} '{}' has bookings in closed period {} of {}: its type cannot change",
                                        kind.name, id, period, year)));
}

}  // namespace

Result<void> require_account_type_unchanged_in_closed_periods(storage::DbTransaction& db,
                                                              const LedgerAccount& changed) {
  return require_type_kept(db, kAccountTypeRow, changed.company_id, changed.id, to_string(changed.account_type));
}

Result<void> require_journal_type_unchanged_in_closed_periods(storage::DbTransaction& db, const Journal& changed) {
  return require_type_kept(db, kJournalTypeRow, changed.company_id, changed.id, to_string(changed.journal_type));
}

}  // namespace mendavor::ledger
