// The capital correction and the inventory mutation as bookings.
#include "annual_report/year_end_corrections.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/amounts.h"

namespace mendavor::annual_report {
namespace {

// Two lines of the same absolute amount on opposite sides, dated `date`.
Transaction two_line_booking(std::string company_id, std::string journal_id, std::string description,
                             std::uint8_t period_number, std::int32_t fiscal_year, const Date& date,
                             const Decimal& amount, std::string first_account, std::string first_text,
                             DebitCredit first_side, std::string second_account, std::string second_text) {
  Transaction booking{.company_id = std::move(company_id),
                      .journal_id = std::move(journal_id),
                      .description = std::move(description),
                      .period_number = period_number,
                      .fiscal_year = fiscal_year,
                      .date = date};
  booking.lines.push_back({.line_nr = 1,
                           .account_id = std::move(first_account),
                           .effective_date = date,
                           .description = std::move(first_text),
                           .amount = amount.abs(),
                           .debit_credit = first_side});
  booking.lines.push_back({.line_nr = 2,
                           .account_id = std::move(second_account),
                           .effective_date = date,
                           .description = std::move(second_text),
                           .amount = amount.abs(),
                           .debit_credit = opposite(first_side)});
  return booking;
}

}  // namespace

std::string capital_correction_description(std::string_view stakeholder_name, std::int32_t fiscal_year) {
  return fmt::format("Kapitaal-correctie {} volgens accountant {}", stakeholder_name, fiscal_year);
}

Transaction capital_correction_booking(const CapitalCorrection& c, const Date& date) {
  // A higher target opening balance is more capital owed to the stakeholder: a credit.
  return two_line_booking(c.company_id, c.journal_id, c.description, 0, c.fiscal_year, date, c.difference,
                          c.target_account_id, fmt::format("Correctie opening 1-1-{}", c.fiscal_year),
                          c.difference.is_positive() ? DebitCredit::Credit : DebitCredit::Debit, c.offset_account_id,
                          fmt::format("Tegenrekening kapitaal-correctie {}", c.stakeholder_name));
}

unsigned inventory_dating_period(std::uint8_t period_number) {
  return std::clamp<unsigned>(period_number, 1, 12);
}

Result<void> require_inventory_year(std::int32_t fiscal_year, std::uint8_t period_number) {
  if (fiscal_year >= -ledger::kFarthestCalendarYear && fiscal_year <= ledger::kFarthestCalendarYear) return {};
  return fail(DomainError::validation(fmt::format("Ongeldige periode/datum: {}/{}", period_number, fiscal_year)));
}

Date inventory_mutation_date(const ledger::PeriodDays& days, std::uint8_t period_number) {
  if (period_number == 12) return days.last_day;
  return std::min(add_days(days.first_day, 27), days.last_day);
}

std::string inventory_mutation_description(std::int32_t fiscal_year) {
  return fmt::format("Voorraadmutatie {} (correctie naar target)", fiscal_year);
}

Transaction inventory_mutation_booking(const InventoryMutation& m, const Date& date) {
  return two_line_booking(m.company_id, m.journal_id, m.description, m.period_number, m.fiscal_year, date, m.mutation,
                          m.voorraad_account_id, "Voorraad correctie",
                          m.mutation.is_positive() ? DebitCredit::Debit : DebitCredit::Credit, m.kostprijs_account_id,
                          "Kostprijs aanpassing");
}

}  // namespace mendavor::annual_report
