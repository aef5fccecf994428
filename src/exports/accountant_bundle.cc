// The accountant bundle's builder: audit file, trial balance, read-me and documents, in that
// order, into one ZIP archive.
#include "exports/accountant_bundle.h"

#include <algorithm>

#include "core/csv_cells.h"
#include "exports/export_archive.h"
#include "ledger/books.h"
#include "storage/pool.h"
#include "storage/settings.h"
#include "xaf/xaf_export.h"

namespace mendavor::exports {

namespace {

// The account list of the trial balance is one page of this many accounts.
constexpr std::uint32_t kMaxAccounts = 100000;

// The documents of the year's posted bookings.
constexpr std::string_view kDocumentsQuery =
    "SELECT d.id FROM documents d JOIN transactions t ON "
    "t.id = d.transaction_id AND t.company_id = d.company_id WHERE d.company_id = ?1 AND t.fiscal_year = ?2 AND "
    "t.is_posted = 1 ORDER BY d.transaction_id, d.uploaded_at";

// The description between double quotes: a double quote becomes two apostrophes and ";" a
// comma, so that the line keeps its six fields; a formula-like text gets a leading apostrophe.
void append_description(std::string& out, std::string_view description) {
  // Worked example: Kas "A";B becomes Kas ''A'',B here, before append_quoted_csv_cell puts the
  // outer quotes round it.
  std::string safe;
  safe.reserve(description.size());
  for (char c : description) {
    if (c == '"') {
      safe += "''";
    } else {
      safe.push_back(c == ';' ? ',' : c);
    }
  }
  append_quoted_csv_cell(out, safe);
}

// Builds the CSV in one string: a header, one line per account with movement, then the TOTAAL
// line. The first balance that cannot be read ends the whole file, so a partial trial balance is
// never returned.
Result<std::string> trial_balance_csv(const ledger::Books& storage, std::string_view company_id, std::int32_t year) {
  auto accounts = TRY(storage.search_ledger_accounts(company_id, PageRequest{1, kMaxAccounts, {}, {}}, {}));
  std::string csv = "Rekening;Omschrijving;Type;Debet;Credit;Saldo\n";
  Decimal debit_sum;
  Decimal credit_sum;
  for (const LedgerAccount& account : accounts.items) {
    auto balance = TRY(storage.get_balance(company_id, account.id, year, std::nullopt));
    // Both sides must be zero to skip an account. One with debit 100 and credit 100 has a zero
    // balance but did move, so it stays in the list.
    if (balance.debit.is_zero() && balance.credit.is_zero()) continue;
    csv += account.id;
    csv.push_back(';');
    append_description(csv, account.description);
    // Every account type other than Balance is printed as W&V. The leading ";" closes the
    // description field, which append_description leaves open.
    csv += fmt::format(";{};{};{};{}\n", account.account_type == AccountType::Balance ? "Balans" : "W&V",
                       format_decimal_comma(balance.debit), format_decimal_comma(balance.credit),
                       format_decimal_comma(balance.balance));
    // The sums add the full decimals, not the two-decimal texts printed above. Two debits of 1.005
    // each print as 1,00, while their total 2.010 prints as 2,01.
    debit_sum = debit_sum + balance.debit;
    credit_sum = credit_sum + balance.credit;
  }
  // The three semicolons leave description and type empty, so that the totals fall under Debet,
  // Credit and Saldo. The last figure is the difference of the two sums, not a sum of the Saldo
  // column.
  csv += fmt::format("TOTAAL;;;{};{};{}\n", format_decimal_comma(debit_sum), format_decimal_comma(credit_sum),
                     format_decimal_comma(debit_sum - credit_sum));
  return csv;
}

// Returns plain text and not a Result: settings have fallbacks, and a booking count that fails is
// shown as 0, so the read-me never stops the export.
std::string read_me(storage::Pool& pool, std::string_view company_id, std::int32_t year) {
  const std::string name = storage::get_setting(pool, company_id, "company_name", company_id);
  const std::string vat = storage::get_setting(pool, company_id, "company_vat", "");
  const std::string kvk = storage::get_setting(pool, company_id, "company_kvk", "");
  // Counts every transaction of the year, whereas kDocumentsQuery takes the posted ones only. The
  // two figures need not agree.
  auto bookings = pool.fetch_int("SELECT COUNT(*) FROM transactions WHERE company_id = ?1 AND fiscal_year = ?2",
                                 {company_id, year});
  std::string text = fmt::format("Accountants-export {}\n{}\n\n", year, std::string(50, '='));
  text += fmt::format("Gegenereerd op: {}\n", local_minute_now());
  text += fmt::format("Bedrijf:        {}\n", name);
  // The setting's fallback is "", which drops the whole line here instead of printing a label
  // without a value.
  if (!vat.empty()) text += fmt::format("BTW-nummer:     {}\n", vat);
  if (!kvk.empty()) text += fmt::format("KvK-nummer:     {}\n", kvk);
  text += fmt::format("Boekjaar:       {}\n", year);
  text += fmt::format("Boekingen:      {}\n\n", bookings.value_or(0));
  text += "Inhoud\n------\n";
  // These names must stay equal to the entry names that write_accountant_zip gives the audit file
  // and the trial balance. The text is no format string, so "{year}" is filled in by
  // replace_year_placeholder.
  text += replace_year_placeholder("- xaf-{year}.xml       XAF 3.2 audit file (primaire bron)\n", year);
  text += replace_year_placeholder("- proefbalans-{year}.csv  Proefbalans (semicolon-separated, NL decimaal)\n", year);
  text += "- README.txt           Dit bestand\n\n";
  text += "De XAF is de authoritatieve bron voor de accountant.\n";
  text += "De CSV is bedoeld voor snelle controle in Excel.\n";
  return text;
}

Result<void> add_documents(zip::ZipWriter& writer, storage::Pool& pool, std::string_view company_id,
                           std::int32_t year) {
  // The query's order decides which of two equal names stays: within one booking the document
  // uploaded first is added first. The callback returns nothing, so a refused entry does not end
  // the loop.
  return for_each_document(pool, company_id, kDocumentsQuery, {company_id, year}, "attachments",
                           [&](const storage::Row& row, std::string_view bytes) {
                             // File "a/b.pdf" on booking 42 becomes "documents/42__a_b.pdf".
                             // Replacing the slashes keeps a file name from making folders of its
                             // own, and the booking id keeps equal names on different bookings
                             // apart.
                             const std::string name =
                                 fmt::format("documents/{}__{}", row.lenient_int64("transaction_id").value_or(0),
                                             sanitize_entry_name(row.lenient_text("filename").value_or("")));
                             // A name already in the archive (a second file of the same name on one
                             // booking) is left out.
                             (void)writer.add_spooled(name, bytes);
                           });
}

}  // namespace

std::string format_decimal_comma(const Decimal& value) {
  // Working on the absolute value keeps the sign apart from the digits, and rescaling pads short
  // values: -12.349 gives "12.34" here and "-12,34" in the end, 5 gives "5,00".
  std::string digits = value.abs().trunc_dp(2).rescaled(2).to_string();
  std::ranges::replace(digits, '.', ',');
  return value.is_negative() ? "-" + digits : digits;
}

std::string replace_year_placeholder(std::string_view text, std::int32_t year) {
  constexpr std::string_view kPlaceholder = "{year}";
  const std::string year_text = std::to_string(year);
  std::string out;
  // The loop ends only through the return below, once no placeholder is left. For "a-{year}.b" and
  // 2025 it appends "a-" and "2025", goes on at position 8, then appends ".b" and returns.
  for (std::size_t at = 0;;) {
    std::size_t found = text.find(kPlaceholder, at);
    out += text.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at);
    if (found == std::string_view::npos) return out;
    out += year_text;
    at = found + kPlaceholder.size();
  }
}

std::string accountant_bundle_file_name(std::string_view company_id, std::int32_t year) {
  return fmt::format("accountant-bundle-{}-{}.zip", company_id, year);
}

Result<void> write_accountant_zip(const ledger::Books& storage, std::string_view company_id, std::int32_t year,
                                  bool include_attachments, const ArchiveSink& out) {
  storage::Pool& pool = storage.pool();
  // The audit file grows with the books: it waits in a temporary file until the archive is made.
  EntryFile audit_file = TRY(new_entry_file());
  // The trial balance and read-me are also made before the writer exists, so a failure in any of
  // them ends the export before an archive is begun.
  TRY(xaf::write_xaf_export(storage, company_id, year,
                            [&](std::string_view bytes) { return write_to(audit_file.get(), bytes); }));
  std::string trial_balance = TRY(trial_balance_csv(storage, company_id, year));
  std::string readme = read_me(pool, company_id, year);

  zip::ZipWriter writer = TRY(new_zip_writer());
  // The audit file is moved into the writer and cannot be used here afterwards; its content is
  // read when the archive is finished.
  TRY(add_zip_file_entry(writer, fmt::format("xaf-{}.xml", year), std::move(audit_file)));
  TRY(add_zip_entry(writer, fmt::format("proefbalans-{}.csv", year), std::move(trial_balance)));
  TRY(add_zip_entry(writer, "README.txt", std::move(readme)));
  if (include_attachments) TRY(add_documents(writer, pool, company_id, year));
  // `out` gets its first bytes here, so an earlier failure leaves it untouched. A failure during
  // this call can come after some pieces were already delivered.
  return finish_zip_into(writer, out);
}

Result<AccountantBundle> build_accountant_zip(const ledger::Books& storage, std::string_view company_id,
                                              std::int32_t year, bool include_attachments) {
  std::string bytes;
  // This sink accepts every piece, so a failure can only come from making the archive. The bytes
  // gathered until then are dropped with the early return.
  TRY(write_accountant_zip(storage, company_id, year, include_attachments, [&](std::string_view piece) -> Result<void> {
    bytes.append(piece);
    return {};
  }));
  return AccountantBundle{accountant_bundle_file_name(company_id, year), std::move(bytes)};
}

}  // namespace mendavor::exports
