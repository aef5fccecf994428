// What an import checks of a file before it writes it, so that no file leaves the books unsound:
// the rules the booking API applies to one booking (lines that balance, accounts that exist, an
// open period), line numbers and bank account numbers that the tables' keys would refuse, and the
// file's stated totals against its lines. Every refusal is an Import error whose text names the
// journal, transaction and line (or the relation) at fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/decimal.h"
#include "core/result.h"
#include "ledger/fiscal_calendar.h"
#include "storage/pool.h"
#include "xaf/parsed_audit_file.h"

namespace mendavor::xaf {

// "Journal 'J', transaction N" (", line L" with a line), the ids cut to a readable length.
std::string booking_place(const ParsedTransaction& booking);
std::string line_place(const ParsedTransaction& booking, const ParsedTransactionLine& line);
// "{kind} 'id'", as "Relation 'R'".
std::string record_place(std::string_view kind, std::string_view id);

// The currency a booking of the file was made in, when that is not the books' base currency
// `base`: every line names it (XAF 3.2's `currency`), with an amount in it whose sign is that of
// the line's amount in the file's currency. A booking whose lines name no currency, or not all the
// same one, is a booking in the base currency as the file's amounts give it.
std::optional<std::string_view> booking_currency(const ParsedTransaction& booking, std::string_view base);

// Relation: no bank account number twice (the key of a relation's bank accounts).
// Failure: Import "Relation 'R': bank account 'A' is listed twice".
Result<void> check_relation(const ParsedRelation& relation);

// A database refusal of a value the file brought as the file's fault: Import "{place}: cannot be
// stored: {text}", the text of a broken key, reference or CHECK as the storage layer words it, or
// "the database refuses one of its values" for any other refusal (storage::is_refused_value; the
// database's own text goes to the log). Any other error unchanged.
DomainError as_file_fault(DomainError error, std::string_view place);

// The checks of one import, inside its write transaction (which holds the write lock, so that
// neither periods nor accounts change under them). Made after the file's master data is written.
class ImportChecks {
 public:
  // Failure: Storage.
  static Result<ImportChecks> open(storage::DbTransaction& db, std::string company, std::int32_t fiscal_year);

  // The file's own rules, for every booking it holds, stored or skipped: at least two lines, no
  // line number twice, debit equals credit (by value, a negative amount counting on its own side);
  // its lines go into the file's totals.
  Result<void> check_booking(const ParsedTransaction& booking);
  // The company's rules, for a booking about to be stored: every account is a ledger account of
  // the company and every relation one of its relations (the file's are written by then), its
  // currency (booking_currency) one the system keeps, and its period (`period_number`, the one it
  // is stored in), by label or by date, is open.
  Result<void> check_stored(const ParsedTransaction& booking, std::uint8_t period_number);
  // The period a booking is stored in, and the company's period of its date when the two
  // disagree (ledger::label_fits_date): the file's period, for the file is the source; for a
  // booking whose file names none (period_from_date), the company's period of its date where that
  // lies in the import's year. Each date is looked up once. Failure: Storage.
  struct StoredPeriod {
    std::uint8_t period_number = 0;
    std::optional<ledger::BookingPeriod> date_period;  // set when it is not the stored one's
  };
  Result<StoredPeriod> stored_period(const ParsedTransaction& booking);
  // The company's base currency ("base_currency", else EUR).
  const std::string& base_currency() const { return base_currency_; }
  // A booking of the company that the overwrite of opening bookings removes: its period is open.
  Result<void> check_removed(std::int64_t id, std::uint8_t period_number, const Date& date);
  // After the last booking: the file's stated totals equal its lines' totals.
  Result<void> check_totals(const Decimal& total_debit, const Decimal& total_credit) const;

 private:
  ImportChecks(storage::DbTransaction& db, std::string company, std::int32_t year, bool closed_periods,
               std::string base_currency)
      : db_(&db),
        company_(std::move(company)),
        year_(year),
        closed_periods_(closed_periods),
        base_currency_(std::move(base_currency)) {}

  // The period by label or by date is open; a closed one is refused as the fault of `place`.
  Result<void> require_open_period(std::string_view place, std::uint8_t period_number, const Date& date);

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  storage::DbTransaction* db_;
  std::string company_;
  std::int32_t year_;
  // Without any closed period in the company, no booking can land in one: no query per booking.
  bool closed_periods_;
  std::string base_currency_;
  // Accounts, relations and currencies found, so that each is asked for once.
  std::unordered_set<std::string, Hash, std::equal_to<>> accounts_;
  std::unordered_set<std::string, Hash, std::equal_to<>> relations_;
  std::unordered_set<std::string, Hash, std::equal_to<>> currencies_;
  std::vector<std::int64_t> line_numbers_;                                // one booking's, reused
  std::unordered_map<std::int64_t, ledger::BookingPeriod> date_periods_;  // by epoch day
  Decimal debit_;
  Decimal credit_;
};

}  // namespace mendavor::xaf
