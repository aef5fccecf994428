// The import's checks of a file's bookings and master data.
#include "xaf/import_checks.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "core/dates.h"
#include "core/log.h"
#include "core/validation.h"
#include "ledger/books.h"
#include "ledger/period_guard.h"
#include "relations/relation_store.h"
#include "storage/settings.h"

namespace mendavor::xaf {
namespace {

// Ids of a file are short; a long one is cut (at a character's start) so that the error stays
// readable.
constexpr std::size_t kShownIdBytes = 64;

std::string shown(std::string_view id) {
  if (id.size() <= kShownIdBytes) return std::string(id);
  std::size_t cut = kShownIdBytes;
  while (cut > 0 && (static_cast<unsigned char>(id[cut]) & 0xC0) == 0x80) --cut;
  return std::string(id.substr(0, cut)) + "...";
}

DomainError refused(std::string_view place, std::string_view what) {
  return DomainError::import_error(fmt::format("{}: {}", place, what));
}

// The first line whose number an earlier line of the booking has, or none.
const ParsedTransactionLine* repeated_line_number(const ParsedTransaction& booking,
                                                  std::vector<std::int64_t>& numbers) {
  numbers.clear();
  for (const ParsedTransactionLine& line : booking.lines) numbers.push_back(line.line_nr);
  std::sort(numbers.begin(), numbers.end());
  if (std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end()) return nullptr;
  // Rare: find it in file order.
  std::unordered_set<std::int64_t> seen;
  for (const ParsedTransactionLine& line : booking.lines) {
    if (!seen.insert(line.line_nr).second) return &line;
  }
  return nullptr;
}

}  // namespace

std::string booking_place(const ParsedTransaction& booking) {
  return fmt::format("Journal '{}', transaction {}", shown(booking.journal_id), shown(fmt::format("{}", booking.nr)));
}

std::string line_place(const ParsedTransaction& booking, const ParsedTransactionLine& line) {
  return fmt::format("{}, line {}", booking_place(booking), line.line_nr);
}

std::string record_place(std::string_view kind, std::string_view id) {
  return fmt::format("{} '{}'", kind, shown(id));
}

std::optional<std::string_view> booking_currency(const ParsedTransaction& booking, std::string_view base) {
  if (booking.lines.empty() || !booking.lines.front().currency) return std::nullopt;
  const std::string& currency = *booking.lines.front().currency;
  if (currency.empty() || currency == base) return std::nullopt;
  for (const ParsedTransactionLine& line : booking.lines) {
    if (line.currency != currency || !line.currency_amount) return std::nullopt;
    const Decimal& own = *line.currency_amount;
    if ((own.is_negative() && line.amount.is_positive()) || (own.is_positive() && line.amount.is_negative())) {
      return std::nullopt;
    }
  }
  return std::string_view(currency);
}

Result<void> check_relation(const ParsedRelation& relation) {
  std::unordered_set<std::string_view> seen;
  for (const BankAccount& account : relation.bank_accounts) {
    if (seen.insert(account.account_nr).second) continue;
    return fail(DomainError::import_error(fmt::format("Relation '{}': bank account '{}' is listed twice",
                                                      shown(relation.id), shown(account.account_nr))));
  }
  return {};
}

DomainError as_file_fault(DomainError error, std::string_view place) {
  // A key, reference or CHECK the value breaks comes already in the system's words.
  if (error.is(DomainError::Kind::Conflict) || error.is(DomainError::Kind::Validation)) {
    return refused(place, fmt::format("cannot be stored: {}", error.text()));
  }
  if (!storage::is_refused_value(error)) return error;
  log::info("audit-file import: {}: {}", place, error.text());
  return refused(place, "cannot be stored: the database refuses one of its values");
}

Result<ImportChecks> ImportChecks::open(storage::DbTransaction& db, std::string company, std::int32_t fiscal_year) {
  bool closed = TRY(db.fetch_int("SELECT EXISTS (SELECT 1 FROM fiscal_periods WHERE company_id = ?1 "
                                 "AND status = 'Closed')",
                                 {company})) != 0;
  std::string base = storage::get_setting(db, company, "base_currency", kBaseCurrency);
  return ImportChecks(db, std::move(company), fiscal_year, closed, std::move(base));
}

Result<void> ImportChecks::check_booking(const ParsedTransaction& booking) {
  if (booking.lines.size() < 2) {
    return fail(refused(booking_place(booking),
                        fmt::format("a booking needs at least two lines, it has {}", booking.lines.size())));
  }
  if (const auto* line = repeated_line_number(booking, line_numbers_)) {
    return fail(refused(line_place(booking, *line), "the line number repeats within the transaction"));
  }
  BookingLineTotals totals;
  for (const ParsedTransactionLine& line : booking.lines) {
    auto added = totals.add(line.line_nr, line.account_id, line.amount, line.debit_credit);
    if (!added) return fail(refused(booking_place(booking), added.error().text()));
    Decimal& file_total = line.debit_credit == DebitCredit::Credit ? credit_ : debit_;
    auto sum = file_total.checked_add(line.amount);
    if (!sum) return fail(refused(line_place(booking, line), "the file's total overflows"));
    file_total = *sum;
  }
  if (auto balanced = totals.require_balanced(); !balanced) {
    const auto& sums = std::get<DomainError::Totals>(balanced.error().value());
    return fail(refused(booking_place(booking), fmt::format("debit {} does not equal credit {}", sums.debit.to_string(),
                                                            sums.credit.to_string())));
  }
  return {};
}

Result<ImportChecks::StoredPeriod> ImportChecks::stored_period(const ParsedTransaction& booking) {
  const std::int64_t day = to_epoch_days(booking.date);
  auto known = date_periods_.find(day);
  if (known == date_periods_.end()) {
    known = date_periods_.emplace(day, TRY(ledger::booking_period_of(*db_, company_, booking.date))).first;
  }
  const ledger::BookingPeriod& of_date = known->second;
  StoredPeriod stored{booking.period_number, std::nullopt};
  if (booking.period_from_date && of_date.fiscal_year == year_) stored.period_number = of_date.period_number;
  if (!TRY(ledger::label_fits_date(*db_, company_, year_, stored.period_number, booking.date, of_date))) {
    stored.date_period = of_date;
  }
  return stored;
}

Result<void> ImportChecks::check_stored(const ParsedTransaction& booking, std::uint8_t period_number) {
  for (const ParsedTransactionLine& line : booking.lines) {
    if (accounts_.contains(line.account_id)) continue;
    if (!TRY(ledger::ledger_account_exists(*db_, company_, line.account_id))) {
      return fail(refused(
          line_place(booking, line),
          fmt::format("account '{}' is neither in the file nor in the company's ledger", shown(line.account_id))));
    }
    accounts_.emplace(line.account_id);
  }
  for (const ParsedTransactionLine& line : booking.lines) {
    if (!line.relation_id || relations_.contains(*line.relation_id)) continue;
    if (!TRY(relations::relation_exists(*db_, company_, *line.relation_id))) {
      return fail(refused(
          line_place(booking, line),
          fmt::format("relation '{}' is neither in the file nor among the company's", shown(*line.relation_id))));
    }
    relations_.emplace(*line.relation_id);
  }
  if (auto currency = booking_currency(booking, base_currency_); currency && !currencies_.contains(*currency)) {
    if (!TRY(db_->fetch_optional("SELECT 1 FROM currencies WHERE code = ?1", {*currency}))) {
      return fail(refused(booking_place(booking),
                          fmt::format("currency '{}' is not one of the system's currencies", shown(*currency))));
    }
    currencies_.emplace(*currency);
  }
  return require_open_period(booking_place(booking), period_number, booking.date);
}

Result<void> ImportChecks::check_removed(std::int64_t id, std::uint8_t period_number, const Date& date) {
  return require_open_period(fmt::format("The company's opening booking {} cannot be overwritten", id), period_number,
                             date);
}

Result<void> ImportChecks::require_open_period(std::string_view place, std::uint8_t period_number, const Date& date) {
  if (!closed_periods_) return {};
  auto open = ledger::require_open_period(*db_, company_, year_, period_number, date);
  if (!open && open.error().is(DomainError::Kind::PeriodClosed)) return fail(refused(place, open.error().message()));
  return open;
}

Result<void> ImportChecks::check_totals(const Decimal& total_debit, const Decimal& total_credit) const {
  if (total_debit != debit_) {
    return fail(
        DomainError::import_error(fmt::format("The file's totalDebit {} does not equal its lines' debit total {}",
                                              total_debit.to_string(), debit_.to_string())));
  }
  if (total_credit != credit_) {
    return fail(
        DomainError::import_error(fmt::format("The file's totalCredit {} does not equal its lines' credit total {}",
                                              total_credit.to_string(), credit_.to_string())));
  }
  return {};
}

}  // namespace mendavor::xaf
