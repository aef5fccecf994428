// The CSV bank profiles (`bank_profiles`): shared by every company, ten of them built in and
// seeded at start. List, save, delete, and the column mapping an import reads a file with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bank/csv_bank.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::bank {

struct BankProfile {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::string delimiter;
  bool has_header = true;
  std::int32_t date_column = 0;
  std::string date_format;
  std::int32_t amount_column = 1;
  std::int32_t description_column = 2;
  std::optional<std::int32_t> counterparty_name_column;
  std::optional<std::int32_t> counterparty_iban_column;
  std::optional<std::int32_t> reference_column;
  bool amount_is_signed = true;
  std::optional<std::int32_t> credit_debit_column;
  bool is_builtin = false;
  // Optional for a saved profile; their defaults read files as before they existed (see
  // CsvColumnMapping for their meaning).
  std::int32_t skip_lines = 0;
  bool detect_delimiter = false;
  std::optional<std::string> column_names;
  bool either_decimal_mark = false;
};

// Built-in profiles first, each group by name in byte order. Failure: Storage.
Result<std::vector<BankProfile>> list_bank_profiles(storage::Pool& pool);
// Creates or replaces the user profile of `profile.id`, always as a user profile (is_builtin 0).
// Failure: Conflict "error.bank.builtin_readonly|id={id}" when the stored profile of that id is
// built in, which stays as it is; Storage.
Result<void> save_bank_profile(storage::Pool& pool, const BankProfile& profile);
// Deletes a user profile. Failure: NotFound("BankProfile", id) for an unknown id; Conflict
// "error.bank.builtin_readonly|id={id}" for a built-in one, which stays; Storage.
Result<void> delete_bank_profile(storage::Pool& pool, std::string_view id);

// The column mapping of the profile `id`: its delimiter's first character (a comma when empty),
// its columns read as 32-bit numbers and used as unsigned positions (so -1 names no column any
// line has). Nothing when no such profile exists or the lookup fails. Never fails.
std::optional<CsvColumnMapping> stored_csv_mapping(storage::Pool& pool, std::string_view id);
// stored_csv_mapping, else the default mapping.
CsvColumnMapping csv_mapping_for_profile(storage::Pool& pool, std::string_view id);

// The built-in profile whose bank writes the header line `text` starts with (ING, Rabobank, Knab
// after its "KNAB EXPORT" line, Triodos, bunq: their first column names, in any letter case,
// separated by ';' or ','). Nothing for a header of no built-in profile, and for the exports
// without a header (ABN AMRO, de Volksbank). Pure.
std::optional<std::string_view> builtin_profile_of_header(std::string_view text);

// The ids of the profiles that read CSV files (every profile but "camt053"), for a message that
// lists them: built-in ones first, each group by name. Failure: Storage.
Result<std::vector<std::string>> csv_profile_ids(storage::Pool& pool);

}  // namespace mendavor::bank
