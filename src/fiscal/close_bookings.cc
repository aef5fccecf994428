// The result booking and the opening booking of a year close.
#include "fiscal/close_bookings.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace mendavor::fiscal {
namespace {

TransactionLine close_line(std::int64_t line_nr, std::string account, DebitCredit side, std::string description,
                           const Date& date, const Decimal& amount) {
  TransactionLine line;
  line.line_nr = line_nr;
  line.account_id = std::move(account);
  line.debit_credit = side;
  line.description = std::move(description);
  line.effective_date = date;
  line.amount = amount;
  return line;
}

Transaction close_booking(std::string_view company_id, std::string_view journal_id, std::string description,
                          std::int32_t year, std::uint8_t period, const Date& date) {
  Transaction booking;
  booking.company_id = std::string(company_id);
  booking.journal_id = std::string(journal_id);
  booking.description = std::move(description);
  booking.fiscal_year = year;
  booking.period_number = period;
  booking.date = date;
  return booking;
}

}  // namespace

std::string result_booking_description(std::int32_t year) {
  return fmt::format("Year-end closing {} - result to equity", year);
}

std::string opening_booking_description(std::int32_t next_year) {
  return fmt::format("Opening balance {}", next_year);
}

Transaction result_booking(std::string_view company_id, const CloseAccounts& accounts, std::int32_t year,
                           std::uint8_t period, const Date& year_end, const Decimal& result) {
  Transaction booking =
      close_booking(company_id, accounts.memo_journal, result_booking_description(year), year, period, year_end);
  if (result.is_negative()) {
    const Decimal loss = -result;
    booking.lines.push_back(
        close_line(1, accounts.equity_account, DebitCredit::Debit, fmt::format("Loss {}", year), year_end, loss));
    booking.lines.push_back(close_line(2, accounts.result_account, DebitCredit::Credit,
                                       fmt::format("Loss {} to equity", year), year_end, loss));
  } else {
    booking.lines.push_back(
        close_line(1, accounts.result_account, DebitCredit::Debit, fmt::format("Result {}", year), year_end, result));
    booking.lines.push_back(close_line(2, accounts.equity_account, DebitCredit::Credit,
                                       fmt::format("Result {} to equity", year), year_end, result));
  }
  return booking;
}

Result<Transaction> opening_booking(std::string_view company_id, std::string_view journal_id, std::int32_t next_year,
                                    const Date& next_start, const std::unordered_map<std::string, Decimal>& balances) {
  static const Decimal kSmallest = Decimal::from_parts(1, 3);  // 0.001
  std::vector<std::pair<std::string_view, Decimal>> kept;
  for (const auto& [account, balance] : balances) {
    if (balance.abs() >= kSmallest) kept.emplace_back(account, balance);
  }
  std::ranges::sort(kept, {}, [](const auto& entry) { return entry.first; });  // byte order

  Transaction booking =
      close_booking(company_id, journal_id, opening_booking_description(next_year), next_year, 0, next_start);
  Decimal debit;
  Decimal credit;
  for (const auto& [account, balance] : kept) {
    const DebitCredit side = balance.is_positive() ? DebitCredit::Debit : DebitCredit::Credit;
    const Decimal amount = balance.abs();
    // Each balance fits the decimal range, but a sum of them need not: such books cannot balance.
    auto& total = side == DebitCredit::Debit ? debit : credit;
    auto sum = total.checked_add(amount);
    if (!sum) return fail(DomainError::not_balanced(debit, credit));
    total = *sum;
    booking.lines.push_back(close_line(static_cast<std::int64_t>(booking.lines.size()) + 1, std::string(account), side,
                                       "Opening balance", next_start, amount));
  }
  if (debit != credit) return fail(DomainError::not_balanced(debit, credit));
  return booking;
}

}  // namespace mendavor::fiscal
