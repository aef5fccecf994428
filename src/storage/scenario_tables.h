// The tenant tables that make up a company's financial state, the ones a what-if scenario company
// holds a copy of: the copy of a live company and the restore of a backup as scenario both copy
// them in this order (parents before the children that refer to them), and the deletion of a
// scenario empties them in the reverse order.
#pragma once

#include <array>
#include <string_view>

namespace mendavor::storage {

inline constexpr std::array<std::string_view, 15> SCENARIO_TABLES = {"settings",
                                                                     "ledger_accounts",
                                                                     "journals",
                                                                     "fiscal_years",
                                                                     "fiscal_periods",
                                                                     "vat_codes",
                                                                     "ob_rubriek_mapping",
                                                                     "relations",
                                                                     "relation_bank_accounts",
                                                                     "transactions",
                                                                     "transaction_lines",
                                                                     "budgets",
                                                                     "annual_report_texts",
                                                                     "margin_period_totals",
                                                                     "sequences"};

}  // namespace mendavor::storage
