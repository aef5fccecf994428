// The export builder: the reads in their order, the fixed values, and the writer.
#include "xaf/xaf_export.h"

#include <fmt/format.h>

#include "core/amounts.h"
#include "core/clock.h"
#include "core/version.h"
#include "ledger/books.h"
#include "ledger/fiscal_calendar.h"
#include "storage/settings.h"
#include "xaf/export_check.h"
#include "xaf/xaf_export_store.h"
#include "xaf/xaf_writer.h"

namespace mendavor::xaf {
namespace {

struct YearBookings {
  std::vector<XafExportJournal> journals;  // in id order, those without such bookings left out
  std::vector<XafExportJournal> journals_without_row;
  ExportProblems unreadable;
};

// The posted bookings of the year per journal; also those whose journal has no row, which the
// file cannot hold: they are read only to be checked and named in the refusal.
Result<YearBookings> read_year_bookings(const ledger::Books& storage, std::string_view company_id, std::int32_t year) {
  storage::Pool& pool = storage.pool();
  YearBookings year_bookings;
  for (Journal& journal : TRY(storage.list_journals(company_id))) {
    auto bookings = TRY(load_export_bookings(pool, company_id, journal.id, year, year_bookings.unreadable));
    if (bookings.empty()) continue;
    year_bookings.journals.push_back(XafExportJournal{std::move(journal.id), std::move(journal.description),
                                                      journal.journal_type, std::move(bookings)});
  }
  for (std::string& id : TRY(load_journals_without_row(pool, company_id, year))) {
    auto bookings = TRY(load_export_bookings(pool, company_id, id, year, year_bookings.unreadable));
    year_bookings.journals_without_row.push_back(
        XafExportJournal{std::move(id), {}, JournalType::Memorial, std::move(bookings)});
  }
  return year_bookings;
}

}  // namespace

Result<std::string> build_xaf_export(const ledger::Books& storage, std::string_view company_id, std::int32_t year) {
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
  YearBookings bookings = TRY(read_year_bookings(storage, company_id, year));
  data.journals = std::move(bookings.journals);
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
  ExportProblems problems;
  check_export_data(data, bookings.journals_without_row, problems);
  problems.append(bookings.unreadable);
  if (!problems.empty()) return fail(export_refusal(year, problems));
  std::string out;
  TRY(write_xaf_audit_file(out, data));
  return out;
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
