// Decoding the rows of the margin register.
#include "margin/margin_good.h"

#include "margin/margin_vat.h"
#include "storage/row.h"

namespace mendavor::margin {
namespace {

// Every stored column; the derived ones stay empty.
Result<MarginGood> stored_columns(const storage::Row& row) {
  // TRY leaves at the first column that does not read, so a caller gets a full record or a
  // failure, never a half-filled good.
  MarginGood good;
  good.id = TRY(row.text("id"));
  good.company_id = TRY(row.text("company_id"));
  good.description = TRY(row.text("description"));
  good.purchase_date = TRY(row.text("purchase_date"));
  // Prices stay text here; whether one reads as a number matters only later, in read_stored_price,
  // so a malformed price does not fail the row.
  good.purchase_price = TRY(row.text("purchase_price"));
  good.purchase_relation_id = TRY(row.optional_text("purchase_relation_id"));
  good.purchase_transaction_id = TRY(row.optional_int64("purchase_transaction_id"));
  good.sale_date = TRY(row.optional_text("sale_date"));
  good.sale_price = TRY(row.optional_text("sale_price"));
  good.sale_relation_id = TRY(row.optional_text("sale_relation_id"));
  good.sale_transaction_id = TRY(row.optional_int64("sale_transaction_id"));
  good.status = TRY(row.text("status"));
  good.category = TRY(row.text("category"));
  good.created_at = TRY(row.text("created_at"));
  return good;
}

// Sets both figures or neither: when compute_margin_vat gives no result, the two optionals stay
// empty and the good is still returned.
void set_margin(MarginGood& good, const std::optional<MarginVat>& computed) {
  if (!computed) return;
  good.margin = computed->margin;
  good.vat_on_margin = computed->vat_on_margin;
}

}  // namespace

Result<MarginGood> margin_good_from_row(const storage::Row& row) {
  MarginGood good = TRY(stored_columns(row));
  // Without this test an unsold good would show its purchase price as a loss.
  if (good.sale_price) {
    set_margin(good, compute_margin_vat(read_stored_price(good.purchase_price), read_stored_price(*good.sale_price)));
  }
  return good;
}

Result<MarginGood> margin_good_from_row_with_totals(const storage::Row& row, MarginTotals& totals) {
  // Decoding comes before the first addition and nothing after it returns early, so a row that
  // fails leaves the totals as they were.
  MarginGood good = TRY(stored_columns(row));
  const Decimal purchase = read_stored_price(good.purchase_price);
  const Decimal sale = good.sale_price ? read_stored_price(*good.sale_price) : Decimal(0);
  // These two sums grow even when the margin cannot be computed; such a good then counts in
  // purchases and sales but not in margin or VAT.
  add_to_total(totals.purchases, purchase);
  add_to_total(totals.sales, sale);
  const std::optional<MarginVat> computed = compute_margin_vat(purchase, sale);
  if (computed) {
    add_to_total(totals.margin, computed->margin);
    add_to_total(totals.vat, computed->vat_on_margin);
  }
  set_margin(good, computed);
  return good;
}

Result<PeriodTotalRow> period_total_from_row(const storage::Row& row) {
  PeriodTotalRow total;
  total.fiscal_year = TRY(row.int32("fiscal_year"));
  total.period_number = TRY(row.int32("period_number"));
  total.total_purchases = TRY(row.text("total_purchases"));
  total.total_sales = TRY(row.text("total_sales"));
  total.margin = TRY(row.text("margin"));
  total.vat_on_margin = TRY(row.text("vat_on_margin"));
  return total;
}

}  // namespace mendavor::margin
