// The import of a parsed audit file, all of it in one write transaction.
#include "xaf/audit_file_import.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <unordered_set>

#include "storage/booking_bulk_writer.h"
#include "storage/booking_rows.h"
#include "storage/pool.h"
#include "storage/seeds/seeds.h"

namespace mendavor::xaf {
namespace {

constexpr std::string_view kKeepExisting = "keep_existing";
constexpr std::string_view kOverwrite = "overwrite";

// The company's bookings of the year that are opening bookings in the database: period 0, or in
// a journal of type Opening. Two index searches: by period, and by the (few) opening journals.
constexpr std::string_view kOpeningBookingsSql =
    "SELECT id FROM transactions WHERE company_id = ?1 AND fiscal_year = ?2 AND period_number = 0 "
    "UNION "
    "SELECT t.id FROM journals j JOIN transactions t "
    "ON t.company_id = j.company_id AND t.journal_id = j.id AND t.fiscal_year = ?2 "
    "WHERE j.company_id = ?1 AND j.journal_type = 'Opening'";

Relation relation_of(const ParsedRelation& parsed, const std::string& company) {
  Relation relation;
  relation.company_id = company;
  relation.id = parsed.id;
  relation.name = parsed.name;
  relation.contact = parsed.contact;
  relation.telephone = parsed.telephone;
  relation.fax = parsed.fax;
  relation.email = parsed.email;
  relation.website = parsed.website;
  relation.commerce_nr = parsed.commerce_nr;
  relation.tax_registration_country = parsed.tax_registration_country.value_or("NL");
  relation.tax_ident = parsed.tax_ident;
  relation.street_address = parsed.street_address;
  relation.postal_address = parsed.postal_address;
  relation.bank_accounts = parsed.bank_accounts;
  return relation;
}

// The booking and its lines under `id`, bound straight from the parse result.
Result<void> write_booking(storage::BookingBulkWriter& writer, const ParsedTransaction& parsed,
                           const std::string& company, std::int32_t year, std::int64_t id) {
  TRY(writer.booking({company, id, parsed.journal_id, parsed.description, parsed.period_number, year, parsed.date}));
  for (const ParsedTransactionLine& line : parsed.lines) {
    TRY(writer.line(company, id,
                    {line.line_nr, line.account_id, line.doc_ref, line.effective_date, line.description, &line.amount,
                     line.debit_credit, line.relation_id, line.invoice_ref}));
  }
  return {};
}

// The import connection's page cache, raised for the run and put back after: the import touches
// every index of the bookings and lines all over, and with the default cache (2 MiB) SQLite
// spills changed pages to the log and reads them back many times within the one transaction.
class RaisedPageCache {
 public:
  static Result<RaisedPageCache> raise(storage::DbTransaction& db) {
    std::int64_t own = TRY(db.fetch_int("PRAGMA cache_size"));
    TRY(db.execute_batch(fmt::format("PRAGMA cache_size = -{}", kImportCacheKiB)));
    return RaisedPageCache(db, own);
  }
  RaisedPageCache(RaisedPageCache&& other) noexcept : db_(std::exchange(other.db_, nullptr)), own_(other.own_) {}
  RaisedPageCache& operator=(RaisedPageCache&&) = delete;
  ~RaisedPageCache() {
    if (db_ != nullptr) (void)db_->execute_batch(fmt::format("PRAGMA cache_size = {}", own_));
  }

 private:
  // At most this much (KiB); SQLite takes pages only as it needs them.
  static constexpr std::int64_t kImportCacheKiB = 256 * 1024;
  RaisedPageCache(storage::DbTransaction& db, std::int64_t own) : db_(&db), own_(own) {}
  storage::DbTransaction* db_;
  std::int64_t own_;
};

// Relations, ledger accounts, VAT codes and journals the company lacks, in file order; a record
// whose id came earlier in the same list finds that one and is left out.
Result<void> write_master_data(storage::DbTransaction& db, const ParsedAuditFile& file, const std::string& company,
                               ImportSummary& summary) {
  for (const ParsedRelation& parsed : file.relations) {
    if (TRY(storage::relation_exists(db, company, parsed.id))) continue;
    TRY(storage::insert_relation(db, relation_of(parsed, company)));
    ++summary.relations;
  }
  for (const ParsedLedgerAccount& parsed : file.ledger_accounts) {
    if (TRY(storage::ledger_account_exists(db, company, parsed.id))) continue;
    TRY(storage::insert_ledger_account(
        db, LedgerAccount{company, parsed.id, parsed.description, parsed.account_type, parsed.category,
                          parsed.rgs_code}));
    ++summary.ledger_accounts;
  }
  for (const ParsedVatCode& parsed : file.vat_codes) {
    if (TRY(storage::vat_code_exists(db, company, parsed.id))) continue;
    TRY(storage::insert_vat_code(db, VatCode{company, parsed.id, parsed.description, Decimal(),
                                             parsed.to_pay_account_id, parsed.to_claim_account_id}));
    ++summary.vat_codes;
  }
  for (const ParsedJournal& parsed : file.journals) {
    if (TRY(storage::journal_exists(db, company, parsed.id))) continue;
    TRY(storage::insert_journal(db, Journal{company, parsed.id, parsed.description, parsed.journal_type}));
    ++summary.journals;
  }
  return {};
}

Result<void> write_file(storage::DbTransaction& db, const ParsedAuditFile& file, const ImportRequest& request,
                        ImportSummary& summary) {
  const std::string& company = request.company_id;
  const std::int32_t year = file.header.fiscalYear;
  bool exists = TRY(db.fetch_int("SELECT COUNT(*) FROM companies WHERE id = ?1", {company})) > 0;
  if (!exists) {
    if (!request.may_create_company) return fail(DomainError::not_found("Company", company));
    TRY(storage::ensure_company(db, company, file.company_name));
    TRY(storage::ensure_system_groups(db, company));
  }
  TRY(storage::ensure_fiscal_periods(db, company, year));
  TRY(write_master_data(db, file, company, summary));

  // The file's opening bookings, by its own journals (exact ids) and period 0.
  std::unordered_set<std::string_view> opening_journals;
  for (const ParsedJournal& journal : file.journals) {
    if (journal.journal_type == JournalType::Opening) opening_journals.insert(journal.id);
  }
  auto is_opening = [&](const ParsedTransaction& booking) {
    return booking.period_number == 0 || opening_journals.contains(booking.journal_id);
  };
  bool file_has_opening = std::any_of(file.transactions.begin(), file.transactions.end(), is_opening);
  auto rows = TRY(db.fetch_all(kOpeningBookingsSql, {company, year}));
  std::vector<std::int64_t> existing;
  for (const storage::Row& row : rows) existing.push_back(TRY(row.int64("id")));
  summary.opening_balance_overlap_detected = file_has_opening && !existing.empty();
  summary.opening_balance_mode_applied = "merge";
  if (summary.opening_balance_overlap_detected) {
    summary.opening_balance_mode_applied = request.opening_balance_mode.value_or(std::string(kKeepExisting));
  }
  const bool overlap = summary.opening_balance_overlap_detected;
  if (overlap && summary.opening_balance_mode_applied == kOverwrite) {
    for (std::int64_t id : existing) TRY(storage::remove_booking(db, company, id));
  }
  const bool keep_existing = overlap && summary.opening_balance_mode_applied == kKeepExisting;
  auto skipped = [&](const ParsedTransaction& parsed) { return keep_existing && is_opening(parsed); };
  const auto stored = static_cast<std::int64_t>(file.transactions.size()) -
                      std::count_if(file.transactions.begin(), file.transactions.end(), skipped);
  // All numbers drawn at once, inside the one transaction: a refused booking abandons the whole
  // import, numbers included.
  std::int64_t id = stored > 0 ? TRY(storage::draw_booking_numbers(db, company, stored)) : 0;
  auto writer = TRY(storage::BookingBulkWriter::open(db));
  for (const ParsedTransaction& parsed : file.transactions) {
    if (skipped(parsed)) {
      ++summary.opening_balance_rows_skipped;
      continue;
    }
    TRY(write_booking(writer, parsed, company, year, id++));
    ++summary.transactions;
    summary.transaction_lines += static_cast<std::int64_t>(parsed.lines.size());
  }
  TRY(writer.finish());
  return {};
}

}  // namespace

Result<ImportSummary> import_parsed_audit_file(const storage::SqliteStorage& storage, const ParsedAuditFile& file,
                                               const ImportRequest& request) {
  ImportSummary summary;
  summary.company_id = request.company_id;
  summary.company_name = file.company_name;
  summary.fiscal_year = file.header.fiscalYear;
  summary.total_debit = file.total_debit;
  summary.total_credit = file.total_credit;
  auto db = TRY(storage.pool().begin_immediate());
  {
    auto cache = TRY(RaisedPageCache::raise(db));
    TRY(write_file(db, file, request, summary));
    TRY(db.commit());
  }
  return summary;
}

}  // namespace mendavor::xaf
