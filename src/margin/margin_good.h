// The records of the margin scheme's register and their decoders from database rows: a good of
// `margin_goods` with its derived margin and VAT, the running totals of the margin report, and a
// month of `margin_period_totals`. No SQL and no JSON here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Row;
}

namespace mendavor::margin {

// The states and categories a good can have (the table's checks hold the same lists).
inline constexpr std::string_view kInStock = "in_stock";
inline constexpr std::string_view kSold = "sold";
inline constexpr std::string_view kWrittenOff = "written_off";

// One good of the register. Prices are the texts as stored; `margin` and `vat_on_margin` are
// derived on every read and never stored.
struct MarginGood {
  std::string id;
  std::string company_id;
  std::string description;
  std::string purchase_date;
  std::string purchase_price;
  std::optional<std::string> purchase_relation_id;
  std::optional<std::int64_t> purchase_transaction_id;  // none also once that booking is deleted
  std::optional<std::string> sale_date;
  std::optional<std::string> sale_price;
  std::optional<std::string> sale_relation_id;
  std::optional<std::int64_t> sale_transaction_id;  // none also once that booking is deleted
  std::string status;
  std::string category;
  std::string created_at;
  std::optional<Decimal> margin;
  std::optional<Decimal> vat_on_margin;
};

// The four sums of the margin report, each starting at 0.
struct MarginTotals {
  Decimal purchases;
  Decimal sales;
  Decimal margin;
  Decimal vat;
};

// One month of `margin_period_totals`, its amounts as stored.
struct PeriodTotalRow {
  std::int32_t fiscal_year = 0;
  std::int32_t period_number = 0;
  std::string total_purchases;
  std::string total_sales;
  std::string margin;
  std::string vat_on_margin;
};

// A row with every column of `margin_goods`. The margin and its VAT only for a good with a sale
// price (stored prices that do not read count as 0). Failure: Internal for a row whose columns
// do not have the table's types (possible only when the file was changed by other means).
Result<MarginGood> margin_good_from_row(const storage::Row& row);

// The same for the margin report: a missing sale price counts as 0, so the margin and its VAT are
// always there, and the good's purchase price, sale price, margin and VAT are added to `totals`.
// A loss lowers the total margin and adds nothing to the total VAT.
Result<MarginGood> margin_good_from_row_with_totals(const storage::Row& row, MarginTotals& totals);

// A row of `margin_period_totals`, read unchanged. Failure: Internal as above.
Result<PeriodTotalRow> period_total_from_row(const storage::Row& row);

}  // namespace mendavor::margin
