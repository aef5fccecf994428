// Registering a margin good with its optional purchase booking.
#include "margin/margin_register.h"

#include <fmt/format.h>

#include <variant>

#include "core/value_checks.h"
#include "crypto/random.h"
#include "margin/margin_input.h"
#include "posting/post_booking.h"
#include "storage/pool.h"
#include "storage/settings.h"

namespace mendavor::margin {
namespace {

// The two lines of a purchase share date, text, amount and relation; only account, side and number
// differ between them.
TransactionLine purchase_line(const NewGood& good, const std::string& text, const Decimal& price,
                              std::string_view account, DebitCredit side, std::int64_t line_nr) {
  TransactionLine line;
  line.line_nr = line_nr;
  line.account_id = std::string(account);
  line.effective_date = good.purchase_date;
  line.description = text;
  line.amount = price;
  line.debit_credit = side;
  line.relation_id = good.purchase_relation_id;
  return line;
}

// Books the purchase (`booking`, made here) inside `db` and links it to the good; the booking's
// number, or the warning of a purchase like an earlier one (unless `force`), which the caller
// answers by dropping `db`.
Result<std::variant<posting::DuplicateWarning, std::int64_t>> book_purchase(storage::DbTransaction& db,
                                                                            const NewGood& good, const Decimal& price,
                                                                            const CreateGoodBody& body, bool force,
                                                                            Transaction& booking) {
  const std::string stock = storage::get_setting(db, good.company_id, "margin_stock_account", "30000");
  // The period is settled inside the same transaction as the write, and before the booking is
  // built, which carries its year and number.
  const fiscal::BookingPeriod period = TRY(fiscal::booking_period_of(db, good.company_id, good.purchase_date));
  // Filled through the reference because the caller needs the same booking again for
  // posting::finish, after the commit.
  booking = purchase_booking(good, price, stock, body.payment_account.value_or("11000"),
                             body.journal_id.value_or("INKOOP"), period);
  auto written = TRY(posting::write(db, booking, posting::Source::MarginPurchase, force));
  // Only a written booking has a number to link; a warning passes through with the good still
  // unlinked.
  if (const auto* number = std::get_if<std::int64_t>(&written)) {
    TRY(link_booking(db, good.company_id, good.id, BookingOf::Purchase, *number));
  }
  return written;
}

}  // namespace

// Both lines carry the same price, so the booking balances by construction: a good bought for 250
// gives 250 debit on stock and 250 credit on payment.
Transaction purchase_booking(const NewGood& good, const Decimal& price, std::string_view stock_account,
                             std::string_view payment_account, std::string_view journal_id,
                             fiscal::BookingPeriod period) {
  const std::string text = fmt::format("Inkoop margegoed: {}", good.description);
  Transaction booking;
  booking.company_id = good.company_id;
  booking.journal_id = std::string(journal_id);
  booking.description = text;
  booking.fiscal_year = period.fiscal_year;
  booking.period_number = period.period_number;
  booking.date = good.purchase_date;
  booking.lines = {purchase_line(good, text, price, stock_account, DebitCredit::Debit, 1),
                   purchase_line(good, text, price, payment_account, DebitCredit::Credit, 2)};
  return booking;
}

Result<CreateGoodOutcome> create_margin_good(storage::Pool& pool, std::string_view company_id,
                                             const CreateGoodBody& body, bool force,
                                             const approvals::Requester& requester) {
  // Dates and prices are checked before begin_immediate, so input that is refused here never takes
  // the write lock.
  NewGood good;
  good.purchase_date = TRY(parse_margin_date(body.purchase_date));
  TRY(require_book_date("purchase_date", good.purchase_date));
  const Decimal price = TRY(parse_price(body.purchase_price, "purchase_price"));
  // parse_price lets negative prices through, so the sign is checked here: "-5" reads as a decimal
  // and is then refused, while "0" is accepted.
  TRY(require_at_least("purchase_price", price, 0));
  // Made before the insert, so the link and the answer can use the id without reading the row
  // back.
  good.id = TRY(crypto::new_uuid_v4());
  good.company_id = std::string(company_id);
  good.description = body.description;
  // The register keeps the client's text; the parsed price is used only for the booking lines.
  good.purchase_price = body.purchase_price;
  good.purchase_relation_id = body.purchase_relation_id;
  good.category = body.category.value_or("general");

  // The good, its booking and their link are one commit: a refused booking, or one like an earlier
  // purchase, leaves no good behind that a retry would register a second time.
  auto db = TRY(pool.begin_immediate());
  // The good goes in before its booking, so that link_booking has a row to link.
  TRY(insert_good(db, good));
  CreatedGood created{good.id, std::nullopt, std::nullopt};
  // An absent auto_book counts as false: the good is committed alone, with no period lookup and no
  // approval step.
  if (!body.auto_book.value_or(false)) {
    TRY(db.commit());
    return created;
  }
  Transaction booking;
  auto written = TRY(book_purchase(db, good, price, body, force, booking));
  // Returning without a commit drops the transaction, and the good inserted above goes with it. A
  // client that wants it anyway has to send the request again with force.
  if (auto* warning = std::get_if<posting::DuplicateWarning>(&written)) return std::move(*warning);
  TRY(db.commit());
  // Runs on the pool after the commit, so the good and its booking are already kept whatever the
  // approval rules decide. std::get cannot throw here, since the warning has returned above.
  const posting::Posted posted =
      posting::finish(pool, std::get<std::int64_t>(written), booking, posting::Source::MarginPurchase, requester);
  created.transaction_id = posted.id;
  created.posted_after_failure = posted.posted_after_failure;
  return created;
}

}  // namespace mendavor::margin
