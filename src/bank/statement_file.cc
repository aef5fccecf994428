// Choosing the reader of an uploaded statement and reading it.
#include "bank/statement_file.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "bank/bank_profiles.h"
#include "bank/camt053.h"
#include "bank/csv_bank.h"
#include "bank/mt940.h"
#include "bank/staging_store.h"
#include "bank/suggestions.h"
#include "bank/text_scan.h"
#include "json/utf8.h"
#include "xml/encoding.h"

namespace mendavor::bank {

namespace {

// How many lines an MT940 file may carry before its first ":20:": the bank's header lines (one
// line such as "0000 01INGBNL2AXXXX..." or ":940:", or three such as "ABNANL2A", "940",
// "ABNANL2A").
constexpr int kMt940HeaderLines = 4;

// Whether the content starts as an MT940 file: a SWIFT envelope "{1:", or a ":20:" line after at
// most kMt940HeaderLines header lines, tagged (Rabobank's ":940:") or not. A byte-order mark and
// blank lines are passed over.
bool starts_as_mt940(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  for (int header_lines = 0; !bytes.empty();) {
    std::size_t end = bytes.find('\n');
    std::string_view line = trim_ascii(bytes.substr(0, end));
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (line.empty()) continue;
    if (line.starts_with("{1:") || line.starts_with(":20:")) return true;
    if (++header_lines > kMt940HeaderLines) return false;
  }
  return false;
}

}  // namespace

FormatChoice choose_statement_format(const std::optional<std::string>& format, std::string_view filename,
                                     std::string_view bytes) {
  if (format) {
    if (*format == "mt940") return {StatementFormat::Mt940, {}};
    if (*format == "camt053") return {StatementFormat::Camt053, {}};
    std::string_view id = *format;
    if (id.starts_with("csv_")) id.remove_prefix(4);
    return {StatementFormat::Csv, std::string(id)};
  }
  if (filename.ends_with(".xml") || bytes.starts_with("<?xml")) return {StatementFormat::Camt053, {}};
  if (filename.ends_with(".sta") || filename.ends_with(".mt940")) return {StatementFormat::Mt940, {}};
  if (starts_as_mt940(bytes)) return {StatementFormat::Mt940, {}};
  return {StatementFormat::Csv, "csv"};
}

Result<void> check_utf8(std::string_view bytes) {
  const char* begin = bytes.data();
  const char* end = begin + bytes.size();
  for (const char* p = begin; p < end;) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    std::size_t length = json::utf8_sequence_length(p, end);
    if (length == 0) {
      return fail(DomainError::import_error(
          fmt::format("Invalid UTF-8: invalid utf-8 sequence from index {}", static_cast<std::size_t>(p - begin))));
    }
    p += length;
  }
  return {};
}

namespace {

// Banks write their text exports in UTF-8 or, as Rabobank still does for CSV, in Windows-1252: a
// file that is no UTF-8 is read as the latter, so a name such as "Beëindiging" reads, and the
// answer says so.
std::string as_text(std::string bytes, bool& read_as_windows_1252) {
  read_as_windows_1252 = !check_utf8(bytes);
  return read_as_windows_1252 ? xml::decode_windows_1252(bytes) : std::move(bytes);
}

bool has_entries(const BankStatementFile& file) {
  return std::any_of(file.statements.begin(), file.statements.end(),
                     [](const BankStatement& statement) { return !statement.entries.empty(); });
}

// A CSV file with the columns of its profile: the one asked for, else the built-in one whose
// header the file starts with. A file sent without a format whose layout is none of the profiles'
// and that reads no line with the default columns is refused, naming the profiles to choose from.
Result<BankStatementFile> read_csv_file(storage::Pool& pool, const std::optional<std::string>& format,
                                        std::string profile, std::string text, std::string_view account_iban) {
  const bool guessed = !format;
  if (guessed) {
    if (auto detected = builtin_profile_of_header(text)) profile = std::string(*detected);
  }
  std::optional<CsvColumnMapping> mapping = stored_csv_mapping(pool, profile);
  auto file = TRY(parse_csv_bank(std::move(text), mapping.value_or(CsvColumnMapping{}), account_iban));
  if (mapping) file.csv_profile = std::move(profile);
  if (guessed && !mapping && !has_entries(file)) {
    std::vector<std::string> ids = TRY(csv_profile_ids(pool));
    return fail(DomainError::validation(fmt::format("error.bank.csv_layout_unknown|profiles={}", fmt::join(ids, ","))));
  }
  return file;
}

}  // namespace

Result<BankStatementFile> read_statement_file(storage::Pool& pool, const std::optional<std::string>& format,
                                              std::string_view filename, std::string bytes,
                                              std::string_view account_iban) {
  FormatChoice choice = choose_statement_format(format, filename, bytes);
  bool windows_1252 = false;
  Result<BankStatementFile> file = fail(DomainError::internal("unknown statement format"));
  switch (choice.format) {
    case StatementFormat::Camt053: return parse_camt053(bytes);
    case StatementFormat::Mt940: file = parse_mt940(as_text(std::move(bytes), windows_1252)); break;
    case StatementFormat::Csv:
      file = read_csv_file(pool, format, std::move(choice.csv_profile), as_text(std::move(bytes), windows_1252),
                           account_iban);
      break;
  }
  if (file) file->read_as_windows_1252 = windows_1252;
  return file;
}

Result<void> import_statement_file(storage::Pool& pool, std::string_view company_id, BankStatementFile& file) {
  suggest_matches(file, TRY(load_suggestion_inputs(pool, company_id)));
  TRY(drop_unknown_accounts(pool, company_id, file));
  return stage_statement_file(pool, company_id, file);
}

}  // namespace mendavor::bank
