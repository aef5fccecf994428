// The import of a parsed audit file: into an existing company in one write transaction, into a
// new one in batches while the company stays hidden.
#include "xaf/audit_file_import.h"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <variant>

#include "xaf/audit_file_reader.h"
#include "xaf/import_checks.h"
#include "xaf/import_register.h"

#include "core/log.h"
#include "ledger/booking_bulk_writer.h"
#include "ledger/booking_writes.h"
#include "relations/relation_store.h"
#include "storage/company_batches.h"
#include "storage/company_rows.h"
#include "storage/pool.h"
#include "storage/seeds/seeds.h"
#include "storage/statistics.h"

namespace mendavor::xaf {
namespace {

constexpr std::string_view kKeepExisting = "keep_existing";
constexpr std::string_view kOverwrite = "overwrite";

// The company's bookings of the year that are opening bookings in the database: period 0, or in
// a journal of type Opening. Two index searches: by period, and by the (few) opening journals.
constexpr std::string_view kOpeningBookingsSql =
    "SELECT id, period_number, date FROM transactions WHERE company_id = ?1 AND fiscal_year = ?2 "
    "AND period_number = 0 "
    "UNION "
    "SELECT t.id, t.period_number, t.date FROM journals j JOIN transactions t "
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

// The rate a booking in another currency was made at, as its amounts imply it: the total of its
// amounts in the file's (base) currency over the total in its own, to the places the system keeps
// rates in. None when its own amounts are all zero.
std::optional<Decimal> implied_rate(const ParsedTransaction& parsed) {
  constexpr int kRateDecimals = 8;
  Decimal base, own;
  for (const ParsedTransactionLine& line : parsed.lines) {
    auto base_sum = base.checked_add(line.amount.abs());
    auto own_sum = own.checked_add(line.currency_amount->abs());
    if (!base_sum || !own_sum) return std::nullopt;
    base = *base_sum;
    own = *own_sum;
  }
  if (own.is_zero()) return std::nullopt;
  auto rate = base.checked_div(own);
  if (!rate) return std::nullopt;
  return rate->round_dp(kRateDecimals);
}

// The booking and its lines under `id`, bound straight from the parse result. A negative amount
// is the same money on the other side: the books keep amounts of zero and more, as every booking
// road writes them. A booking in another currency (`currency`, see booking_currency) is stored as
// the booking roads store one: its lines' own amounts in that currency, the file's amounts as
// their base amounts, and the rate they imply. A refusal of the database is named after the
// booking being handed over (rows go in batches, so the refused row is this booking's or one
// shortly before it).
Result<void> write_booking(ledger::BookingBulkWriter& writer, const ParsedTransaction& parsed,
                           const std::string& company, std::int32_t year, std::uint8_t period, std::int64_t id,
                           std::optional<std::string_view> currency) {
  auto written = [&]() -> Result<void> {
    const std::optional<Decimal> rate = currency ? implied_rate(parsed) : std::nullopt;
    TRY(writer.booking({company, id, parsed.journal_id, parsed.description, period, year, parsed.date, currency,
                        rate ? &*rate : nullptr}));
    for (const ParsedTransactionLine& line : parsed.lines) {
      const bool negative = line.amount.is_negative();
      const Decimal amount = negative ? -line.amount : line.amount;
      const DebitCredit side = negative ? opposite(line.debit_credit) : line.debit_credit;
      const Decimal own = currency ? line.currency_amount->abs() : amount;
      TRY(writer.line(
          company, id,
          {line.line_nr, line.account_id, line.doc_ref, line.effective_date, line.description,
           currency ? &own : &amount, side, line.relation_id, line.invoice_ref, currency ? &amount : nullptr}));
    }
    return {};
  }();
  if (!written) return fail(as_file_fault(std::move(written).error(), booking_place(parsed)));
  return {};
}

// A write of a record the file brought; the database's refusal of one of its values is the file's.
Result<void> file_record_written(Result<void> written, std::string_view kind, std::string_view id) {
  if (!written) return fail(as_file_fault(std::move(written).error(), record_place(kind, id)));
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

// Relations, ledger accounts and VAT codes the company lacks, in file order; a record whose id
// came earlier in the same list finds that one and is left out.
Result<void> write_master_data(storage::DbTransaction& db, const std::string& company,
                               std::span<const ParsedRelation> relations,
                               std::span<const ParsedLedgerAccount> ledger_accounts,
                               std::span<const ParsedVatCode> vat_codes, ImportSummary& summary) {
  for (const ParsedRelation& parsed : relations) {
    if (TRY(relations::relation_exists(db, company, parsed.id))) continue;
    TRY(check_relation(parsed));
    TRY(file_record_written(relations::insert_relation(db, relation_of(parsed, company)), "Relation", parsed.id));
    ++summary.relations;
  }
  for (const ParsedLedgerAccount& parsed : ledger_accounts) {
    if (TRY(ledger::ledger_account_exists(db, company, parsed.id))) continue;
    TRY(file_record_written(
        ledger::insert_ledger_account(db, LedgerAccount{company, parsed.id, parsed.description, parsed.account_type,
                                                        parsed.category, parsed.rgs_code}),
        "Ledger account", parsed.id));
    ++summary.ledger_accounts;
  }
  for (const ParsedVatCode& parsed : vat_codes) {
    if (TRY(ledger::vat_code_exists(db, company, parsed.id))) continue;
    TRY(file_record_written(ledger::insert_vat_code(db, VatCode{company, parsed.id, parsed.description, Decimal(),
                                                                parsed.to_pay_account_id, parsed.to_claim_account_id}),
                            "VAT code", parsed.id));
    ++summary.vat_codes;
  }
  return {};
}

// The journals the company lacks, likewise.
Result<void> write_journals(storage::DbTransaction& db, const std::string& company,
                            std::span<const ParsedJournal> journals, ImportSummary& summary) {
  for (const ParsedJournal& parsed : journals) {
    if (TRY(ledger::journal_exists(db, company, parsed.id))) continue;
    TRY(file_record_written(
        ledger::insert_journal(db, Journal{company, parsed.id, parsed.description, parsed.journal_type}), "Journal",
        parsed.id));
    ++summary.journals;
  }
  return {};
}

// Whether the company has any booking in the year: without one, no opening booking of the
// company can meet the file's, whatever the file holds.
constexpr std::string_view kAnyBookingOfYearSql =
    "SELECT EXISTS (SELECT 1 FROM transactions WHERE company_id = ?1 AND fiscal_year = ?2)";

// The storing side of one import, in the order the old one-pass import wrote: the company and
// its periods, the relations, ledger accounts and VAT codes, the journals, the opening-booking
// choice, the bookings. Bookings may come early, while the rest of the file is still read
// (early_bookings): they are stored at once under numbers drawn batch by batch (the same
// numbers, in file order), unless the company has bookings in the year and the mode may skip
// or remove opening bookings, a choice that needs the whole file; such bookings wait for
// finish(). Everything happens in one BEGIN IMMEDIATE transaction that only finish() commits.
class ImportStore {
 public:
  ImportStore(const ledger::Books& storage, const ImportRequest& request, ImportSummary& summary)
      : storage_(storage), request_(request), summary_(summary) {}

  // The company (checked, or created with its system groups), the refusal of a file imported
  // before, the company's twelve periods of the year, and the master data before the journals.
  // `early`: bookings may follow before finish().
  Result<void> lead_in(const AuditFileSource& source, std::span<const ParsedRelation> relations,
                       std::span<const ParsedLedgerAccount> ledger_accounts, std::span<const ParsedVatCode> vat_codes,
                       bool early) {
    const std::string& company = request_.company_id;
    const std::int32_t year = source.fiscal_year;
    year_ = year;
    source_ = source_signature(source);
    db_.emplace(TRY(storage_.pool().begin_immediate()));
    cache_.emplace(TRY(RaisedPageCache::raise(*db_)));
    storage::DbTransaction& db = *db_;
    if (!TRY(storage::company_exists(db, company))) {
      if (!request_.may_create_company) return fail(DomainError::not_found("Company", company));
      // Another import that is still making the company.
      if (TRY(storage::company_id_taken(db, company))) return fail(DomainError::already_exists("Company", company));
      TRY(storage::ensure_company(db, company, source.company_name));
      TRY(storage::ensure_system_groups(db, company));
      // A new company is made in batches, hidden until the last one commits.
      TRY(storage::mark_unfinished(db, company, storage::UnfinishedWork::import));
      making_company_ = true;
    }
    register_.emplace(TRY(ImportRegister::load(db, company, request_.sha256, source_)));
    if (register_->same_file()) return fail(already_imported(*register_->same_file()));
    // The year is the file's: a year the calendar cannot place is the file's fault.
    if (auto periods = ledger::ensure_fiscal_periods(db, company, year); !periods) {
      if (!periods.error().is(DomainError::Kind::Validation)) return periods;
      return fail(DomainError::import_error(periods.error().text()));
    }
    TRY(write_master_data(db, company, relations, ledger_accounts, vat_codes, summary_));
    checks_.emplace(TRY(ImportChecks::open(db, company, year)));
    if (early) {
      const std::string mode = request_.opening_balance_mode.value_or(std::string(kKeepExisting));
      bool may_drop_openings = mode == kKeepExisting || mode == kOverwrite;
      hold_ = may_drop_openings && TRY(db.fetch_int(kAnyBookingOfYearSql, {company, year})) != 0;
    }
    return {};
  }

  // Bookings ahead of the rest of the file, in file order after those before them.
  Result<void> early_bookings(std::vector<ParsedTransaction> batch) {
    if (hold_) {
      std::move(batch.begin(), batch.end(), std::back_inserter(held_));
      return {};
    }
    const std::string& company = request_.company_id;
    std::int64_t id = TRY(ledger::draw_booking_numbers(*db_, company, static_cast<std::int64_t>(batch.size())));
    if (early_first_ == 0) early_first_ = id;
    early_end_ = id + static_cast<std::int64_t>(batch.size());
    ledger::BookingBulkWriter& writer = TRY(bulk_writer());
    for (const ParsedTransaction& parsed : batch) {
      TRY(check_booking(parsed));
      TRY(store_booking(writer, parsed, id++));
      early_period_zero_ = early_period_zero_ || parsed.period_number == 0;
      if (!early_journals_.contains(parsed.journal_id)) early_journals_.insert(parsed.journal_id);
      TRY(end_full_batch(writer, parsed));
    }
    // The batch's rows are written before the batch goes.
    if (auto written = writer.finish(); !written) {
      return fail(as_file_fault(std::move(written).error(), booking_place(batch.back())));
    }
    return end_batch_of_new_company();
  }

  // Whether the import made the company and has committed part of it: on failure the caller
  // then deletes what it left (delete_partial_company).
  bool left_partial_company() const { return making_company_ && batches_committed_ > 0; }

  // After a failure: the open batch rolled back, then the hidden company deleted.
  Result<void> delete_partial_company() {
    release_connection();
    const auto tables = TRY(storage::company_tables_in_delete_order(storage_.pool(), {}));
    return storage::delete_company_in_batches(storage_.pool(), request_.company_id, tables);
  }

  // The rest of `file` (the lead-in too when none came early), then the commit.
  Result<void> finish(const ParsedAuditFile& file) {
    if (!db_) TRY(lead_in(source_of(file), file.relations, file.ledger_accounts, file.vat_codes, false));
    storage::DbTransaction& db = *db_;
    const std::string& company = request_.company_id;
    const std::int32_t year = year_;
    TRY(write_journals(db, company, file.journals, summary_));
    // The bookings not stored yet, in file order: those held back, then those the reading kept.
    std::vector<const ParsedTransaction*> rest;
    rest.reserve(held_.size() + file.transactions.size());
    for (const ParsedTransaction& parsed : held_) rest.push_back(&parsed);
    for (const ParsedTransaction& parsed : file.transactions) rest.push_back(&parsed);

    // The file's opening bookings, by its own journals (exact ids) and period 0.
    std::unordered_set<std::string_view> opening_journals;
    for (const ParsedJournal& journal : file.journals) {
      if (journal.journal_type == JournalType::Opening) opening_journals.insert(journal.id);
    }
    auto is_opening = [&](const ParsedTransaction& booking) {
      return booking.period_number == 0 || opening_journals.contains(booking.journal_id);
    };
    bool file_has_opening =
        early_period_zero_ ||
        std::any_of(early_journals_.begin(), early_journals_.end(),
                    [&](const std::string& id) { return opening_journals.contains(id); }) ||
        std::any_of(rest.begin(), rest.end(), [&](const ParsedTransaction* parsed) { return is_opening(*parsed); });
    // The company's own opening bookings: not the ones this import stored already.
    auto rows = TRY(db.fetch_all(kOpeningBookingsSql, {company, year}));
    std::vector<const storage::Row*> existing;
    for (const storage::Row& row : rows) {
      std::int64_t id = TRY(row.int64("id"));
      if (id < early_first_ || id >= early_end_) existing.push_back(&row);
    }
    summary_.opening_balance_overlap_detected = file_has_opening && !existing.empty();
    summary_.opening_balance_mode_applied = "merge";
    if (summary_.opening_balance_overlap_detected) {
      summary_.opening_balance_mode_applied = request_.opening_balance_mode.value_or(std::string(kKeepExisting));
    }
    const bool overlap = summary_.opening_balance_overlap_detected;
    if (overlap && summary_.opening_balance_mode_applied == kOverwrite) {
      for (const storage::Row* row : existing) TRY(remove_opening_booking(*row));
    }
    const bool keep_existing = overlap && summary_.opening_balance_mode_applied == kKeepExisting;
    auto skipped = [&](const ParsedTransaction* parsed) { return keep_existing && is_opening(*parsed); };
    const auto stored = static_cast<std::int64_t>(rest.size()) - std::count_if(rest.begin(), rest.end(), skipped);
    // All numbers drawn at once, inside the one transaction: a refused booking abandons the whole
    // import, numbers included.
    std::int64_t id = stored > 0 ? TRY(ledger::draw_booking_numbers(db, company, stored)) : 0;
    ledger::BookingBulkWriter& writer = TRY(bulk_writer());
    // A skipped opening booking is still the file's: it must balance and counts in its totals.
    for (const ParsedTransaction* parsed : rest) {
      TRY(check_booking(*parsed));
      if (skipped(parsed)) {
        ++summary_.opening_balance_rows_skipped;
        continue;
      }
      TRY(store_booking(writer, *parsed, id++));
      TRY(end_full_batch(writer, *parsed));
    }
    if (auto written = writer.finish(); !written) {
      return fail(
          as_file_fault(std::move(written).error(), rest.empty() ? "The bookings" : booking_place(*rest.back())));
    }
    TRY(checks_->check_totals(file.total_debit, file.total_credit));
    TRY(record_import(
        db, company,
        {request_.sha256, source_, request_.file_name, year, summary_.transactions, summary_.transaction_lines},
        stored_));
    // Bookings on the same accounts and days by the thousand: the next booking's checks plan on
    // the statistics of books this size, not on those of the books before the import. A new
    // company's last batch does not hold the lock for them: they follow its commit.
    if (!making_company_) storage::refresh_statistics(db, storage::kBookingTables);
    if (making_company_) TRY(storage::mark_finished(db, company));
    TRY(db.commit());
    release_connection();
    if (making_company_) storage::refresh_statistics(storage_.pool(), storage::kBookingTables);
    return {};
  }

 private:
  // After the commit: the checks' and the writer's statements, the page cache and the connection
  // go back, in that order.
  void release_connection() {
    checks_.reset();
    writer_.reset();
    cache_.reset();
    db_.reset();
  }

  // An opening booking of the company that the overwrite removes, unless its period is closed.
  Result<void> remove_opening_booking(const storage::Row& row) {
    std::int64_t id = TRY(row.int64("id"));
    auto period = static_cast<std::uint8_t>(TRY(row.int32("period_number")));
    // A stored date that does not parse cannot name a period; the label still counts.
    Date date = parse_date(row.lenient_text("date").value_or("")).value_or(Date{});
    TRY(checks_->check_removed(id, period, date));
    return ledger::remove_booking(*db_, request_.company_id, id);
  }

  // Every booking of the file, stored or skipped: not one an earlier import of the same books
  // stored, and sound by the file's own rules.
  Result<void> check_booking(const ParsedTransaction& parsed) {
    if (const EarlierImport* earlier = register_->holding(parsed.journal_id, parsed.nr)) {
      return fail(already_imported(*earlier));
    }
    return checks_->check_booking(parsed);
  }

  // A booking to be stored: its period, the company's rules, then its rows under `id`.
  Result<void> store_booking(ledger::BookingBulkWriter& writer, const ParsedTransaction& parsed, std::int64_t id) {
    const ImportChecks::StoredPeriod period = TRY(checks_->stored_period(parsed));
    if (period.date_period) note_period_mismatch(parsed, period.period_number, *period.date_period);
    TRY(checks_->check_stored(parsed, period.period_number));
    TRY(write_booking(writer, parsed, request_.company_id, year_, period.period_number, id,
                      booking_currency(parsed, checks_->base_currency())));
    stored_.add(parsed, id);
    ++summary_.transactions;
    summary_.transaction_lines += static_cast<std::int64_t>(parsed.lines.size());
    return {};
  }

  // A new company's batch that holds its share of bookings ends after `last`'s rows are written.
  Result<void> end_full_batch(ledger::BookingBulkWriter& writer, const ParsedTransaction& last) {
    if (!making_company_ || ++since_batch_ < bookings_per_batch()) return {};
    if (auto written = writer.finish(); !written) {
      return fail(as_file_fault(std::move(written).error(), booking_place(last)));
    }
    return end_batch_of_new_company();
  }

  // A booking is a row and two lines or more: a batch of rows holds about a third as many.
  static std::int64_t bookings_per_batch() { return std::max<std::int64_t>(1, storage::batch_rows() / 3); }

  // A company the import makes is written in batches: with every batch's rows written (and
  // their totals folded by the writer), the batch commits and other writers go in before the
  // next. An import into an existing company stays one transaction.
  Result<void> end_batch_of_new_company() {
    since_batch_ = 0;
    if (!making_company_) return {};
    TRY(db_->commit_and_begin_next());
    ++batches_committed_;
    return {};
  }

  void note_period_mismatch(const ParsedTransaction& parsed, std::uint8_t period,
                            const ledger::BookingPeriod& of_date) {
    ++summary_.period_mismatches;
    if (summary_.period_mismatch_bookings.size() >= ImportSummary::kListedPeriodMismatches) return;
    summary_.period_mismatch_bookings.push_back(PeriodMismatch{parsed.journal_id, parsed.nr, format_date(parsed.date),
                                                               period, of_date.fiscal_year, of_date.period_number});
  }

  Result<std::reference_wrapper<ledger::BookingBulkWriter>> bulk_writer() {
    if (!writer_) writer_.emplace(TRY(ledger::BookingBulkWriter::open(*db_)));
    return std::ref(*writer_);
  }

  const ledger::Books& storage_;
  const ImportRequest& request_;
  ImportSummary& summary_;
  std::int32_t year_ = 0;
  std::string source_;                      // source_signature of the file
  std::optional<ImportRegister> register_;  // from the lead-in
  StoredBookings stored_;
  // Destroyed in reverse: the writer's statements, the page cache put back, then the transaction
  // (rolled back unless committed).
  std::optional<storage::DbTransaction> db_;
  std::optional<RaisedPageCache> cache_;
  std::optional<ledger::BookingBulkWriter> writer_;
  std::optional<ImportChecks> checks_;  // from the end of the lead-in
  bool hold_ = false;
  std::vector<ParsedTransaction> held_;
  // Whether the import makes the company, the batches it committed of it, and the bookings stored
  // since the last.
  bool making_company_ = false;
  std::int64_t batches_committed_ = 0;
  std::int64_t since_batch_ = 0;
  // The bookings stored early: their numbers [early_first_, early_end_), whether one has period 0,
  // and their journals.
  std::int64_t early_first_ = 0;
  std::int64_t early_end_ = 0;
  bool early_period_zero_ = false;
  std::unordered_set<std::string> early_journals_;
};

// The hand-over from the reading thread to the storing one. At most kDepth items wait: the
// reader blocks until the store takes one, or until the store gives up, after which whatever the
// reader hands over is dropped at once (it reads on to its own outcome, which decides the answer).
class BookingQueue final : public BookingStream {
 public:
  using Item = std::variant<ParsedLeadIn, std::vector<ParsedTransaction>>;

  void lead_in(ParsedLeadIn lead_in) override { put(Item(std::move(lead_in))); }
  void bookings(std::vector<ParsedTransaction> batch) override { put(Item(std::move(batch))); }

  // The next item, or nothing once the reader is done and everything is taken.
  std::optional<Item> take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !items_.empty() || closed_; });
    if (items_.empty()) return std::nullopt;
    Item item = std::move(items_.front());
    items_.pop_front();
    changed_.notify_all();
    return item;
  }
  // The reader is done.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  // The store takes nothing more.
  void abandon() {
    std::deque<Item> dropped;
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    dropped.swap(items_);
    changed_.notify_all();
  }

 private:
  static constexpr std::size_t kDepth = 4;

  void put(Item item) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return abandoned_ || items_.size() < kDepth; });
    if (abandoned_) return;
    items_.push_back(std::move(item));
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> items_;
  bool closed_ = false;
  bool abandoned_ = false;
};

// The reading thread of one import, always joined: the queue is given up first, so that the
// reader never waits on a store that has stopped taking.
class ReadingThread {
 public:
  ReadingThread(std::string_view bytes, BookingQueue& queue) : queue_(queue) {
    thread_ = std::thread([this, bytes] {
      try {
        parsed_ = parse_audit_file(bytes, queue_);
      } catch (const std::exception& e) {
        parsed_ = fail(DomainError::internal(fmt::format("Audit file reading failed: {}", e.what())));
      } catch (...) {
        parsed_ = fail(DomainError::internal("Audit file reading failed"));
      }
      queue_.close();
    });
  }
  ReadingThread(const ReadingThread&) = delete;
  ReadingThread& operator=(const ReadingThread&) = delete;
  ~ReadingThread() { (void)join(); }

  // Waits for the reading's outcome (once).
  Result<ParsedAuditFile>& join() {
    if (thread_.joinable()) {
      queue_.abandon();
      thread_.join();
    }
    return parsed_;
  }

 private:
  BookingQueue& queue_;
  Result<ParsedAuditFile> parsed_ = fail(DomainError::internal("Audit file reading did not run"));
  std::thread thread_;
};

}  // namespace

namespace {

// A file whose bytes an import that still has bookings brought, refused before it is read. The
// import checks again inside its write transaction, where no other import can come between.
Result<void> refuse_same_file(const ledger::Books& storage, const ImportRequest& request) {
  storage::DbTransaction db = TRY(storage.pool().begin());
  if (auto earlier = TRY(import_of_same_file(db, request.company_id, request.sha256))) {
    return fail(already_imported(*earlier));
  }
  return {};
}

// A failed import leaves nothing: an existing company's one transaction is rolled back, and a
// company it made, whose batches partly committed, is deleted again. The failure stands either
// way (a failed deletion is logged; the next start deletes the hidden rest).
template <class T>
Result<T> undone_on_failure(ImportStore& store, Result<T> outcome) {
  if (outcome || !store.left_partial_company()) return outcome;
  if (auto deleted = store.delete_partial_company(); !deleted) {
    log::error("The half-made company of a failed import stays hidden until the next start: {}",
               deleted.error().text());
  }
  return outcome;
}

// The answer's parts that come from the file as read.
void describe_file(const ParsedAuditFile& file, ImportSummary& summary) {
  summary.company_name = file.company_name;
  summary.fiscal_year = file.header.fiscalYear;
  summary.total_debit = file.total_debit;
  summary.total_credit = file.total_credit;
}

}  // namespace

Result<ImportSummary> import_parsed_audit_file(const ledger::Books& storage, const ParsedAuditFile& file,
                                               const ImportRequest& request) {
  ImportSummary summary;
  summary.company_id = request.company_id;
  describe_file(file, summary);
  ImportStore store(storage, request, summary);
  TRY(undone_on_failure(store, store.finish(file)));
  return summary;
}

Result<ImportSummary> import_audit_file(const ledger::Books& storage, std::string_view bytes,
                                        const ImportRequest& request) {
  TRY(refuse_same_file(storage, request));
  ImportSummary summary;
  summary.company_id = request.company_id;
  ImportStore store(storage, request, summary);
  BookingQueue queue;
  std::optional<ReadingThread> reading;
  try {
    reading.emplace(bytes, queue);
  } catch (const std::system_error&) {
    // No thread to be had: read first, then store, on this one.
    auto file = TRY(parse_audit_file(bytes));
    describe_file(file, summary);
    TRY(undone_on_failure(store, store.finish(file)));
    return summary;
  }
  // The store's first failure; what is read after it is dropped.
  Result<void> stored;
  while (auto item = queue.take()) {
    if (auto* lead_in = std::get_if<ParsedLeadIn>(&*item)) {
      stored =
          store.lead_in(source_of(*lead_in), lead_in->relations, lead_in->ledger_accounts, lead_in->vat_codes, true);
    } else {
      stored = store.early_bookings(std::move(std::get<std::vector<ParsedTransaction>>(*item)));
    }
    if (!stored) break;
  }
  // A fault of the file wins over one of the store, as when the file was read before storing.
  Result<ParsedAuditFile>& file = reading->join();
  if (!file) return undone_on_failure<ImportSummary>(store, fail(std::move(file).error()));
  TRY(undone_on_failure(store, std::move(stored)));
  describe_file(*file, summary);
  TRY(undone_on_failure(store, store.finish(*file)));
  return summary;
}

}  // namespace mendavor::xaf
