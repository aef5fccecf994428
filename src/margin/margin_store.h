// The statements of the margin scheme on `margin_goods` and `margin_period_totals`.
//
// Every statement binds its values and names the company. Statements that are part of a change
// run on the transaction the caller holds; reads run on the pool. Failures are Storage with the
// database's text (Internal for a row that does not decode).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/result.h"
#include "margin/margin_good.h"

namespace mendavor::storage {
class Pool;
class DbTransaction;
}  // namespace mendavor::storage

namespace mendavor::margin {

// The list's filters, each applied when present, compared as exact texts (dates as text against
// the stored "%Y-%m-%d" dates, both bounds inclusive). An empty text is a filter too.
struct GoodsFilter {
  std::optional<std::string> status;
  std::optional<std::string> category;
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
};

// The company's goods that pass `filter`, the latest purchase date first.
Result<std::vector<MarginGood>> list_goods(storage::Pool& pool, std::string_view company_id, const GoodsFilter& filter);
// The good `id` of the company, or none (a good of another company is none).
Result<std::optional<MarginGood>> find_good(storage::Pool& pool, std::string_view company_id, std::string_view id);

// A good as registered, `in_stock`.
struct NewGood {
  std::string id;
  std::string company_id;
  std::string description;
  Date purchase_date{};
  std::string purchase_price;  // the text as sent
  std::optional<std::string> purchase_relation_id;
  std::string category;
};
// Stores the good. A category outside the table's four is refused by the table (Storage).
Result<void> insert_good(storage::DbTransaction& db, const NewGood& good);

// What the sale needs of a good.
struct SaleBasis {
  std::string status;
  std::string purchase_price;  // as stored
  std::string purchase_date;   // as stored, %Y-%m-%d
  std::string description;
};
Result<std::optional<SaleBasis>> find_sale_basis(storage::Pool& pool, std::string_view company_id, std::string_view id);

// The good's status, or none when the company has no such good.
Result<std::optional<std::string>> find_status(storage::Pool& pool, std::string_view company_id, std::string_view id);
Result<std::optional<std::string>> find_status(storage::DbTransaction& db, std::string_view company_id,
                                               std::string_view id);

// The sale's fields of a good that is still `in_stock`, in one statement: true when this call
// moved it to `sold`, false when it was not in stock (or not there), so that of two sales of one
// good only one can succeed.
struct SaleFields {
  Date sale_date{};
  std::string sale_price;  // the text as sent
  std::optional<std::string> sale_relation_id;
};
Result<bool> claim_for_sale(storage::DbTransaction& db, std::string_view company_id, std::string_view id,
                            const SaleFields& sale);
// As claim_for_sale, to `written_off`.
Result<bool> claim_for_write_off(storage::Pool& pool, std::string_view company_id, std::string_view id);

// Links the good to its purchase or its sale booking.
enum class BookingOf { Purchase, Sale };
Result<void> link_booking(storage::DbTransaction& db, std::string_view company_id, std::string_view id, BookingOf of,
                          std::int64_t booking_id);

// The stored purchase prices of the goods bought from `first` to `last` (any status), and the
// sale prices of the goods sold in those days.
Result<std::vector<std::string>> purchase_prices_between(storage::Pool& pool, std::string_view company_id,
                                                         const Date& first, const Date& last);
Result<std::vector<std::string>> sale_prices_between(storage::Pool& pool, std::string_view company_id,
                                                     const Date& first, const Date& last);

// The goods sold from `first` to `last` in order of sale date, each with its margin, added up in
// `totals`.
Result<std::vector<MarginGood>> sold_goods_between(storage::Pool& pool, std::string_view company_id, const Date& first,
                                                   const Date& last, MarginTotals& totals);
// How many of the company's goods are `in_stock`, whatever their dates.
Result<std::int64_t> count_in_stock(storage::Pool& pool, std::string_view company_id);

// Creates or overwrites the month's row of `margin_period_totals`.
struct MonthTotals {
  Decimal purchases;
  Decimal sales;
  Decimal margin;
  Decimal vat_on_margin;
};
Result<void> store_month_totals(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                std::uint8_t period_number, const MonthTotals& totals);
// The stored months of the year, by period number.
Result<std::vector<PeriodTotalRow>> list_month_totals(storage::Pool& pool, std::string_view company_id,
                                                      std::int32_t fiscal_year);

}  // namespace mendavor::margin
