// The peek: the streamed reading with a stream that counts and looks up, and keeps nothing.
#include "xaf/audit_file_peek.h"

#include <optional>
#include <utility>
#include <vector>

#include "xaf/import_register.h"

namespace mendavor::xaf {
namespace {

// Counts the bookings handed on and finds the first that an earlier import of the same books
// stored; the register is read once the lead-in names the books.
class PeekCount final : public BookingStream {
 public:
  PeekCount(storage::Pool& pool, std::string_view company, std::string_view sha256)
      : pool_(pool), company_(company), sha256_(sha256) {}

  void lead_in(ParsedLeadIn lead_in) override {
    auto db = pool_.begin();
    if (!db) {
      failure_ = std::move(db).error();
      return;
    }
    auto loaded = ImportRegister::load(*db, company_, sha256_, source_signature(source_of(lead_in)));
    if (!loaded) {
      failure_ = std::move(loaded).error();
      return;
    }
    register_ = std::move(*loaded);
  }

  void bookings(std::vector<ParsedTransaction> batch) override {
    handed_on_ += batch.size();
    if (held_ || !register_) return;
    for (const ParsedTransaction& booking : batch) {
      if (const EarlierImport* earlier = register_->holding(booking.journal_id, booking.nr)) {
        held_ = *earlier;
        return;
      }
    }
  }

  // The earlier import for the whole file, once `rest` (the bookings not handed on) is known;
  // nothing read when the register never was.
  Result<std::optional<EarlierImport>> earlier_import(const ParsedAuditFile& rest) {
    if (failure_) return std::unexpected(std::move(*failure_));
    if (!register_) return earlier_import_of(pool_, company_, sha256_, rest);
    if (register_->same_file()) return register_->same_file();
    if (held_) return held_;
    return register_->first_held(rest);
  }

  std::uint64_t handed_on() const { return handed_on_; }

 private:
  storage::Pool& pool_;
  std::string_view company_;
  std::string_view sha256_;
  std::optional<ImportRegister> register_;
  std::optional<DomainError> failure_;
  std::optional<EarlierImport> held_;
  std::uint64_t handed_on_ = 0;
};

}  // namespace

Result<AuditFileOverview> peek_audit_file(storage::Pool& pool, std::string_view company, std::string_view sha256,
                                          std::string_view bytes) {
  PeekCount count(pool, company, sha256);
  ParsedAuditFile rest = TRY(parse_audit_file(bytes, count));
  AuditFileOverview overview = overview_of(rest);
  overview.transactions += count.handed_on();
  overview.already_imported = TRY(count.earlier_import(rest));
  return overview;
}

}  // namespace mendavor::xaf
