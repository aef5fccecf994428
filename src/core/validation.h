// The structural rules a booking and a relation must satisfy before they are stored.
// Pure functions: they read only their arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "core/result.h"

namespace mendavor {

// At least one line; no negative amount; an account on every line; debit total == credit total
// (by value: 10.00 balances 10). Only amount and debit_credit count.
// Failure: Validation ("Transaction must have at least one line", "Line {n} has negative amount
// {amount}", "Line {n} has empty account_id") or NotBalanced with both totals, each carrying the
// largest scale among the amounts added to it.
Result<void> validate_transaction(const Transaction& transaction);

// The running debit and credit totals of one booking's lines, under the rules validate_transaction
// applies to every line (the same texts); for callers that hold lines in another record.
class BookingLineTotals {
 public:
  // Adds the amount to its side. Failure: Validation "Line {n} has empty account_id", "Line {n}
  // overflows the booking total". A negative amount is added as it is: refusing it is the caller's.
  Result<void> add(std::int64_t line_nr, std::string_view account_id, const Decimal& amount, DebitCredit side);
  // Failure: NotBalanced with both totals.
  Result<void> require_balanced() const;

 private:
  Decimal debit_;
  Decimal credit_;
};

// A relation needs a name, then an id: Validation "Relation name cannot be empty" or
// "Relation ID cannot be empty".
Result<void> validate_relation(const Relation& relation);

// A new ledger account needs an id, then a description, that are not blank: Validation
// "Account ID cannot be empty" or "Account description cannot be empty".
Result<void> validate_ledger_account(const LedgerAccount& account);

// True when `text` is empty or only Unicode White_Space characters (UTF-8).
bool is_blank(std::string_view text);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` without Unicode White_Space at both ends (UTF-8).
std::string_view trim_white_space(std::string_view text);

// The words of `text`: the pieces between runs of Unicode White_Space (UTF-8), in order, none
// empty; views into `text`.
std::vector<std::string_view> split_at_white_space(std::string_view text);

// Appends `text` in double quotes with backslash escapes (\" \\ \n \r \t, other control
// characters as \u{hex}), the way error texts quote an offending value.
void append_debug_quoted(std::string& out, std::string_view text);

// An optional text the way audit details show one: None, or Some("...") quoted as above.
std::string debug_optional(const std::optional<std::string>& value);

}  // namespace mendavor
