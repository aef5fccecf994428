// The year close: look-ups, result booking, periods and opening booking in one write transaction.
#include "fiscal/year_close.h"

#include <fmt/format.h>

#include "core/amounts.h"
#include "fiscal/close_bookings.h"
#include "fiscal/year_end_store.h"
#include "fiscal/year_result.h"
#include "ledger/books.h"
#include "ledger/fiscal_calendar.h"
#include "posting/post_booking.h"
#include "storage/audit_log.h"
#include "storage/pool.h"
#include "storage/settings.h"

namespace mendavor::fiscal {
namespace {

CloseAccounts read_close_accounts(storage::DbTransaction& db, const YearCloseRequest& request) {
  const std::string& company = request.company_id;
  CloseAccounts accounts;
  accounts.result_account = storage::get_setting(db, company, "result_account", "99998");
  accounts.equity_account = storage::get_setting(db, company, "capital_account", "99997");
  accounts.memo_journal = storage::get_setting(db, company, "memo_journal", "MEMO");
  accounts.opening_journal = storage::get_setting(db, company, "opening_journal", "BEGIN");
  if (request.result_account_id) accounts.result_account = *request.result_account_id;
  if (request.capital_account_id) accounts.equity_account = *request.capital_account_id;
  return accounts;
}

// The close's own bookings land in the year it closes, so the closed-period rule does not apply
// to them (the source's rules); they are dated on the year's last day and the next year's first.
// The number is drawn in the close's transaction and is spent only if the close commits.
Result<std::int64_t> write_close_booking(storage::DbTransaction& db, const Transaction& booking) {
  return posting::write_keyed(db, booking, posting::Source::YearClose);
}

// Both accounts the close books on must be ledger accounts of the company before anything is
// booked: the next year's opening balance would carry a missing one into its figures.
Result<void> require_close_accounts(storage::DbTransaction& db, std::string_view company,
                                    const CloseAccounts& accounts) {
  const std::pair<std::string_view, const std::string&> named[] = {{"result_account_id", accounts.result_account},
                                                                   {"capital_account_id", accounts.equity_account}};
  for (const auto& [field, account] : named) {
    if (!TRY(ledger::ledger_account_exists(db, company, account))) {
      return fail(
          DomainError::validation(fmt::format("error.booking.unknown_account|field={}&value={}", field, account)));
    }
  }
  return {};
}

// The balances the opening booking carries over: every balance account, and on the result account
// whatever the profit-and-loss accounts still hold once the result booking is in (nothing when the
// result account is one of them; the year's result when it is a balance account).
Result<std::unordered_map<std::string, Decimal>> closing_balances(storage::DbTransaction& db, std::string_view company,
                                                                  std::int32_t year, const CloseAccounts& accounts) {
  auto balances = sum_signed_amounts_by_account(TRY(load_year_lines(db, company, year, AccountType::Balance)));
  auto profit_and_loss = TRY(load_year_lines(db, company, year, AccountType::ProfitLoss));
  Decimal& carried = balances[accounts.result_account];
  for (const auto& [account, balance] : sum_signed_amounts_by_account(profit_and_loss)) {
    auto sum = carried.checked_add(balance);
    if (!sum) return fail(DomainError::internal("the result account's balance overflows the decimal range"));
    carried = *sum;
  }
  return balances;
}

// Books the opening of `year + 1`; false when no balance qualified (nothing is written then).
Result<bool> book_opening(storage::DbTransaction& db, std::string_view company, std::int32_t year,
                          const CloseAccounts& accounts, const Date& next_start) {
  auto balances = TRY(closing_balances(db, company, year, accounts));
  Transaction opening = TRY(opening_booking(company, accounts.opening_journal, year + 1, next_start, balances));
  if (opening.lines.empty()) return false;
  TRY(ensure_opening_journal(db, company, accounts.opening_journal));
  TRY(write_close_booking(db, opening));
  return true;
}

}  // namespace

Result<YearCloseOutcome> close_year(storage::Pool& pool, const YearCloseRequest& request) {
  const std::string& company = request.company_id;
  const std::int32_t year = request.year;
  // Nothing is written for a year the calendar cannot hold (and year + 1 cannot overflow once
  // 31 December of `year` exists); the close's own dates are the company's fiscal year's.
  TRY(date_from_ymd(year, 12, 31));
  TRY(date_from_ymd(year + 1, 1, 1));

  auto db = TRY(pool.begin_immediate());
  const CloseAccounts accounts = read_close_accounts(db, request);
  TRY(require_close_accounts(db, company, accounts));
  YearCloseOutcome outcome;
  auto memo =
      TRY(find_marked_booking(db, company, year, accounts.memo_journal, fmt::format("Year-end closing {}%", year)));
  auto opening = TRY(find_marked_booking(db, company, year + 1, accounts.opening_journal,
                                         fmt::format("{}%", opening_booking_description(year + 1))));
  outcome.reused_opening = opening.has_value();
  outcome.net_result = TRY(year_result(TRY(load_year_lines(db, company, year, AccountType::ProfitLoss))));

  TRY(ledger::ensure_fiscal_periods(db, company, year));
  if (memo) {
    outcome.reused_memo = true;
    outcome.result_booking_id = *memo;
  } else if (!outcome.net_result.is_zero()) {  // a result of nothing needs no booking
    const ledger::DayInPeriod end = TRY(ledger::fiscal_year_last_day(db, company, year));
    outcome.result_booking_id = TRY(write_close_booking(
        db, result_booking(company, accounts, year, end.period.period_number, end.date, outcome.net_result)));
  }
  TRY(close_year_periods(db, company, year));
  TRY(ledger::ensure_fiscal_periods(db, company, year + 1));
  if (!request.skip_opening_balance && !outcome.reused_opening) {
    const Date next_start = TRY(ledger::fiscal_year_first_day(db, company, year + 1)).date;
    outcome.opening_balance_generated = TRY(book_opening(db, company, year, accounts, next_start));
  }
  TRY(db.commit());
  storage::insert_audit_log(pool, company, outcome.already_closed() ? "year_close_rerun" : "year_close", "fiscal_year",
                            std::to_string(year),
                            fmt::format("Result: {}; memo-reused: {}; opening-reused: {}", outcome.net_result,
                                        outcome.reused_memo, outcome.reused_opening));
  return outcome;
}

}  // namespace mendavor::fiscal
