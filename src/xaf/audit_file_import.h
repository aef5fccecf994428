// Booking a read audit file into a company: the company row, the twelve periods of the file's
// year, the master data the company lacks, the choice about opening bookings, and every booking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "ledger/books.h"
#include "xaf/parsed_audit_file.h"

namespace mendavor::xaf {

struct ImportRequest {
  std::string company_id;
  // "keep_existing" when absent; "overwrite"; any other text acts as merge.
  std::optional<std::string> opening_balance_mode;
  // Whether the import may create the company when it does not exist (the caller checked that
  // the user may create companies). Without it a missing company is NotFound("Company", id).
  bool may_create_company = false;
  // The SHA-256 of the uploaded bytes (hexadecimal), and the upload's file name, for the register
  // of imports (import_register.h). Empty when the file was handed over parsed: then only its
  // bookings are held against earlier imports.
  std::string sha256;
  std::optional<std::string> file_name;
};

// A stored booking whose period is not the one its date falls in by the company's calendar.
struct PeriodMismatch {
  std::string journal_id;
  std::int64_t nr = 0;  // the file's number of the booking
  std::string date;
  std::int64_t period_number = 0;  // as stored: the file's
  std::int32_t date_fiscal_year = 0;
  std::int64_t date_period = 0;
};

// What an import wrote, for the answer.
struct ImportSummary {
  // The bookings listed in period_mismatch_bookings, at most.
  static constexpr std::size_t kListedPeriodMismatches = 20;

  std::string company_id;
  std::string company_name;
  std::int32_t fiscal_year = 0;
  std::string opening_balance_mode_applied;
  bool opening_balance_overlap_detected = false;
  std::int64_t opening_balance_rows_skipped = 0;
  std::int64_t relations = 0;
  std::int64_t ledger_accounts = 0;
  std::int64_t vat_codes = 0;
  std::int64_t journals = 0;
  std::int64_t transactions = 0;
  std::int64_t transaction_lines = 0;
  Decimal total_debit;
  Decimal total_credit;
  // Stored bookings that keep the file's period although their date falls in another by the
  // company's calendar (the file is the source): how many, and the first of them.
  std::int64_t period_mismatches = 0;
  std::vector<PeriodMismatch> period_mismatch_bookings;
};

// Writes `file` into an existing company in ONE write transaction (BEGIN IMMEDIATE) on one
// connection: a failure anywhere leaves the company exactly as it was, and the overwrite's
// deletions never stand without the file's bookings. A company that is created gets its system
// groups as well, and is written in batches of about a thousand bookings that commit one by one
// (storage/company_batches.h), so that other companies' writers go in between; it is marked
// unfinished, found by nothing, until the last batch commits, and deleted again on failure.
// Master data that exists is left unchanged; bookings are stored under new numbers, with the
// file's fiscal year, once they pass the checks of import_checks.h: each has two lines or more,
// no line number twice, and balances; its accounts are the company's or the file's; its period is
// open; the file's totalDebit and totalCredit equal its lines'. A negative amount is stored as its
// opposite on the other side. A relation's bank account numbers do not repeat.
// A booking keeps the file's period, also one that is not the period its date falls in by the
// company's calendar (counted and listed in the summary); a booking whose file names no period (a
// CLAIR booking without one) takes the company's period of its date within the file's year.
// Opening bookings (period 0, or a journal of type Opening): when the file has some and the
// company has some in that year, "keep_existing" skips the file's (they still count in the file's
// checks), "overwrite" removes the company's (as the booking delete does, refused when one lies in
// a closed period) and stores the file's, any other mode stores both.
// A file imported before is refused (import_register.h): the same bytes, or a booking (stored or
// skipped) that an earlier import of the same books stored, while that import has bookings in the
// company. A file that is taken is added to the register in the same transaction.
// Failure: NotFound("Company", id); Conflict "error.xaf.already_imported|..." (already_imported);
// Import naming the journal, transaction and line (or record) at fault, for a check, a year the
// calendar cannot place, or a value the database refuses; Storage for a failing database.
Result<ImportSummary> import_parsed_audit_file(const ledger::Books& storage, const ParsedAuditFile& file,
                                               const ImportRequest& request);

// parse_audit_file and import_parsed_audit_file in one, overlapping: a reading thread reads the
// upload and hands an XAF 3.2 file's bookings over in batches (at most a few wait), which this
// thread stores while the rest is read, in the same one transaction. Writes exactly what the two
// in turn would, and fails with what they would: a fault of the file wins over one of the store,
// and on any failure nothing stays written. Bytes imported before are refused before they are
// read. The reading thread is joined before the return, whatever happens. REQUIRES: `bytes` stays
// as it is until the return.
Result<ImportSummary> import_audit_file(const ledger::Books& storage, std::string_view bytes,
                                        const ImportRequest& request);

}  // namespace mendavor::xaf
