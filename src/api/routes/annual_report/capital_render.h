// The JSON answers of the capital-mutation routes: the overview of a year, and the outcomes of
// the capital correction and the inventory mutation. Amounts as decimal texts; the overview's
// figures beside the closing balance rounded to at most two decimals (half to even, never padded).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "annual_report/stakeholder_store.h"
#include "core/decimal.h"

namespace mendavor::api::annual_report {

// GET /capital-mutations: the year, the net result and one member per partner (an error text for
// a partner without capital or current account).
std::string capital_overview_json(std::int32_t fiscal_year,
                                  const mendavor::annual_report::store::CapitalMutationOverview& overview);

// POST /capital-mutations/book-correction: "no-op" with the current and target opening balances,
// or "booked" with the booking, the correction and both accounts.
std::string capital_correction_json(const mendavor::annual_report::store::CapitalCorrectionOutcome& outcome,
                                    const Decimal& target, std::string_view offset_account_id);

// POST /capital-mutations/book-voorraadmutation: "no-op" with the current closing balance, or
// "booked" with the booking, the closing balance before, the mutation and both accounts; the
// target always, null when none was given.
std::string inventory_mutation_json(const mendavor::annual_report::store::InventoryMutationOutcome& outcome,
                                    const std::optional<Decimal>& target_closing_balance,
                                    std::string_view voorraad_account_id, std::string_view kostprijs_account_id);

}  // namespace mendavor::api::annual_report
