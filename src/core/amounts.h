// Small helpers that modules of several areas share: debit and credit totals of booking lines
// read from the database as text, signed balances per account of such lines, and a calendar date
// from year, month and day numbers with the error key the front end translates.
//
// Pure functions (apart from one warning line on an overflowing total); thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/result.h"

namespace mendavor {

// A stored amount text trimmed of white space and parsed as a plain decimal; zero (without
// fraction digits) when it is empty or does not parse.
Decimal amount_or_zero(std::string_view text);

// One booking line as the database gives it: the side ("Debit" or "Credit") and the amount text.
using SideAmount = std::pair<std::string, std::string>;

struct DebitCreditTotals {
  Decimal debit;
  Decimal credit;
  friend bool operator==(const DebitCreditTotals&, const DebitCreditTotals&) = default;
};

// Adds the amounts of the "Debit" rows and of the "Credit" rows (sides compared byte for byte).
// An amount is trimmed of white space and parsed as a plain decimal; an empty or unparsable one
// counts as zero, and a row with any other side adds nothing. Never fails: an amount that would
// take a total past the decimal range is left out of it and reported at warn level (real
// bookkeeping amounts never get there; a silent wrap would be worse than a visible gap).
DebitCreditTotals sum_debit_credit_amounts(std::span<const SideAmount> rows);

// One booking line as the database gives it, with its account.
struct AccountSideAmount {
  std::string account_id;
  std::string side;    // "Debit" or "Credit"
  std::string amount;  // the stored text
};

// The signed balance of every account that occurs in `rows` (debit positive): each amount is
// trimmed of white space and parsed as a plain decimal (unparsable counts as zero); a side of
// exactly "Debit" adds it, any other side subtracts it. An account whose amounts are all zero or
// unreadable still gets its entry, zero. Never fails: an amount that would take a balance past
// the decimal range is left out of it and reported at warn level.
std::unordered_map<std::string, Decimal> sum_signed_amounts_by_account(std::span<const AccountSideAmount> rows);

// The date year-month-day when it exists in the proleptic Gregorian calendar (years -32767 to
// 32767). Failure: Validation "error.invalid_date|year={year}&month={month}&day={day}" with the
// numbers as passed.
Result<Date> date_from_ymd(std::int32_t year, std::uint32_t month, std::uint32_t day);

}  // namespace mendavor
