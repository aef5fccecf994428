// The statements of the booking-line tags.
#include "dimensions/line_tags.h"

#include "ledger/reference_checks.h"
#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::dimensions {
namespace {

constexpr std::string_view kLineTags =
    "SELECT tla.dimension_id, tla.value_id, d.code as dim_code, d.name as dim_name, v.code as val_code, "
    "v.name as val_name FROM transaction_line_analysis tla "
    "JOIN analysis_dimensions d ON d.company_id = tla.company_id AND d.id = tla.dimension_id "
    "JOIN analysis_values v ON v.company_id = tla.company_id AND v.id = tla.value_id "
    "WHERE tla.company_id = ?1 AND tla.transaction_id = ?2 AND tla.line_nr = ?3 ORDER BY d.sort_order, d.code";
constexpr std::string_view kBookingTags =
    "SELECT tla.line_nr, tla.dimension_id, tla.value_id, d.code as dim_code, d.name as dim_name, d.icon as dim_icon, "
    "v.code as val_code, v.name as val_name FROM transaction_line_analysis tla "
    "JOIN analysis_dimensions d ON d.company_id = tla.company_id AND d.id = tla.dimension_id "
    "JOIN analysis_values v ON v.company_id = tla.company_id AND v.id = tla.value_id "
    "WHERE tla.company_id = ?1 AND tla.transaction_id = ?2 ORDER BY tla.line_nr, d.sort_order, d.code";
constexpr std::string_view kValueDimension =
    "SELECT dimension_id FROM analysis_values WHERE company_id = ?1 AND id = ?2";
constexpr std::string_view kTag =
    "INSERT OR REPLACE INTO transaction_line_analysis (company_id, transaction_id, line_nr, dimension_id, value_id) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr std::string_view kUntag =
    "DELETE FROM transaction_line_analysis WHERE company_id = ?1 AND transaction_id = ?2 AND line_nr = ?3 "
    "AND dimension_id = ?4";
constexpr std::string_view kTaggedBookings =
    "SELECT COUNT(DISTINCT transaction_id) FROM transaction_line_analysis WHERE company_id = ?1 AND value_id = ?2";
constexpr std::string_view kTaggedLines =
    "SELECT COUNT(*) FROM transaction_line_analysis WHERE company_id = ?1 AND value_id = ?2";

// Writes one tag in `db`'s transaction once its booking and value are found. A value of another
// dimension would be reported under the wrong dimension, so it is refused; the value's own
// dimension exists, so the tag's does too.
Result<void> write_tag(storage::DbTransaction& db, std::string_view company_id, const Tag& tag) {
  TRY(ledger::require_booking(db, company_id, tag.transaction_id));
  auto value = TRY(db.fetch_optional(kValueDimension, {company_id, tag.value_id}));
  if (!value) return fail(DomainError::not_found("AnalysisValue", tag.value_id));
  if (TRY(value->text("dimension_id")) != tag.dimension_id) {
    return fail(DomainError::validation(std::string(kValueOfAnotherDimension)));
  }
  TRY(db.execute(kTag, {company_id, tag.transaction_id, tag.line_nr, tag.dimension_id, tag.value_id}));
  return {};
}

}  // namespace

Result<std::vector<LineTag>> list_line_tags(storage::Pool& pool, std::string_view company_id,
                                            std::int64_t transaction_id, std::int64_t line_nr) {
  auto rows = TRY(pool.fetch_all(kLineTags, {company_id, transaction_id, line_nr}));
  return storage::decode_rows(rows, [](const storage::Row& row) -> Result<LineTag> {
    return LineTag{TRY(row.text("dimension_id")), TRY(row.text("dim_code")), TRY(row.text("dim_name")),
                   TRY(row.text("value_id")),     TRY(row.text("val_code")), TRY(row.text("val_name"))};
  });
}

Result<std::vector<BookingTag>> list_transaction_tags(storage::Pool& pool, std::string_view company_id,
                                                      std::int64_t transaction_id) {
  auto rows = TRY(pool.fetch_all(kBookingTags, {company_id, transaction_id}));
  return storage::decode_rows(rows, [](const storage::Row& row) -> Result<BookingTag> {
    return BookingTag{TRY(row.int64("line_nr")), TRY(row.text("dimension_id")),      TRY(row.text("dim_code")),
                      TRY(row.text("dim_name")), TRY(row.optional_text("dim_icon")), TRY(row.text("value_id")),
                      TRY(row.text("val_code")), TRY(row.text("val_name"))};
  });
}

Result<void> tag_line(storage::Pool& pool, std::string_view company_id, const Tag& tag) {
  auto db = TRY(pool.begin_immediate());
  TRY(write_tag(db, company_id, tag));
  return db.commit();
}

Result<void> tag_lines(storage::Pool& pool, std::string_view company_id, std::span<const Tag> tags) {
  if (tags.empty()) return {};
  auto db = TRY(pool.begin_immediate());
  for (const Tag& tag : tags) TRY(write_tag(db, company_id, tag));
  return db.commit();
}

Result<bool> untag_line(storage::Pool& pool, std::string_view company_id, std::int64_t transaction_id,
                        std::int64_t line_nr, std::string_view dimension_id) {
  auto db = TRY(pool.begin_immediate());
  TRY(ledger::require_booking(db, company_id, transaction_id));
  if (!TRY(db.fetch_optional("SELECT 1 FROM analysis_dimensions WHERE company_id = ?1 AND id = ?2",
                             {company_id, dimension_id}))) {
    return fail(DomainError::not_found("AnalysisDimension", std::string(dimension_id)));
  }
  const bool removed = TRY(db.execute(kUntag, {company_id, transaction_id, line_nr, dimension_id})) > 0;
  TRY(db.commit());
  return removed;
}

Result<std::int64_t> count_tagged_lines(storage::Pool& pool, std::string_view company_id, std::string_view value_id) {
  return pool.fetch_int(kTaggedLines, {company_id, value_id});
}

Result<ValueUsage> value_usage(storage::Pool& pool, std::string_view company_id, std::string_view value_id) {
  const std::int64_t bookings = TRY(pool.fetch_int(kTaggedBookings, {company_id, value_id}));
  return ValueUsage{bookings, TRY(count_tagged_lines(pool, company_id, value_id))};
}

}  // namespace mendavor::dimensions
