// The revaluation booking: its lines, its totals and the one transaction that stores them.
#include "bookings/revaluation_booking.h"

#include <fmt/format.h>

#include "currency/base_currency.h"
#include "currency/revaluation.h"
#include "ledger/fiscal_calendar.h"
#include "posting/post_booking.h"
#include "storage/pool.h"
#include "storage/settings.h"

namespace mendavor::bookings {
using currency::RevaluationItem;

namespace {

constexpr std::string_view kKeepDeltaSql =
    "INSERT INTO fx_revaluations (company_id, transaction_id, account_id, relation_id, invoice_ref, currency, delta) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

// A grown receivable or a shrunk payable is worth more to the company.
bool is_gain(const RevaluationItem& item) {
  return item.delta.is_positive() != item.is_payable();
}

// The item account's side: a grown item on its own side (debit for a receivable, credit for a
// payable), a shrunk one on the other.
DebitCredit item_side(const RevaluationItem& item) {
  return item.delta.is_positive() == item.is_payable() ? DebitCredit::Credit : DebitCredit::Debit;
}

struct Accounts {
  std::string gain, loss, journal;
};

Transaction revaluation_booking(std::string_view company, std::int32_t year, std::uint8_t period, const Date& day,
                                std::string_view base, const Accounts& accounts,
                                const std::vector<RevaluationItem>& items) {
  Transaction booking{.company_id = std::string(company),
                      .journal_id = accounts.journal,
                      .description = fmt::format("Herwaardering vreemde valuta — periode {}/{}", period, year),
                      .period_number = period,
                      .fiscal_year = year,
                      .date = day,
                      .currency = std::string(base)};
  std::int64_t line_nr = 0;
  for (const auto& item : items) {
    Decimal amount = item.delta.abs();
    DebitCredit side = item_side(item);
    TransactionLine line{
        .account_id = item.account_id,
        .doc_ref = item.invoice_ref,
        .effective_date = day,
        .description = fmt::format("Koersverschil {} factuur {}", item.currency, item.invoice_ref.value_or("-")),
        .amount = amount,
        .debit_credit = side,
        .relation_id = item.relation_id,
        .invoice_ref = item.invoice_ref,
        .base_amount = amount};
    TransactionLine counter = line;
    line.line_nr = ++line_nr;
    counter.line_nr = ++line_nr;
    counter.account_id = is_gain(item) ? accounts.gain : accounts.loss;
    counter.doc_ref.reset();
    counter.debit_credit = opposite(side);
    booking.lines.push_back(std::move(line));
    booking.lines.push_back(std::move(counter));
  }
  return booking;
}

}  // namespace

Result<RevaluationPosting> apply_revaluation(storage::Pool& pool, std::string_view company_id, std::int32_t year,
                                             std::uint8_t period, const Date& rate_date) {
  // The write lock first, and everything read through it: a second apply waits here and then
  // sees this one's deltas as booked.
  auto db = TRY(pool.begin_immediate());
  auto items = TRY(currency::compute_revaluation_items(db, company_id, year, period, rate_date));
  RevaluationPosting posting{.count = static_cast<std::int64_t>(items.size())};
  if (items.empty()) return posting;
  Accounts accounts{storage::get_setting(db, company_id, "fx_gain_account", "80090"),
                    storage::get_setting(db, company_id, "fx_loss_account", "40090"),
                    storage::get_setting(db, company_id, "fx_journal_id", "MEMO")};
  std::string base = storage::get_setting(db, company_id, "base_currency", kBaseCurrency);
  // The booking lies in the period it revalues: on the rate date when that falls in the period,
  // else on the period's last day (a rate of a later day revalues the period as well).
  const ledger::PeriodDays days = TRY(ledger::period_days(db, company_id, year, period));
  const bool inside = days.first_day <= rate_date && rate_date <= days.last_day;
  Transaction booking =
      revaluation_booking(company_id, year, period, inside ? rate_date : days.last_day, base, accounts, items);
  // The deltas kept with the booking are its key: a second run books only a further change.
  const std::int64_t id = TRY(posting::write_keyed(db, booking, posting::Source::Revaluation));
  for (const auto& item : items) {
    TRY(db.execute(kKeepDeltaSql,
                   {company_id, id, item.account_id, item.relation_id, item.invoice_ref, item.currency, item.delta}));
    Decimal& total = is_gain(item) ? posting.total_gain : posting.total_loss;
    auto sum = total.checked_add(item.delta.abs());
    if (!sum) return fail(DomainError::validation("error.currency.amount_out_of_range"));
    total = *sum;
  }
  TRY(db.commit());
  posting.transaction_id = id;
  return posting;
}

}  // namespace mendavor::bookings
