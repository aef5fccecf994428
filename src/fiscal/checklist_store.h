// The statements of the year-end checklist: the stored decisions, the figures of the automatic
// side, and the upsert of one step. Every statement binds its values and names the company.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "fiscal/checklist.h"

namespace mendavor::storage {
class DbTransaction;
}

namespace mendavor::fiscal {

// Every stored decision of the year by step key, with the completer's name. Storage on failure.
Result<std::map<std::string, StoredStep, std::less<>>> load_step_decisions(storage::DbTransaction& db,
                                                                           std::string_view company_id,
                                                                           std::int32_t fiscal_year);

// The figures; one whose query fails is left empty and logged at warn level. Never fails.
ChecklistFigures load_checklist_figures(storage::DbTransaction& db, std::string_view company_id,
                                        std::int32_t fiscal_year, std::string_view drawings_account);

// The decision on one step, or none without a row. Storage on failure.
Result<std::optional<StepDecision>> load_step_decision(storage::DbTransaction& db, std::string_view company_id,
                                                       std::int32_t fiscal_year, std::string_view step_key);

// Inserts the step's row, or replaces its four decision columns. Storage on failure.
Result<void> store_step_decision(storage::DbTransaction& db, std::string_view company_id, std::int32_t fiscal_year,
                                 std::string_view step_key, const StepDecision& decision);

// The name of the user for completer_name; an unknown user or a failing query gives the id.
std::optional<std::string> user_display_name(storage::DbTransaction& db, const std::optional<std::string>& user_id);

}  // namespace mendavor::fiscal
