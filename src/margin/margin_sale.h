// The end of a good's life in the margin register: its sale, booked with its cost as one booking
// in the same commit as the good's change, and its write-off without a booking.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/decimal.h"
#include "core/records.h"
#include "core/result.h"
#include "fiscal/booking_period.h"
#include "margin/margin_vat.h"

namespace mendavor::storage {
class Pool;
}
namespace mendavor::ledger {
class Books;
}

namespace mendavor::margin {

// What a client sends to sell a good (the JSON body of POST /api/v1/margin/goods/sell).
struct SellGoodBody {
  std::optional<std::string> company_id;  // resolved by the caller
  std::string good_id;
  std::string sale_date;                        // "%Y-%m-%d"
  std::string sale_price;                       // including VAT; a decimal, stored as sent
  std::optional<std::string> sale_relation_id;  // the buyer; not checked against the relations
  std::optional<std::string> payment_account;   // absent: "13000"
  std::optional<std::string> journal_id;        // absent: "VERKAE"; not checked
};

// What a client sends to write a good off (POST /api/v1/margin/goods/write-off).
struct WriteOffBody {
  std::optional<std::string> company_id;  // resolved by the caller
  std::string good_id;
  std::optional<std::string> reason;  // accepted and not kept anywhere
};

// The five accounts of a sale booking.
struct SaleAccounts {
  std::string payment;   // receives the sale price
  std::string sales;     // `margin_sales_account`: the sale price less the VAT
  std::string vat;       // `margin_vat_account`: the VAT on the margin
  std::string stock;     // `margin_stock_account`: the purchase price out of stock
  std::string purchase;  // `margin_purchase_account`: the purchase price as cost
};

struct SaleOutcome {
  std::int64_t transaction_id = 0;
  MarginVat figures;
};

// Sells the good. Every check comes before the first write, in this order: the date (a real day
// in the years of the books), the price (at least zero), the good (NotFound "MarginGood"), its
// status, the sale date not before the purchase date, the five accounts (all missing ones listed), the
// closed-period rule. Then, in one commit, the good is claimed while still `in_stock`, the sale
// is booked in the company's fiscal period of the sale date, and the booking is linked; two sales
// of one good cannot both succeed. Afterwards the calendar month of the sale is recomputed in
// `margin_period_totals` (its failures do not change the outcome).
// Failure: Validation "error.margin.invalid_date", "error.value.out_of_range" (sale_date,
// sale_price), "Invalid sale_price", "Good is not in stock (status: {status})", "error.value.before"
// (sale_date before purchase_date), "error.margin.accounts_missing|accounts={name}={account},..."; NotFound;
// PeriodClosed; Storage.
Result<SaleOutcome> sell_margin_good(const ledger::Books& storage, std::string_view company_id,
                                     const SellGoodBody& body);

// Moves a good that is `in_stock` to `written_off`; no booking, no totals. Failure: NotFound
// "MarginGood"; Validation "Good is not in stock (status: {status})"; Storage.
Result<void> write_off_margin_good(storage::Pool& pool, std::string_view company_id, std::string_view good_id);

// The sale booking (pure): payment debited with the sale price, sales credited with the sale
// price less the VAT, VAT credited (only when there is VAT), stock credited and cost debited with
// the purchase price; lines numbered from 1 without gaps.
struct SaleBookingInput {
  std::string company_id;
  std::string journal_id;
  std::string description;  // the good's
  Date sale_date{};
  fiscal::BookingPeriod period;
  Decimal sale_price;
  Decimal purchase_price;
  Decimal vat_on_margin;
  std::optional<std::string> buyer;
};
Transaction sale_booking(const SaleBookingInput& input, const SaleAccounts& accounts);

}  // namespace mendavor::margin
