// The two bookings of a year close: the result booking that carries the year's result from the
// result account into equity, and the opening booking of the next year from the balances.
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/records.h"
#include "core/result.h"

namespace mendavor::fiscal {

// The accounts and journals a close books with.
struct CloseAccounts {
  std::string result_account;
  std::string equity_account;
  std::string memo_journal;
  std::string opening_journal;
};

// The description prefixes that mark a close's bookings; a rerun finds them by these.
std::string result_booking_description(std::int32_t year);        // "Year-end closing {year} - result to equity"
std::string opening_booking_description(std::int32_t next_year);  // "Opening balance {next_year}"

// The memorial booking of `result` in `period` of `year` (the period of its last day), dated
// `year_end`, two lines: a profit (or zero) debits the result account and credits equity, a loss
// the other way round, both for the absolute amount.
Transaction result_booking(std::string_view company_id, const CloseAccounts& accounts, std::int32_t year,
                           std::uint8_t period, const Date& year_end, const Decimal& result);

// The opening booking of `next_year` in period 0, dated `next_start` (the year's first day): one
// line per account whose balance (debit positive) is at least 0.001 away from zero, in byte order
// of the account ids, debit for a positive balance and credit for a negative one, numbered from 1.
// No lines when no balance qualifies. NotBalanced(debit, credit) when the lines do not balance.
Result<Transaction> opening_booking(std::string_view company_id, std::string_view journal_id, std::int32_t next_year,
                                    const Date& next_start, const std::unordered_map<std::string, Decimal>& balances);

}  // namespace mendavor::fiscal
