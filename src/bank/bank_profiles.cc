// The statements of the CSV bank profiles.
#include "bank/bank_profiles.h"

#include <fmt/format.h>

#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::bank {
namespace {

constexpr std::string_view kColumns =
    "SELECT id, name, description, delimiter, has_header, date_column, date_format, amount_column, "
    "description_column, counterparty_name_column, counterparty_iban_column, reference_column, amount_is_signed, "
    "credit_debit_column, is_builtin, skip_lines, detect_delimiter, column_names, either_decimal_mark FROM "
    "bank_profiles";

Result<std::optional<std::int32_t>> optional_column(const storage::Row& row, std::string_view name) {
  auto value = TRY(row.optional_int64(name));
  if (!value) return std::optional<std::int32_t>{};
  return std::optional<std::int32_t>{static_cast<std::int32_t>(*value)};
}

Result<BankProfile> profile_from_row(const storage::Row& row) {
  return BankProfile{
      TRY(row.text("id")),
      TRY(row.text("name")),
      TRY(row.optional_text("description")),
      TRY(row.text("delimiter")),
      TRY(row.boolean("has_header")),
      TRY(row.int32("date_column")),
      TRY(row.text("date_format")),
      TRY(row.int32("amount_column")),
      TRY(row.int32("description_column")),
      TRY(optional_column(row, "counterparty_name_column")),
      TRY(optional_column(row, "counterparty_iban_column")),
      TRY(optional_column(row, "reference_column")),
      TRY(row.boolean("amount_is_signed")),
      TRY(optional_column(row, "credit_debit_column")),
      TRY(row.boolean("is_builtin")),
      TRY(row.int32("skip_lines")),
      TRY(row.boolean("detect_delimiter")),
      TRY(row.optional_text("column_names")),
      TRY(row.boolean("either_decimal_mark")),
  };
}

// A stored column number as a position: negative numbers wrap to positions no line reaches.
std::uint64_t position(std::int32_t column) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(column));
}
std::optional<std::uint64_t> position(std::optional<std::int32_t> column) {
  if (!column) return std::nullopt;
  return position(*column);
}

}  // namespace

Result<std::vector<BankProfile>> list_bank_profiles(storage::Pool& pool) {
  auto rows = TRY(pool.fetch_all(std::string(kColumns) + " ORDER BY is_builtin DESC, name"));
  return storage::decode_rows(rows, profile_from_row);
}

namespace {

// The built-in profiles are the installation's: a user's save or delete leaves them as seeded.
// Checked on the stored flag, so a profile the seed adds later is protected the same way.
template <class Db>
Result<void> require_user_profile(Db& db, std::string_view id) {
  auto row = TRY(db.fetch_optional("SELECT is_builtin FROM bank_profiles WHERE id = ?1", {id}));
  if (!row || !TRY(row->boolean("is_builtin"))) return {};
  return fail(DomainError::conflict(fmt::format("error.bank.builtin_readonly|id={}", id),
                                    fmt::format("Bank profile '{}' is built in and cannot be changed", id)));
}

}  // namespace

Result<void> save_bank_profile(storage::Pool& pool, const BankProfile& p) {
  auto db = TRY(pool.begin_immediate());
  TRY(require_user_profile(db, p.id));
  TRY(db.execute(
      "INSERT OR REPLACE INTO bank_profiles (id, name, description, delimiter, has_header, date_column, date_format, "
      "amount_column, description_column, counterparty_name_column, counterparty_iban_column, reference_column, "
      "amount_is_signed, credit_debit_column, is_builtin, skip_lines, detect_delimiter, column_names, "
      "either_decimal_mark) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,0,?15,?16,?17,?18)",
      {p.id, p.name, p.description, p.delimiter, p.has_header, p.date_column, p.date_format, p.amount_column,
       p.description_column, p.counterparty_name_column, p.counterparty_iban_column, p.reference_column,
       p.amount_is_signed, p.credit_debit_column, p.skip_lines, p.detect_delimiter, p.column_names,
       p.either_decimal_mark}));
  return db.commit();
}

Result<void> delete_bank_profile(storage::Pool& pool, std::string_view id) {
  auto db = TRY(pool.begin_immediate());
  if (!TRY(db.fetch_optional("SELECT 1 FROM bank_profiles WHERE id = ?1", {id}))) {
    return fail(DomainError::not_found("BankProfile", std::string(id)));
  }
  TRY(require_user_profile(db, id));
  TRY(db.execute("DELETE FROM bank_profiles WHERE id = ?1", {id}));
  return db.commit();
}

CsvColumnMapping csv_mapping_for_profile(storage::Pool& pool, std::string_view id) {
  auto row = pool.fetch_optional(std::string(kColumns) + " WHERE id = ?1", {id});
  if (!row || !*row) return {};
  auto profile = profile_from_row(**row);
  if (!profile) return {};
  CsvColumnMapping mapping;
  mapping.delimiter = profile->delimiter.empty() ? ',' : profile->delimiter.front();
  mapping.has_header = profile->has_header;
  mapping.date_column = position(profile->date_column);
  mapping.date_format = profile->date_format;
  mapping.amount_column = position(profile->amount_column);
  mapping.description_column = position(profile->description_column);
  mapping.counterparty_name_column = position(profile->counterparty_name_column);
  mapping.counterparty_iban_column = position(profile->counterparty_iban_column);
  mapping.reference_column = position(profile->reference_column);
  mapping.amount_is_signed = profile->amount_is_signed;
  mapping.credit_debit_column = position(profile->credit_debit_column);
  mapping.skip_lines = profile->skip_lines > 0 ? static_cast<std::size_t>(profile->skip_lines) : 0;
  mapping.detect_delimiter = profile->detect_delimiter;
  mapping.column_names = profile->column_names.value_or("");
  mapping.either_decimal_mark = profile->either_decimal_mark;
  return mapping;
}

}  // namespace mendavor::bank
