// Books: the books of every company. It holds one shared handle to the connection pool, and the
// stores of VAT codes, ledger accounts, journals and bookings and fiscal periods are its
// operations (the relations' rows are relations/relation_store.h).
//
// Conventions of every store operation: the company id is part of every key; a missing row is an
// empty optional, never NotFound; updates and deletes do not check how many rows they changed
// (closing a fiscal period reports whether the period exists);
// every database failure is Storage with the database's text; a row that does not decode fails the
// whole call. Thread-safe: copies share the same pool.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
class DbTransaction;
}  // namespace mendavor::storage

namespace mendavor::ledger {

struct LedgerAccountFilter {
  std::optional<std::string> search;  // LIKE on id and description; % and _ act as wildcards
  std::optional<AccountType> account_type;
  std::optional<std::string> category;
};

// Debit and credit totals of one account's posted lines; balance = debit - credit.
struct AccountBalance {
  std::string account_id;
  std::string description;
  AccountType account_type = AccountType::Balance;
  Decimal debit;
  Decimal credit;
  Decimal balance;
};

struct TransactionFilter {
  std::optional<std::string> journal_id;
  std::optional<std::int32_t> fiscal_year;
  std::optional<std::uint8_t> period_number;
  std::optional<std::string> search;  // LIKE on the description
  std::optional<Date> date_from;      // inclusive
  std::optional<Date> date_to;        // inclusive
  bool posted_only = false;
};

class Books {
 public:
  explicit Books(std::shared_ptr<storage::Pool> pool) : pool_(std::move(pool)) {}
  storage::Pool& pool() const { return *pool_; }
  const std::shared_ptr<storage::Pool>& pool_handle() const { return pool_; }

  // --- VAT codes ---------------------------------------------------------------------------
  Result<std::optional<VatCode>> get_vat_code(std::string_view company_id, std::string_view id) const;
  Result<std::vector<VatCode>> list_vat_codes(std::string_view company_id) const;  // by id
  Result<void> insert_vat_code(const VatCode& code) const;
  // True when the company has the code (a row was changed).
  Result<bool> update_vat_code(const VatCode& code) const;
  Result<void> delete_vat_code(std::string_view company_id, std::string_view id) const;

  // --- Ledger accounts ---------------------------------------------------------------------
  // Totals of the account's lines in posted bookings of the year (up to `last_period` when
  // given), each line counting its base amount when it has one. NotFound("LedgerAccount", id)
  // for an unknown account.
  Result<AccountBalance> get_balance(std::string_view company_id, std::string_view account_id, std::int32_t fiscal_year,
                                     std::optional<std::uint8_t> last_period) const;
  Result<std::optional<LedgerAccount>> get_ledger_account(std::string_view company_id, std::string_view id) const;
  // Sorts: "account_type", "description", else id; "desc" descends, anything else ascends.
  Result<PaginatedResult<LedgerAccount>> search_ledger_accounts(std::string_view company_id, const PageRequest& page,
                                                                const LedgerAccountFilter& filter) const;
  Result<void> insert_ledger_account(const LedgerAccount& account) const;
  // Conflict "error.account.type_in_closed_period" for a type change while a closed period holds
  // lines on the account (type_change_guard.h); nothing changes then.
  Result<void> update_ledger_account(const LedgerAccount& account) const;
  // Validation "Cannot delete account '{id}': {n} transaction lines reference it" while used.
  Result<void> delete_ledger_account(std::string_view company_id, std::string_view id) const;
  // Validation "Cannot delete account ..." while a booking line of the company uses the account,
  // posted or not; the check the delete makes under its write lock, for a caller that must refuse
  // before it asks anything else.
  Result<void> check_ledger_account_unused(std::string_view company_id, std::string_view id) const;
  Result<bool> ledger_account_exists(std::string_view company_id, std::string_view id) const;

  // --- Journals ----------------------------------------------------------------------------
  Result<std::optional<Journal>> get_journal(std::string_view company_id, std::string_view id) const;
  Result<std::vector<Journal>> list_journals(std::string_view company_id) const;  // by id
  Result<void> insert_journal(const Journal& journal) const;
  // Conflict "error.journal.type_in_closed_period" for a type change while a closed period holds
  // bookings of the journal (type_change_guard.h).
  Result<void> update_journal(const Journal& journal) const;
  // Validation "Cannot delete journal '{id}': {n} transactions exist" while bookings use it.
  Result<void> delete_journal(std::string_view company_id, std::string_view id) const;

  // --- Bookings ----------------------------------------------------------------------------
  // The booking with its lines in line order.
  Result<std::optional<Transaction>> get_transaction(std::string_view company_id, std::int64_t id) const;
  // Sorts: "date", "description", "journal_id", else id; only "asc" ascends (default newest first).
  Result<PaginatedResult<Transaction>> search_transactions(std::string_view company_id, const TransactionFilter& filter,
                                                           const PageRequest& page) const;
  // Stores the booking and all its lines in one database transaction together with the company's
  // next number (the record's own id is ignored); the number. No validation here. NotFound
  // ("Company") for a company that does not exist; rows refused after the number was drawn leave
  // the number spent (see write_new_booking).
  Result<std::int64_t> insert_transaction(const Transaction& booking) const;
  // Draws the company's next booking number (atomic, committed at once; numbers may have gaps).
  Result<std::int64_t> next_transaction_id(std::string_view company_id) const;

  // --- Fiscal periods ----------------------------------------------------------------------
  // Sets the period Closed; true when the company has that period (closed already or not), false
  // when it has none (nothing changes then).
  Result<bool> close_fiscal_period(std::string_view company_id, std::int32_t fiscal_year,
                                   std::uint8_t period_number) const;
  Result<std::vector<FiscalPeriod>> list_fiscal_periods(std::string_view company_id, std::int32_t fiscal_year) const;

 private:
  std::shared_ptr<storage::Pool> pool_;
};

// Creates the twelve periods of `fiscal_year` where missing ("Periode {n}", status Open), the
// first starting in the company's `fiscal_year_start_month` (1..12, clamped; 1 when unusable).
// Existing periods are left as they are, and all twelve are one commit: a failing insert leaves
// none. Validation "Fiscal year {year} is out of range" outside -32000..32000; Storage.
Result<void> ensure_fiscal_periods(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year);
// The same inside a write transaction the caller holds (the setting is read on its connection
// too); the first failing insert ends the call, and the caller abandons its transaction.
Result<void> ensure_fiscal_periods(storage::DbTransaction& db, std::string_view company_id, std::int32_t fiscal_year);

// The first and last day of a company's fiscal year: the twelve months from the month
// `fiscal_year_start_month` names, widened to its stored periods of that year where they reach
// further. REQUIRES: `fiscal_year` within
// the calendar's range (1900..9999 is). Storage.
struct FiscalYearSpan {
  Date first_day;
  Date last_day;
};
Result<FiscalYearSpan> fiscal_year_span(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year);
Result<FiscalYearSpan> fiscal_year_span(storage::DbTransaction& db, std::string_view company_id,
                                        std::int32_t fiscal_year);

// The master-data writes of the audit-file import, inside the write transaction it holds for the
// whole file: the same rows as the Books operations of the same names, and whether a row with the
// key exists. Failure: Storage.
Result<bool> ledger_account_exists(storage::DbTransaction& db, std::string_view company_id, std::string_view id);
Result<void> insert_ledger_account(storage::DbTransaction& db, const LedgerAccount& account);
// The ledger-account update and delete of the Books operations of the same names, inside a
// write transaction the caller holds (carrying out an approved held change).
Result<void> update_ledger_account(storage::DbTransaction& db, const LedgerAccount& account);
Result<void> delete_ledger_account(storage::DbTransaction& db, std::string_view company_id, std::string_view id);
// The line check of check_ledger_account_unused inside the caller's transaction, so that a delete
// made after it and other checks sees the same books.
Result<void> check_ledger_account_unused(storage::DbTransaction& db, std::string_view company_id, std::string_view id);
// The balance of Books::get_balance inside a transaction the caller holds, so that a write
// made on the strength of it sees the same books.
Result<AccountBalance> get_balance(storage::DbTransaction& db, std::string_view company_id, std::string_view account_id,
                                   std::int32_t fiscal_year, std::optional<std::uint8_t> last_period);
// The journal update and guarded delete of the Books operations of the same names, inside a write
// transaction the caller holds.
Result<void> update_journal(storage::DbTransaction& db, const Journal& journal);
Result<void> delete_journal(storage::DbTransaction& db, std::string_view company_id, std::string_view id);
// Validation "Cannot delete journal '{id}': {n} transactions exist" while bookings of the company
// use the journal, posted or not: the check delete_journal makes first.
Result<void> check_journal_unused(storage::DbTransaction& db, std::string_view company_id, std::string_view id);
Result<bool> vat_code_exists(storage::DbTransaction& db, std::string_view company_id, std::string_view id);
// The code and, by their cascading reference, its dated rates; no such code is no error.
Result<void> delete_vat_code(storage::DbTransaction& db, std::string_view company_id, std::string_view id);
Result<void> insert_vat_code(storage::DbTransaction& db, const VatCode& code);
// Books::update_vat_code inside a write transaction the caller holds: true when the company
// has the code.
Result<bool> update_vat_code(storage::DbTransaction& db, const VatCode& code);
Result<bool> journal_exists(storage::DbTransaction& db, std::string_view company_id, std::string_view id);
Result<void> insert_journal(storage::DbTransaction& db, const Journal& journal);

// Opens the pool for a database URL: "sqlite:PATH", "sqlite://PATH" or a bare PATH, percent-
// decoded, relative to the working directory; ":memory:" for a private in-memory database; an
// optional "?mode=ro|rw|rwc|memory". An unknown parameter or value fails before any file is touched.
// The file is created when missing, its folder is not.
Result<Books> open_books(std::string_view url);

}  // namespace mendavor::ledger
