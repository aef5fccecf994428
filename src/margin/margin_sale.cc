// Selling and writing off margin goods.
#include "margin/margin_sale.h"

#include <fmt/format.h>

#include "core/value_checks.h"
#include "ledger/books.h"
#include "margin/margin_good.h"
#include "margin/margin_input.h"
#include "margin/margin_store.h"
#include "margin/period_totals.h"
#include "posting/post_booking.h"
#include "storage/pool.h"
#include "storage/settings.h"

namespace mendavor::margin {
namespace {

DomainError good_not_found(std::string_view good_id) {
  return DomainError::not_found("MarginGood", std::string(good_id));
}

DomainError not_in_stock(std::string_view status) {
  return DomainError::validation(fmt::format("Good is not in stock (status: {})", status));
}

// Why a claim moved nothing: the good is not there, or no longer in stock.
template <class Db>
Result<DomainError> unclaimed_refusal(Db& db, std::string_view company_id, std::string_view good_id) {
  auto status = TRY(find_status(db, company_id, good_id));
  if (!status) return good_not_found(good_id);
  return not_in_stock(*status);
}

SaleAccounts settle_accounts(storage::Pool& pool, std::string_view company_id, const SellGoodBody& body) {
  return SaleAccounts{
      body.payment_account.value_or("13000"),
      storage::get_setting(pool, company_id, "margin_sales_account", "80000"),
      storage::get_setting(pool, company_id, "margin_vat_account", "15030"),
      storage::get_setting(pool, company_id, "margin_stock_account", "30000"),
      storage::get_setting(pool, company_id, "margin_purchase_account", "30100"),
  };
}

// Every account of the sale must be in the chart; the missing ones are listed in booking order.
Result<void> require_accounts(const ledger::Books& storage, std::string_view company_id, const SaleAccounts& accounts) {
  const std::pair<std::string_view, const std::string*> named[] = {
      {"payment_account", &accounts.payment},          {"margin_sales_account", &accounts.sales},
      {"margin_vat_account", &accounts.vat},           {"margin_stock_account", &accounts.stock},
      {"margin_purchase_account", &accounts.purchase},
  };
  std::string missing;
  for (const auto& [name, account] : named) {
    if (TRY(storage.ledger_account_exists(company_id, *account))) continue;
    missing += fmt::format("{}{}={}", missing.empty() ? "" : ",", name, *account);
  }
  if (missing.empty()) return {};
  return fail(DomainError::validation("error.margin.accounts_missing|accounts=" + missing));
}

TransactionLine sale_line(const SaleBookingInput& input, std::string_view account, DebitCredit side,
                          const Decimal& amount, std::string description, std::optional<std::string> relation) {
  TransactionLine line;
  line.account_id = std::string(account);
  line.effective_date = input.sale_date;
  line.description = std::move(description);
  line.amount = amount;
  line.debit_credit = side;
  line.relation_id = std::move(relation);
  return line;
}

}  // namespace

Transaction sale_booking(const SaleBookingInput& input, const SaleAccounts& accounts) {
  const std::string text = fmt::format("Verkoop margegoed: {}", input.description);
  Transaction booking;
  booking.company_id = input.company_id;
  booking.journal_id = input.journal_id;
  booking.description = text;
  booking.fiscal_year = input.period.fiscal_year;
  booking.period_number = input.period.period_number;
  booking.date = input.sale_date;
  booking.lines.push_back(sale_line(input, accounts.payment, DebitCredit::Debit, input.sale_price, text, input.buyer));
  // The sales line cannot overflow: it lies between the purchase price and the sale price.
  booking.lines.push_back(
      sale_line(input, accounts.sales, DebitCredit::Credit, input.sale_price - input.vat_on_margin, text, input.buyer));
  if (input.vat_on_margin.is_positive()) {
    booking.lines.push_back(sale_line(input, accounts.vat, DebitCredit::Credit, input.vat_on_margin,
                                      fmt::format("BTW marge: {}", input.description), std::nullopt));
  }
  booking.lines.push_back(sale_line(input, accounts.stock, DebitCredit::Credit, input.purchase_price,
                                    fmt::format("Uitboeken voorraad: {}", input.description), std::nullopt));
  booking.lines.push_back(sale_line(input, accounts.purchase, DebitCredit::Debit, input.purchase_price,
                                    fmt::format("Kostprijs margegoed: {}", input.description), std::nullopt));
  for (std::size_t i = 0; i < booking.lines.size(); ++i) booking.lines[i].line_nr = static_cast<std::int64_t>(i + 1);
  return booking;
}

namespace {

// A sale that passed every check that needs no write lock.
struct CheckedSale {
  SaleBookingInput input;  // all but the period, settled under the write lock
  SaleAccounts accounts;
  MarginVat figures;
  SaleFields fields;
};

// Steps of the sale up to the accounts, in the order their refusals are reported.
Result<CheckedSale> check_sale(const ledger::Books& storage, std::string_view company_id, const SellGoodBody& body) {
  CheckedSale sale;
  sale.fields = {TRY(parse_margin_date(body.sale_date)), body.sale_price, body.sale_relation_id};
  TRY(require_book_date("sale_date", sale.fields.sale_date));
  const Decimal sale_price = TRY(parse_price(body.sale_price, "sale_price"));
  TRY(require_at_least("sale_price", sale_price, 0));
  auto basis = TRY(find_sale_basis(storage.pool(), company_id, body.good_id));
  if (!basis) return fail(good_not_found(body.good_id));
  if (basis->status != kInStock) return fail(not_in_stock(basis->status));
  // A good is sold after it was bought; a stored date that does not read leaves nothing to compare.
  if (auto purchased = parse_date(basis->purchase_date, "%Y-%m-%d")) {
    TRY(require_not_before("sale_date", sale.fields.sale_date, "purchase_date", *purchased));
  }
  const Decimal purchase_price = read_stored_price(basis->purchase_price);
  // Only a stored price written by other means than the API can take the margin out of range.
  const std::optional<MarginVat> figures = compute_margin_vat(purchase_price, sale_price);
  if (!figures) return fail(DomainError::validation("Invalid sale_price"));
  sale.figures = *figures;
  sale.accounts = settle_accounts(storage.pool(), company_id, body);
  TRY(require_accounts(storage, company_id, sale.accounts));

  SaleBookingInput& input = sale.input;
  input.company_id = std::string(company_id);
  input.journal_id = body.journal_id.value_or("VERKAE");
  input.description = std::move(basis->description);
  input.sale_date = sale.fields.sale_date;
  input.sale_price = sale_price;
  input.purchase_price = purchase_price;
  input.vat_on_margin = figures->vat_on_margin;
  input.buyer = body.sale_relation_id;
  return sale;
}

// The claim, the booking and the link as one commit under the write lock, so a sale that fails
// part-way leaves the good in stock and the books untouched; the booking's number.
Result<std::int64_t> commit_sale(storage::Pool& pool, std::string_view good_id, CheckedSale& sale) {
  const std::string& company_id = sale.input.company_id;
  auto db = TRY(pool.begin_immediate());
  sale.input.period = TRY(fiscal::booking_period_of(db, company_id, sale.input.sale_date));
  const Transaction booking = sale_booking(sale.input, sale.accounts);
  // The claim is the sale's key: a good sold (or written off) meanwhile is not sold twice.
  if (!TRY(claim_for_sale(db, company_id, good_id, sale.fields))) {
    return fail(TRY(unclaimed_refusal(db, company_id, good_id)));
  }
  const std::int64_t number = TRY(posting::write_keyed(db, booking, posting::Source::MarginSale));
  TRY(link_booking(db, company_id, good_id, BookingOf::Sale, number));
  TRY(db.commit());
  return number;
}

}  // namespace

Result<SaleOutcome> sell_margin_good(const ledger::Books& storage, std::string_view company_id,
                                     const SellGoodBody& body) {
  CheckedSale sale = TRY(check_sale(storage, company_id, body));
  const std::int64_t number = TRY(commit_sale(storage.pool(), body.good_id, sale));
  const Date& day = sale.fields.sale_date;
  recompute_margin_period_totals(storage.pool(), company_id, static_cast<int>(day.year()),
                                 static_cast<unsigned>(day.month()));
  return SaleOutcome{number, sale.figures};
}

Result<void> write_off_margin_good(storage::Pool& pool, std::string_view company_id, std::string_view good_id) {
  // The claim is the check: only a good still in stock moves, so a sale running at the same
  // moment and this write-off cannot both succeed.
  if (TRY(claim_for_write_off(pool, company_id, good_id))) return {};
  return fail(TRY(unclaimed_refusal(pool, company_id, good_id)));
}

}  // namespace mendavor::margin
