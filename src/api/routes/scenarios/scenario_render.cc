// The field tables of the scenario routes' answers.
#include "api/routes/scenarios/scenario_render.h"

#include "json/record.h"

namespace mendavor::json {

using companies::CompareTotals;
using companies::ScenarioComparison;
using companies::ScenarioSummary;

constexpr FieldDef<ScenarioSummary> kScenarioSummaryFields[] = {
    field<&ScenarioSummary::id>("id"),
    field<&ScenarioSummary::name>("name"),
    field<&ScenarioSummary::parent_company_id>("parent_company_id"),
    field<&ScenarioSummary::label>("label"),
    field<&ScenarioSummary::note>("note"),
    field<&ScenarioSummary::created_at>("created_at"),
    field<&ScenarioSummary::created_by>("created_by"),
    field<&ScenarioSummary::created_by_name>("created_by_name"),
};
MENDAVOR_JSON_FIELDS(ScenarioSummary, kScenarioSummaryFields)

constexpr FieldDef<CompareTotals> kCompareTotalsFields[] = {
    field<&CompareTotals::company_id>("company_id"),
    field<&CompareTotals::name>("name"),
    field<&CompareTotals::net_result>("net_result"),
    field<&CompareTotals::total_assets>("total_assets"),
    field<&CompareTotals::total_liabilities>("total_liabilities"),
    field<&CompareTotals::transaction_count>("transaction_count"),
};
MENDAVOR_JSON_FIELDS(CompareTotals, kCompareTotalsFields)

constexpr FieldDef<ScenarioComparison> kScenarioComparisonFields[] = {
    field<&ScenarioComparison::parent>("parent"),
    field<&ScenarioComparison::scenario>("scenario"),
};
MENDAVOR_JSON_FIELDS(ScenarioComparison, kScenarioComparisonFields)

}  // namespace mendavor::json
