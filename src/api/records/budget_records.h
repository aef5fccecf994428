// The request records of the budget routes under /api/v1/budgets: the JSON bodies of the cell
// writes, the copy and the alerts, and the query records of the cell delete and the variance; and
// the JSON forms of the budget room's answers (amounts as decimal strings).
// The list takes YearQuery<std::int32_t> (query_records.h) as BudgetListQuery.
//
// Amounts and the multiplier are JSON strings, kept as text so that the handlers can refuse a
// text that is no decimal with their own message; a JSON number there is refused by the reader.
// Unknown keys are ignored, a key given twice is refused, and the array form (values in field
// order) is read as well.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/records/query_records.h"
#include "budgets/budget_alerts.h"
#include "budgets/budget_cells.h"
#include "budgets/budget_store.h"
#include "budgets/budget_variance.h"
#include "json/codec_fwd.h"

namespace mendavor {

using BudgetListQuery = YearQuery<std::int32_t>;

// POST /api/v1/budgets: one cell (a month outside 1..12 is refused by the write).
struct UpsertBody {
  std::optional<std::string> company_id;  // absent or null: "default"
  std::int32_t fiscal_year = 0;
  budgets::CellInput cell;
};

// POST /api/v1/budgets/bulk: cells of one year; an item's month outside 1..12 is skipped, a blank
// amount removes its cell.
struct BulkBody {
  std::optional<std::string> company_id;
  std::int32_t fiscal_year = 0;
  std::vector<budgets::CellInput> items;
};

// POST /api/v1/budgets/copy-from.
struct CopyFromBody {
  std::optional<std::string> company_id;
  std::int32_t source_year = 0;
  std::int32_t target_year = 0;
  std::optional<std::string> multiplier;  // absent, null or blank: 1
  bool overwrite = false;                 // absent: false; null is refused
};

// POST /api/v1/budgets/send-alerts.
struct AlertParams {
  std::optional<std::string> company_id;
  std::int32_t year = 0;
  std::optional<std::uint8_t> through_month;  // absent: this month (UTC)
  std::optional<std::string> to;              // empty counts as absent
  bool dry_run = false;                       // absent: false; null is refused
};

// DELETE /api/v1/budgets/delete: the key of one cell. Any month 0..255 is read; one outside
// 1..12 matches nothing.
struct BudgetCellQuery {
  std::optional<std::string> company_id;
  std::int32_t fiscal_year = 0;
  std::string account_id;
  std::uint8_t month = 0;
};

// GET /api/v1/budgets/variance. A present `account_id` filters, also when it is empty.
struct VarianceQuery {
  std::optional<std::string> company_id;
  std::int32_t year = 0;
  std::optional<std::string> account_id;
};

}  // namespace mendavor

namespace mendavor::json {

MENDAVOR_JSON_RECORD(UpsertBody);
MENDAVOR_JSON_RECORD(budgets::CellInput);
MENDAVOR_JSON_RECORD(BulkBody);
MENDAVOR_JSON_RECORD(CopyFromBody);
MENDAVOR_JSON_RECORD(AlertParams);
MENDAVOR_JSON_RECORD(BudgetCellQuery);
MENDAVOR_JSON_RECORD(VarianceQuery);
// The answers: written only.
MENDAVOR_JSON_RECORD(budgets::BudgetCell);
MENDAVOR_JSON_RECORD(budgets::BudgetYear);
MENDAVOR_JSON_RECORD(budgets::AccountVariance);
MENDAVOR_JSON_RECORD(budgets::BudgetVariance);
MENDAVOR_JSON_RECORD(budgets::BudgetAlertRow);
MENDAVOR_JSON_RECORD(budgets::BudgetAlertReport);

}  // namespace mendavor::json
