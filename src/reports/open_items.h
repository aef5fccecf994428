// Debtors and creditors: per relation, what is open on the receivable (debtors) or payable
// (creditors) accounts at the end of a fiscal year. The accounts are those whose id matches the
// setting `debtor_account_pattern` ("130%") or `creditor_account_pattern` ("160%"), an SQL LIKE
// pattern. Lines are netted per relation over that year and every earlier one (any period,
// openings included): a year-end close carries the accounts' balances into the next year on lines
// without a relation, so last year's open invoices stay on the list only through their own lines.
// Invoice references and dates play no part. Each line counts with its base-currency amount where
// it has one, as the trial balance counts it; a line in another currency also adds its own amount
// under its currency beside. The annual accounts embed both; the aging report reuses the selection.
//
//   auto debtors = TRY(reports::debtors_report(pool, "acme", 2024));
//
// Failure: Storage from the statement, Internal when a total leaves the decimal range.
// Thread-safe; the records are values.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/result.h"
#include "reports/report_store.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::reports {

enum class OpenItemsKind { Debtors, Creditors };

// "debtors" or "creditors".
std::string_view kind_name(OpenItemsKind kind);

// What a relation's lines in one foreign currency add up to in that currency, signed as the
// figure it stands beside (a balance, an aging total).
struct ForeignAmount {
  std::string currency;
  Decimal amount;
};

// The foreign amounts of one relation being folded, by currency code.
class ForeignTotals {
 public:
  // Adds `line`'s own amount (negated unless its side is `positive_side`) under its booking's
  // currency when the line has a base amount and that currency is not `base_currency`. An amount
  // that does not parse counts as zero. False with `overflow` set when the sum leaves the range.
  bool add(const OpenItemLine& line, std::string_view base_currency, std::string_view positive_side,
           std::optional<DomainError>& overflow);
  // Adds `amount`, signed already, under `currency` unless that is empty or `base_currency`.
  bool add_signed(std::string_view currency, const Decimal& amount, std::string_view base_currency,
                  std::optional<DomainError>& overflow);
  // The currencies whose amounts are not zero, by code.
  std::vector<ForeignAmount> listed() const;

 private:
  std::map<std::string, Decimal, std::less<>> by_currency_;
};

struct OpenItem {
  std::string relation_id;
  std::optional<std::string> relation_name;  // nothing when the relation has no `relations` row
  Decimal debit;
  Decimal credit;
  Decimal balance;                             // debtors: debit - credit; creditors: credit - debit
  std::vector<ForeignAmount> foreign_amounts;  // the foreign lines' own amounts, signed as `balance`
};

struct OpenItems {
  OpenItemsKind kind = OpenItemsKind::Debtors;
  std::int32_t fiscal_year = 0;
  std::vector<OpenItem> items;  // relations with a non-zero balance, by id in byte order
  Decimal total_open;           // the sum of the items' balances
};

// Each relation's lines of posted bookings of the year and the years before it on the matching
// accounts, counted with their base-currency amount where they have one: "Debit" lines add to
// `debit`, any other side to `credit`; an amount that does not parse counts as zero. Read from the
// relation totals the schema keeps (reports/relation_sums.h) where they stand for the lines, else
// from the lines.
Result<OpenItems> open_items_report(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                    OpenItemsKind kind);
Result<OpenItems> debtors_report(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year);
Result<OpenItems> creditors_report(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year);

}  // namespace mendavor::reports
