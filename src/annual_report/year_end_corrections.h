// The two corrections the accountant settles at year end, as bookings: a stakeholder's opening
// balance (period 0, the fiscal year's first day, in the opening journal) and the inventory
// mutation (a period of the year, in the memo journal). Each is one two-line booking of the
// absolute difference; the sign of the difference decides the sides.
//
// Pure functions (no SQL); thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/records.h"
#include "core/result.h"
#include "ledger/fiscal_calendar.h"

namespace mendavor::annual_report {

struct CapitalCorrection {
  std::string company_id;
  std::string journal_id;
  std::string description;
  std::int32_t fiscal_year = 0;
  std::string target_account_id;
  std::string offset_account_id;
  std::string stakeholder_name;
  Decimal difference;  // target minus current opening balance; not zero
};

// "Kapitaal-correctie {name} volgens accountant {year}".
std::string capital_correction_description(std::string_view stakeholder_name, std::int32_t fiscal_year);

// Period 0 on `date`: line 1 on the target account ("Correctie opening 1-1-{year}"), credited when
// the difference is positive, debited when negative; line 2 on the offset account
// ("Tegenrekening kapitaal-correctie {name}") on the other side.
Transaction capital_correction_booking(const CapitalCorrection& correction, const Date& date);

struct InventoryMutation {
  std::string company_id;
  std::string journal_id;
  std::string description;
  std::int32_t fiscal_year = 0;
  std::uint8_t period_number = 12;
  std::string voorraad_account_id;
  std::string kostprijs_account_id;
  Decimal mutation;  // positive raises the inventory; not zero
};

// The period whose days date a booking in `period_number`: the number held to 1..12 (period 0 is
// dated in the first period, a closing period above 12 in the last).
unsigned inventory_dating_period(std::uint8_t period_number);
// Failure: Validation "Ongeldige periode/datum: {period}/{year}" for a year whose months the
// calendar cannot place.
Result<void> require_inventory_year(std::int32_t fiscal_year, std::uint8_t period_number);
// The day of a booking in `period_number`, given the days of its dating period: the last day in
// period 12, else the period's 28th day (its last when it is shorter), so that a year from
// January dates period 3 on 28 March and period 12 on 31 December.
Date inventory_mutation_date(const ledger::PeriodDays& days, std::uint8_t period_number);

// "Voorraadmutatie {year} (correctie naar target)".
std::string inventory_mutation_description(std::int32_t fiscal_year);

// In `period_number` (not held to 1..12) on `date`: line 1 on the inventory account ("Voorraad
// correctie"), debited when the mutation is positive; line 2 on the cost-price account
// ("Kostprijs aanpassing") on the other side.
Transaction inventory_mutation_booking(const InventoryMutation& mutation, const Date& date);

}  // namespace mendavor::annual_report
