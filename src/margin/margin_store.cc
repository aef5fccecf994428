// The margin scheme's statements.
#include "margin/margin_store.h"

#include <fmt/format.h>

#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::margin {
namespace {

// Runs the SQL for the goods register and the stored month totals. A good starts as in_stock and
// leaves that state through one of two conditional updates, whose changed-row count tells the
// caller whether it won the good. Reads turn rows into records, bare price texts or a count, and
// the price texts are summed outside this code. The shared SELECT here already ends in a WHERE on
// ?1, so its users append further conditions with AND and number their values from ?2.
constexpr std::string_view kGoodColumns =
    "SELECT id, company_id, description, purchase_date, purchase_price, purchase_relation_id, "
    "purchase_transaction_id, sale_date, sale_price, sale_relation_id, sale_transaction_id, status, category, "
    "created_at FROM margin_goods WHERE company_id = ?1";

// A template so that one statement serves both the pool and an open transaction; the two
// find_status overloads differ only in the handle they pass.
template <class Db>
Result<std::optional<std::string>> status_of(Db& db, std::string_view company_id, std::string_view id) {
  auto row =
      TRY(db.fetch_optional("SELECT status FROM margin_goods WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  // No matching row is a successful, empty answer, so callers can tell an unknown good from a
  // failed read.
  if (!row) return std::optional<std::string>{};
  return TRY(row->text("status"));
}

// A price query's one column. A NULL price (only possible by other means) reads as an empty text,
// which counts as 0.
std::string read_price_row(const storage::Row& row) {
  // Takes the column by position, not by name, so the same reader serves the purchase_price and
  // the sale_price query.
  return row.lenient_text(row.names().front()).value_or("");
}

Result<std::vector<std::string>> price_texts(storage::Pool& pool, std::string_view sql, std::string_view company_id,
                                             const Date& first, const Date& last) {
  // The dates are bound as year-first, fixed-width text, so comparing text is comparing days:
  // 2024-09-30 sorts before 2024-10-01.
  return storage::decode_rows(TRY(pool.fetch_all(sql, {company_id, format_date(first), format_date(last)})),
                              read_price_row);
}

}  // namespace

Result<std::vector<MarginGood>> list_goods(storage::Pool& pool, std::string_view company_id,
                                           const GoodsFilter& filter) {
  std::string sql(kGoodColumns);
  // The company goes in first because kGoodColumns expects it as ?1.
  storage::Params params{company_id};
  // Each condition ends in a bare question mark that the loop completes with a number. The
  // pointers refer to the caller's filter, which outlives the loop.
  const std::pair<const std::optional<std::string>*, std::string_view> conditions[] = {
      {&filter.status, " AND status = ?"},
      {&filter.category, " AND category = ?"},
      {&filter.date_from, " AND purchase_date >= ?"},
      {&filter.date_to, " AND purchase_date <= ?"},
  };
  for (const auto& [value, condition] : conditions) {
    if (!*value) continue;
    params.emplace_back(**value);
    // The value was added just before, so the size is its placeholder number. With only category
    // and date_to set, this gives category = ?2 and purchase_date <= ?3. Filter text itself never
    // enters the SQL.
    sql += fmt::format("{}{}", condition, params.size());
  }
  sql += " ORDER BY purchase_date DESC";
  return storage::decode_rows(TRY(pool.fetch_all(sql, params)), margin_good_from_row);
}

Result<std::optional<MarginGood>> find_good(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  auto row = TRY(pool.fetch_optional(fmt::format("{} AND id = ?2", kGoodColumns), {company_id, id}));
  if (!row) return std::optional<MarginGood>{};
  return TRY(margin_good_from_row(*row));
}

Result<void> insert_good(storage::DbTransaction& db, const NewGood& good) {
  // Names no sale or booking columns; claim_for_sale and link_booking fill those later.
  TRY(db.execute(
      "INSERT INTO margin_goods (id, company_id, description, purchase_date, purchase_price, purchase_relation_id, "
      "status, category) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'in_stock', ?7)",
      {good.id, good.company_id, good.description, format_date(good.purchase_date), good.purchase_price,
       good.purchase_relation_id, good.category}));
  return {};
}

Result<std::optional<SaleBasis>> find_sale_basis(storage::Pool& pool, std::string_view company_id,
                                                 std::string_view id) {
  auto row =
      TRY(pool.fetch_optional("SELECT id, status, purchase_price, purchase_date, description FROM margin_goods WHERE "
                              "company_id = ?1 AND id = ?2",
                              {company_id, id}));
  if (!row) return std::optional<SaleBasis>{};
  // Fields are set by position and all four are strings, so swapping two would still compile. Keep
  // this order equal to that of SaleBasis; the order in the SELECT does not matter, as columns are
  // read by name.
  return SaleBasis{TRY(row->text("status")), TRY(row->text("purchase_price")), TRY(row->text("purchase_date")),
                   TRY(row->text("description"))};
}

Result<std::optional<std::string>> find_status(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  return status_of(pool, company_id, id);
}

// Reads inside the caller's transaction, so it sees that transaction's own uncommitted changes,
// such as a good just claimed as sold.
Result<std::optional<std::string>> find_status(storage::DbTransaction& db, std::string_view company_id,
                                               std::string_view id) {
  return status_of(db, company_id, id);
}

Result<bool> claim_for_sale(storage::DbTransaction& db, std::string_view company_id, std::string_view id,
                            const SaleFields& sale) {
  auto changed =
      TRY(db.execute("UPDATE margin_goods SET status = 'sold', sale_date = ?3, sale_price = ?4, sale_relation_id = ?5 "
                     "WHERE company_id = ?1 AND id = ?2 AND status = 'in_stock'",
                     {company_id, id, format_date(sale.sale_date), sale.sale_price, sale.sale_relation_id}));
  // A second sale of the same good finds status 'sold', matches no row and gets false, leaving the
  // first sale's date, price and relation untouched.
  return changed == 1;
}

// Runs on the pool, not in a caller's transaction. The purchase fields stay, so a written-off good
// still counts in purchase_prices_between.
Result<bool> claim_for_write_off(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  auto changed = TRY(pool.execute(
      "UPDATE margin_goods SET status = 'written_off' WHERE company_id = ?1 AND id = ?2 AND status = 'in_stock'",
      {company_id, id}));
  return changed == 1;
}

Result<void> link_booking(storage::DbTransaction& db, std::string_view company_id, std::string_view id, BookingOf of,
                          std::int64_t booking_id) {
  // Both statements take the same three values, so only the column differs. An earlier link is
  // overwritten, and the number of rows changed is not reported.
  TRY(db.execute(of == BookingOf::Purchase
                     ? "UPDATE margin_goods SET purchase_transaction_id = ?3 WHERE company_id = ?1 AND id = ?2"
                     : "UPDATE margin_goods SET sale_transaction_id = ?3 WHERE company_id = ?1 AND id = ?2",
                 {company_id, id, booking_id}));
  return {};
}

Result<std::vector<std::string>> purchase_prices_between(storage::Pool& pool, std::string_view company_id,
                                                         const Date& first, const Date& last) {
  return price_texts(pool,
                     "SELECT purchase_price FROM margin_goods WHERE company_id = ?1 AND purchase_date >= ?2 "
                     "AND purchase_date <= ?3",
                     company_id, first, last);
}

// Selects by sale date, whereas purchases are selected by purchase date. A good bought in March
// for 100 and sold in May for 150 adds 100 to March's purchases and 150 to May's sales.
Result<std::vector<std::string>> sale_prices_between(storage::Pool& pool, std::string_view company_id,
                                                     const Date& first, const Date& last) {
  return price_texts(pool,
                     "SELECT sale_price FROM margin_goods WHERE company_id = ?1 AND status = 'sold' "
                     "AND sale_date >= ?2 AND sale_date <= ?3",
                     company_id, first, last);
}

Result<std::vector<MarginGood>> sold_goods_between(storage::Pool& pool, std::string_view company_id, const Date& first,
                                                   const Date& last, MarginTotals& totals) {
  auto rows = TRY(pool.fetch_all(
      fmt::format("{} AND status = 'sold' AND sale_date >= ?2 AND sale_date <= ?3 ORDER BY sale_date", kGoodColumns),
      {company_id, format_date(first), format_date(last)}));
  // The totals are captured by reference and updated while the rows are decoded, so the list and
  // its sums come from one read.
  return storage::decode_rows(rows,
                              [&](const storage::Row& row) { return margin_good_from_row_with_totals(row, totals); });
}

Result<std::int64_t> count_in_stock(storage::Pool& pool, std::string_view company_id) {
  // COUNT yields a row even when nothing matches, so a company without goods gets 0.
  return pool.fetch_int("SELECT COUNT(*) FROM margin_goods WHERE company_id = ?1 AND status = 'in_stock'",
                        {company_id});
}

Result<void> store_month_totals(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                std::uint8_t period_number, const MonthTotals& totals) {
  // In the conflict branch, excluded means the values this call tried to insert. Repeating a month
  // therefore replaces its four amounts and keeps one row, which relies on company, year and
  // period being unique together in the table.
  TRY(pool.execute(
      "INSERT INTO margin_period_totals (company_id, fiscal_year, period_number, total_purchases, total_sales, "
      "margin, vat_on_margin) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
      "ON CONFLICT(company_id, fiscal_year, period_number) DO UPDATE SET total_purchases = excluded.total_purchases, "
      "total_sales = excluded.total_sales, margin = excluded.margin, vat_on_margin = excluded.vat_on_margin",
      {company_id, fiscal_year, period_number, totals.purchases, totals.sales, totals.margin, totals.vat_on_margin}));
  return {};
}

Result<std::vector<PeriodTotalRow>> list_month_totals(storage::Pool& pool, std::string_view company_id,
                                                      std::int32_t fiscal_year) {
  // Returns only what is stored: a month without a row is absent, not zero. Recomputing first is
  // up to the caller, as list_margin_period_totals does.
  auto rows =
      TRY(pool.fetch_all("SELECT fiscal_year, period_number, total_purchases, total_sales, margin, vat_on_margin "
                         "FROM margin_period_totals WHERE company_id = ?1 AND fiscal_year = ?2 ORDER BY period_number",
                         {company_id, fiscal_year}));
  return storage::decode_rows(rows, period_total_from_row);
}

}  // namespace mendavor::margin
