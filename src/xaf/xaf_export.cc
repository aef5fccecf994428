// The export builder: the reads in their order, the fixed values, and the writer.
#include "xaf/xaf_export.h"

#include <fmt/format.h>

#include "core/amounts.h"
#include "core/clock.h"
#include "core/version.h"
#include "ledger/books.h"
#include "ledger/fiscal_calendar.h"
#include "storage/pool.h"
#include "storage/settings.h"
#include "xaf/export_check.h"
#include "xaf/xaf_export_store.h"
#include "xaf/xaf_writer.h"

namespace mendavor::xaf {
namespace {

// The header and master data of the file; its journals follow from the read transaction.
Result<XafExportData> read_file_head(const ledger::Books& storage, std::string_view company_id, std::int32_t year) {
  storage::Pool& pool = storage.pool();
  XafExportData data;
  data.relations = TRY(load_export_relations(pool, company_id));
  data.ledger_accounts = TRY(load_export_accounts(pool, company_id));
  for (VatCode& code : TRY(storage.list_vat_codes(company_id))) {
    data.vat_codes.push_back(XafExportVatCode{std::move(code.id), std::move(code.description),
                                              std::move(code.to_pay_account_id), std::move(code.to_claim_account_id)});
  }
  for (FiscalPeriod& period : TRY(storage.list_fiscal_periods(company_id, year))) {
    data.periods.push_back(
        XafExportPeriod{period.period_number, std::move(period.description), period.start_date, period.end_date});
  }
  // The journals, without their bookings: in id order, those without such bookings left out by
  // the writing pass.
  for (Journal& journal : TRY(storage.list_journals(company_id))) {
    data.journals.push_back(
        XafExportJournal{std::move(journal.id), std::move(journal.description), journal.journal_type, {}});
  }
  data.fiscal_year = year;
  // The header carries the fiscal year's own first and last day, not the calendar year's.
  TRY(ledger::require_calendar_year(year, 1, 1));
  const ledger::FiscalYearSpan span = TRY(ledger::fiscal_year_span(pool, company_id, year));
  data.start_date = span.first_day;
  data.end_date = span.last_day;
  data.currency = storage::get_setting(pool, company_id, "default_currency", "EUR");
  data.date_created = clock::today_local();
  data.software_desc = "Mendavor";
  data.software_version = std::string(kProgramVersion);
  data.company_ident = std::string(company_id);
  data.company_name = export_company_name(pool, company_id);
  data.tax_registration_country = "NL";
  data.country = "NL";
  return data;
}

// The first pass: every booking of the year checked, those of journals with a row counted into
// the totals; also the bookings whose journal has no row, which the file cannot hold.
Result<void> check_year(storage::DbTransaction& reads, const XafExportData& data, std::string_view company_id,
                        ExportCheck& check, ExportProblems& unreadable) {
  auto checked = [&](const XafExportTransaction& booking) -> Result<void> {
    check.booking(booking);
    return {};
  };
  for (const XafExportJournal& journal : data.journals) {
    check.start_journal(journal.id, true);
    TRY(visit_export_bookings(reads, company_id, journal.id, data.fiscal_year, unreadable, checked));
  }
  for (const std::string& id : TRY(load_journals_without_row(reads, company_id, data.fiscal_year))) {
    check.start_journal(id, false);
    TRY(visit_export_bookings(reads, company_id, id, data.fiscal_year, unreadable, checked));
  }
  return {};
}

// The second pass: the checked file, each journal written from its first booking on.
Result<void> write_year(storage::DbTransaction& reads, const XafExportData& data, std::string_view company_id,
                        const XafTotals& totals, XafStreamWriter& writer) {
  TRY(writer.head(data, totals));
  ExportProblems read_again;  // the first pass reported them
  for (const XafExportJournal& journal : data.journals) {
    bool opened = false;
    TRY(visit_export_bookings(reads, company_id, journal.id, data.fiscal_year, read_again,
                              [&](const XafExportTransaction& booking) -> Result<void> {
                                if (!opened) TRY(writer.open_journal(journal));
                                opened = true;
                                return writer.booking(booking);
                              }));
    if (opened) TRY(writer.close_journal());
  }
  return writer.finish();
}

}  // namespace

Result<void> write_xaf_export(const ledger::Books& storage, std::string_view company_id, std::int32_t year,
                              const XafStreamWriter::Flush& out) {
  const XafExportData data = TRY(read_file_head(storage, company_id, year));
  // Both passes in one read transaction: the totals the head carries are those of the lines
  // that follow.
  storage::DbTransaction reads = TRY(storage.pool().begin());
  ExportCheck check(data);
  ExportProblems unreadable;
  TRY(check_year(reads, data, company_id, check, unreadable));
  ExportProblems problems;
  check.finish(problems);
  problems.append(unreadable);
  if (!problems.empty()) return fail(export_refusal(year, problems));
  XafStreamWriter writer(out);
  TRY(write_year(reads, data, company_id, check.totals(), writer));
  return reads.commit();
}

Result<std::string> build_xaf_export(const ledger::Books& storage, std::string_view company_id, std::int32_t year) {
  std::string file;
  TRY(write_xaf_export(storage, company_id, year, [&](std::string_view bytes) -> Result<void> {
    file.append(bytes);
    return {};
  }));
  return file;
}

std::string export_file_name(std::string_view company_id, std::int32_t year) {
  std::string name(company_id);
  for (char& c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '"' || c == '\\') c = '_';
  }
  return fmt::format("{}_{}.xaf", name, year);
}

}  // namespace mendavor::xaf
