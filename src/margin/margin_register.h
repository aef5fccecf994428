// Registering a good bought for resale under the margin scheme, optionally with its purchase
// booking, as one commit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/decimal.h"
#include "core/records.h"
#include "core/result.h"
#include "fiscal/booking_period.h"
#include "margin/margin_store.h"
#include "posting/post_booking.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::margin {

// What a client sends to register a good (the JSON body of POST /api/v1/margin/goods).
struct CreateGoodBody {
  std::optional<std::string> company_id;  // resolved by the caller
  std::string description;
  std::string purchase_date;                        // "%Y-%m-%d"
  std::string purchase_price;                       // a decimal, stored as sent
  std::optional<std::string> purchase_relation_id;  // looked up only when the purchase is booked
  std::optional<std::string> category;              // absent: "general"
  std::optional<bool> auto_book;                    // true: book the purchase too
  std::optional<std::string> payment_account;       // absent: "11000"
  std::optional<std::string> journal_id;            // absent: "INKOOP"
};

struct CreatedGood {
  std::string id;
  std::optional<std::int64_t> transaction_id;  // the purchase booking, when one was made
  // Set only when the approval engine failed on the purchase booking: whether it stays posted.
  std::optional<bool> posted_after_failure;
};

// Registers the good `in_stock` under a new random id. With `auto_book` the purchase is booked in
// the same commit (stock account `margin_stock_account`, default "30000", debited; the payment
// account credited; no VAT line) and linked to the good, in the company's fiscal period that
// holds the purchase date (see fiscal::booking_period_of); any failure leaves nothing written.
// Unless `force`, a purchase booking like an earlier one (the posting road's near-duplicate
// search) registers nothing and answers the warning. After the commit the purchase booking is put
// to the approval rules (posting::finish; `requester` is the acting user).
// Failure: Validation "error.margin.invalid_date", "Invalid purchase_price",
// "error.value.out_of_range" (a purchase date outside the years of the books, a negative
// purchase price); PeriodClosed for a
// booking into a closed period; NotFound "Company"; Storage (also a category outside the table's
// four, refused by the table).
using CreateGoodOutcome = std::variant<posting::DuplicateWarning, CreatedGood>;
Result<CreateGoodOutcome> create_margin_good(storage::Pool& pool, std::string_view company_id,
                                             const CreateGoodBody& body, bool force,
                                             const approvals::Requester& requester);

// The purchase booking of `good` (pure): two lines of `price`, stock debited, payment credited.
Transaction purchase_booking(const NewGood& good, const Decimal& price, std::string_view stock_account,
                             std::string_view payment_account, std::string_view journal_id,
                             fiscal::BookingPeriod period);

}  // namespace mendavor::margin
