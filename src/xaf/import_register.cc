// The register of imported audit files.
#include "xaf/import_register.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "crypto/digest.h"

namespace mendavor::xaf {
namespace {

// An import counts while a booking in its range of booking numbers is in the books: a seek in the
// key of `transactions` per import.
constexpr std::string_view kLiveImportSelect =
    "SELECT i.id, i.imported_at, i.file_name, i.fiscal_year, i.booking_count, i.first_booking_id, "
    "i.last_booking_id FROM audit_file_imports i WHERE i.company_id = ?1 AND ";
constexpr std::string_view kStillInTheBooks =
    " AND EXISTS (SELECT 1 FROM transactions t WHERE t.company_id = i.company_id "
    "AND t.id BETWEEN i.first_booking_id AND i.last_booking_id)";

std::string live_imports_sql(std::string_view condition, std::string_view order) {
  return fmt::format("{}{}{} ORDER BY i.id {}", kLiveImportSelect, condition, kStillInTheBooks, order);
}

constexpr std::string_view kImportRunsSql =
    "SELECT journal_id, first_nr, last_nr FROM audit_file_import_bookings WHERE company_id = ?1 AND import_id = ?2";

constexpr std::string_view kMatchFile = "file";
constexpr std::string_view kMatchBookings = "bookings";

Result<EarlierImport> earlier_import_row(const storage::Row& row, std::string_view match) {
  EarlierImport earlier;
  earlier.import_id = TRY(row.int64("id"));
  earlier.imported_at = TRY(row.text("imported_at"));
  earlier.file_name = TRY(row.optional_text("file_name"));
  earlier.fiscal_year = TRY(row.int32("fiscal_year"));
  earlier.transactions = TRY(row.int64("booking_count"));
  earlier.first_booking_id = TRY(row.optional_int64("first_booking_id"));
  earlier.last_booking_id = TRY(row.optional_int64("last_booking_id"));
  earlier.match = std::string(match);
  return earlier;
}

// A value made fit to stand as a parameter of an error key: "|" becomes ";" and "&" becomes "+".
std::string key_param(std::string_view text) {
  std::string out(text);
  std::ranges::replace(out, '|', ';');
  std::ranges::replace(out, '&', '+');
  return out;
}

// Whether `next` (not below `number`) continues a run that ends at `number`.
bool follows(std::int64_t number, std::int64_t next) {
  return next == number || (number < INT64_MAX && next == number + 1);
}

std::string optional_number(const std::optional<std::int64_t>& number) {
  return number ? std::to_string(*number) : std::string();
}

}  // namespace

AuditFileSource source_of(const ParsedAuditFile& file) {
  return {file.header.fiscalYear, file.company_ident, file.company_name, file.tax_reg_ident};
}

AuditFileSource source_of(const ParsedLeadIn& lead_in) {
  return {lead_in.fiscal_year, lead_in.company_ident, lead_in.company_name, lead_in.tax_reg_ident};
}

// Each text with its length before it, so that no two sources write the same text.
std::string source_signature(const AuditFileSource& source) {
  return crypto::sha256_hex(fmt::format("{}|{}:{}|{}:{}|{}:{}", source.fiscal_year, source.company_ident.size(),
                                        source.company_ident, source.company_name.size(), source.company_name,
                                        source.tax_reg_ident.size(), source.tax_reg_ident));
}

DomainError already_imported(const EarlierImport& earlier) {
  const bool same_file = earlier.match == kMatchFile;
  std::string key = fmt::format(
      "error.xaf.already_imported|import_id={}&imported_at={}&file_name={}&fiscal_year={}&transactions={}"
      "&first_booking_id={}&last_booking_id={}&match={}",
      earlier.import_id, earlier.imported_at, key_param(earlier.file_name.value_or("")), earlier.fiscal_year,
      earlier.transactions, optional_number(earlier.first_booking_id), optional_number(earlier.last_booking_id),
      earlier.match);
  std::string numbers;
  if (earlier.first_booking_id && earlier.last_booking_id) {
    numbers = *earlier.first_booking_id == *earlier.last_booking_id
                  ? fmt::format(", booking number {}", *earlier.first_booking_id)
                  : fmt::format(", booking numbers {} to {}", *earlier.first_booking_id, *earlier.last_booking_id);
  }
  std::string text = fmt::format(
      "{} imported into this company on {} UTC{} (import {}: {} booking{}{}); delete those bookings to import {} "
      "again",
      same_file ? "This audit file was" : "The bookings of this audit file were", earlier.imported_at,
      earlier.file_name ? fmt::format(" from '{}'", *earlier.file_name) : std::string(), earlier.import_id,
      earlier.transactions, earlier.transactions == 1 ? "" : "s", numbers, same_file ? "it" : "them");
  return DomainError::conflict(std::move(key), std::move(text));
}

Result<std::optional<EarlierImport>> import_of_same_file(storage::DbTransaction& db, std::string_view company,
                                                         std::string_view sha256) {
  if (sha256.empty()) return std::nullopt;
  auto row = TRY(db.fetch_optional(live_imports_sql("i.sha256 = ?2", "DESC LIMIT 1"), {company, sha256}));
  if (!row) return std::nullopt;
  return TRY(earlier_import_row(*row, kMatchFile));
}

Result<ImportRegister> ImportRegister::load(storage::DbTransaction& db, std::string_view company,
                                            std::string_view sha256, std::string_view source) {
  ImportRegister reg;
  reg.same_file_ = TRY(import_of_same_file(db, company, sha256));
  auto imports = TRY(db.fetch_all(live_imports_sql("i.source = ?2", "ASC"), {company, source}));
  for (const storage::Row& row : imports) {
    reg.imports_.push_back(TRY(earlier_import_row(row, kMatchBookings)));
    const std::size_t index = reg.imports_.size() - 1;
    for (const storage::Row& run : TRY(db.fetch_all(kImportRunsSql, {company, reg.imports_.back().import_id}))) {
      reg.runs_[TRY(run.text("journal_id"))].push_back(
          Run{TRY(run.int64("first_nr")), TRY(run.int64("last_nr")), index, 0});
    }
  }
  for (auto& [journal, runs] : reg.runs_) {
    std::ranges::sort(runs, {}, &Run::first);
    std::int64_t reach = INT64_MIN;
    for (Run& run : runs) run.reach = reach = std::max(reach, run.last);
  }
  return reg;
}

const EarlierImport* ImportRegister::holding(std::string_view journal, std::int64_t nr) const {
  auto found = runs_.find(journal);
  if (found == runs_.end()) return nullptr;
  const std::vector<Run>& runs = found->second;
  // The runs that start at `nr` or before, the latest first, while one of them may still reach it.
  auto after = std::ranges::upper_bound(runs, nr, {}, &Run::first);
  for (auto run = std::make_reverse_iterator(after); run != runs.rend() && run->reach >= nr; ++run) {
    if (run->last >= nr) return &imports_[run->import];
  }
  return nullptr;
}

std::optional<EarlierImport> ImportRegister::first_held(const ParsedAuditFile& file) const {
  if (same_file_) return same_file_;
  for (const ParsedTransaction& booking : file.transactions) {
    if (const EarlierImport* earlier = holding(booking.journal_id, booking.nr)) return *earlier;
  }
  return std::nullopt;
}

void StoredBookings::add(const ParsedTransaction& booking, std::int64_t id) {
  if (!first_id_) first_id_ = id;
  first_id_ = std::min(*first_id_, id);
  last_id_ = std::max(last_id_.value_or(id), id);
  numbers_[booking.journal_id].push_back(booking.nr);
}

std::vector<StoredBookings::Run> StoredBookings::runs() const {
  std::vector<Run> runs;
  // By journal id, so that the rows come out the same way every time.
  std::map<std::string_view, const std::vector<std::int64_t>*> journals;
  for (const auto& [journal, numbers] : numbers_) journals.emplace(journal, &numbers);
  for (const auto& [journal, stored] : journals) {
    std::vector<std::int64_t> numbers = *stored;
    std::ranges::sort(numbers);
    for (std::size_t i = 0; i < numbers.size();) {
      std::size_t end = i + 1;
      while (end < numbers.size() && follows(numbers[end - 1], numbers[end])) ++end;
      runs.push_back(Run{journal, numbers[i], numbers[end - 1]});
      i = end;
    }
  }
  return runs;
}

Result<void> record_import(storage::DbTransaction& db, std::string_view company, const ImportRecord& record,
                           const StoredBookings& bookings) {
  const std::int64_t id =
      TRY(db.fetch_int("SELECT COALESCE(MAX(id), 0) + 1 FROM audit_file_imports WHERE company_id = ?1", {company}));
  std::optional<std::string_view> sha256;
  if (!record.sha256.empty()) sha256 = record.sha256;
  TRY(db.execute(
      "INSERT INTO audit_file_imports (company_id, id, sha256, source, file_name, fiscal_year, booking_count, "
      "line_count, first_booking_id, last_booking_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      {company, id, sha256, record.source, record.file_name, record.fiscal_year, record.transactions,
       record.transaction_lines, bookings.first_id(), bookings.last_id()}));
  for (const StoredBookings::Run& run : bookings.runs()) {
    TRY(
        db.execute("INSERT INTO audit_file_import_bookings (company_id, import_id, journal_id, first_nr, last_nr) "
                   "VALUES (?1, ?2, ?3, ?4, ?5)",
                   {company, id, run.journal, run.first, run.last}));
  }
  return {};
}

Result<std::optional<EarlierImport>> earlier_import_of(storage::Pool& pool, std::string_view company,
                                                       std::string_view sha256, const ParsedAuditFile& file) {
  storage::DbTransaction db = TRY(pool.begin());
  auto reg = TRY(ImportRegister::load(db, company, sha256, source_signature(source_of(file))));
  return reg.first_held(file);
}

}  // namespace mendavor::xaf
