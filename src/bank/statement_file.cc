// Choosing the reader of an uploaded statement and reading it.
#include "bank/statement_file.h"

#include <fmt/format.h>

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

Result<BankStatementFile> read_statement_file(storage::Pool& pool, const std::optional<std::string>& format,
                                              std::string_view filename, std::string bytes,
                                              std::string_view account_iban) {
  FormatChoice choice = choose_statement_format(format, filename, bytes);
  switch (choice.format) {
    case StatementFormat::Camt053: return parse_camt053(bytes);
    case StatementFormat::Mt940: TRY(check_utf8(bytes)); return parse_mt940(std::move(bytes));
    case StatementFormat::Csv:
      // Banks write their CSV exports in UTF-8 or, as Rabobank still does, in Windows-1252: a
      // file that is no UTF-8 is read as the latter, so a name such as "Beëindiging" reads.
      if (!check_utf8(bytes)) bytes = xml::decode_windows_1252(bytes);
      return parse_csv_bank(std::move(bytes), csv_mapping_for_profile(pool, choice.csv_profile), account_iban);
  }
  return fail(DomainError::internal("unknown statement format"));
}

Result<void> import_statement_file(storage::Pool& pool, std::string_view company_id, BankStatementFile& file) {
  suggest_matches(file, TRY(load_suggestion_inputs(pool, company_id)));
  return stage_statement_file(pool, company_id, file);
}

}  // namespace mendavor::bank
