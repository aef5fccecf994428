// The register of the audit files imported into a company (tables audit_file_imports and
// audit_file_import_bookings): what an import is known by afterwards, and the look-up that keeps
// a file out whose bookings are in the books already. Two files are the same import when
// - their bytes are the same (SHA-256 of the upload), or
// - they come from the same books (fiscal year, company identifier, name and tax number of the
//   file's header: a new export of the same year by the same program differs only in its
//   creation date and layout) and share a booking: a journal id and booking number that the
//   earlier import stored.
// An earlier import counts only while one of its bookings is still in the company's books:
// deleting its bookings (booking numbers first_booking_id to last_booking_id) is how a file is
// imported again on purpose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/domain_error.h"
#include "core/result.h"
#include "storage/pool.h"
#include "xaf/parsed_audit_file.h"

namespace mendavor::xaf {

// What names the books a file comes from.
struct AuditFileSource {
  std::int32_t fiscal_year = 0;
  std::string company_ident;
  std::string company_name;
  std::string tax_reg_ident;
};
AuditFileSource source_of(const ParsedAuditFile& file);
AuditFileSource source_of(const ParsedLeadIn& lead_in);
// The digest the register keeps of a source (64 hexadecimal characters).
std::string source_signature(const AuditFileSource& source);

// An import of the company whose bookings are (some of them) still in the books.
struct EarlierImport {
  std::int64_t import_id = 0;
  std::string imported_at;  // UTC, "YYYY-MM-DD HH:MM:SS"
  std::optional<std::string> file_name;
  std::int32_t fiscal_year = 0;
  std::int64_t transactions = 0;  // the bookings it stored
  std::optional<std::int64_t> first_booking_id;
  std::optional<std::int64_t> last_booking_id;
  std::string match;  // "file": the same bytes; "bookings": a booking of the same books
};

// Conflict "error.xaf.already_imported|import_id=&imported_at=&file_name=&fiscal_year=&
// transactions=&first_booking_id=&last_booking_id=&match=", with a sentence that says how to
// import the file again.
DomainError already_imported(const EarlierImport& earlier);

// The company's earlier imports that a new file is held against, read once per import.
class ImportRegister {
 public:
  // The latest import of the same bytes (none looked for when `sha256` is empty) and every import
  // of the same source, each only while one of its bookings is in the books. Failure: Storage.
  static Result<ImportRegister> load(storage::DbTransaction& db, std::string_view company, std::string_view sha256,
                                     std::string_view source);

  const std::optional<EarlierImport>& same_file() const { return same_file_; }
  // The import of the same source that stored booking `nr` of `journal`; nullptr when none did.
  const EarlierImport* holding(std::string_view journal, std::int64_t nr) const;
  // same_file(), else the import holding the first booking of `file` that one holds.
  std::optional<EarlierImport> first_held(const ParsedAuditFile& file) const;

 private:
  struct Run {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::size_t import = 0;  // into imports_
    std::int64_t reach = 0;  // the highest `last` of this run and those before it
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  std::optional<EarlierImport> same_file_;
  std::vector<EarlierImport> imports_;
  std::unordered_map<std::string, std::vector<Run>, Hash, std::equal_to<>> runs_;  // by journal, sorted by first
};

// The latest import of the same bytes that still has bookings, before a file is read.
// Failure: Storage.
Result<std::optional<EarlierImport>> import_of_same_file(storage::DbTransaction& db, std::string_view company,
                                                         std::string_view sha256);

// The bookings an import stores: their booking numbers in the books and, per journal of the
// file, their numbers in the file.
class StoredBookings {
 public:
  void add(const ParsedTransaction& booking, std::int64_t id);
  std::optional<std::int64_t> first_id() const { return first_id_; }
  std::optional<std::int64_t> last_id() const { return last_id_; }
  // Runs of consecutive file numbers per journal: (journal, first, last).
  struct Run {
    std::string_view journal;
    std::int64_t first = 0;
    std::int64_t last = 0;
  };
  std::vector<Run> runs() const;

 private:
  std::optional<std::int64_t> first_id_;
  std::optional<std::int64_t> last_id_;
  std::unordered_map<std::string, std::vector<std::int64_t>> numbers_;
};

// What an import is recorded with besides its bookings.
struct ImportRecord {
  std::string_view sha256;  // empty: not known (stored as NULL)
  std::string_view source;  // source_signature
  std::optional<std::string_view> file_name;
  std::int32_t fiscal_year = 0;
  std::int64_t transactions = 0;
  std::int64_t transaction_lines = 0;
};

// Adds the import to the register, inside the import's own transaction. Failure: Storage.
Result<void> record_import(storage::DbTransaction& db, std::string_view company, const ImportRecord& record,
                           const StoredBookings& bookings);

// The peek's question: the earlier import that importing `file` (its bytes `sha256`) into the
// company would be refused for, if any. Reads in one read transaction. Failure: Storage.
Result<std::optional<EarlierImport>> earlier_import_of(storage::Pool& pool, std::string_view company,
                                                       std::string_view sha256, const ParsedAuditFile& file);

}  // namespace mendavor::xaf
