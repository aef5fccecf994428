// The statements of the CSV bank profiles.
#include "bank/bank_profiles.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "bank/text_scan.h"
#include "core/text_case.h"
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

std::optional<CsvColumnMapping> stored_csv_mapping(storage::Pool& pool, std::string_view id) {
  auto row = pool.fetch_optional(std::string(kColumns) + " WHERE id = ?1", {id});
  if (!row || !*row) return std::nullopt;
  auto profile = profile_from_row(**row);
  if (!profile) return std::nullopt;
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

CsvColumnMapping csv_mapping_for_profile(storage::Pool& pool, std::string_view id) {
  return stored_csv_mapping(pool, id).value_or(CsvColumnMapping{});
}

namespace {

// The first column names of the header lines the banks of the built-in profiles write, enough
// to tell them apart; `preamble` lines come before the header.
struct ProfileHeader {
  std::string_view profile;
  std::size_t preamble = 0;
  std::array<std::string_view, 4> names;
};
constexpr ProfileHeader kProfileHeaders[] = {
    {"ing", 0, {"Datum", "Naam / Omschrijving", "Rekening", "Tegenrekening"}},
    {"rabo", 0, {"IBAN/BBAN", "Munt", "BIC", "Volgnr"}},
    {"knab", 1, {"Rekeningnummer", "Transactiedatum", "Valutacode", "CreditDebet"}},
    {"triodos", 0, {"Datum", "Rekeningnummer", "Bedrag", "Debet/Credit"}},
    {"bunq", 0, {"Date", "Interest Date", "Amount", ""}},
};

bool same_name(std::string_view field, std::string_view name) {
  return std::equal(field.begin(), field.end(), name.begin(), name.end(),
                    [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

// Whether the header's first fields are `names` (an empty name ends them).
bool starts_with_names(const std::vector<std::string>& fields, const std::array<std::string_view, 4>& names) {
  for (std::size_t i = 0; i < names.size() && !names[i].empty(); ++i) {
    if (i >= fields.size() || !same_name(fields[i], names[i])) return false;
  }
  return true;
}

// Line `index` (from 0) of `text`, without its line end.
std::string_view line_of(std::string_view text, std::size_t index) {
  for (; index > 0; --index) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 1);
  }
  return text.substr(0, text.find('\n'));
}

}  // namespace

std::optional<std::string_view> builtin_profile_of_header(std::string_view text) {
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  std::vector<std::string> fields;
  for (const ProfileHeader& header : kProfileHeaders) {
    std::string_view line = line_of(text, header.preamble);
    for (char delimiter : {';', ','}) {
      split_csv_line(line, delimiter, fields);
      if (starts_with_names(fields, header.names)) return header.profile;
    }
  }
  return std::nullopt;
}

Result<std::vector<std::string>> csv_profile_ids(storage::Pool& pool) {
  std::vector<std::string> ids;
  for (BankProfile& profile : TRY(list_bank_profiles(pool))) {
    if (profile.id != "camt053") ids.push_back(std::move(profile.id));
  }
  return ids;
}

}  // namespace mendavor::bank
