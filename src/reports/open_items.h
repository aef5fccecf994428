// Debtors and creditors: per relation, what is open on the receivable (debtors) or payable
// (creditors) accounts in one fiscal year. The accounts are those whose id matches the setting
// `debtor_account_pattern` ("130%") or `creditor_account_pattern` ("160%"), an SQL LIKE pattern.
// Lines are netted per relation over the whole year (any period, the opening included); invoice
// references and dates play no part. The annual accounts embed both; the aging report reuses the
// selection.
//
//   auto debtors = TRY(reports::debtors_report(pool, "acme", 2024));
//
// Failure: Storage from the statement, Internal when a total leaves the decimal range.
// Thread-safe; the records are values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::reports {

enum class OpenItemsKind { Debtors, Creditors };

// "debtors" or "creditors".
std::string_view kind_name(OpenItemsKind kind);

struct OpenItem {
  std::string relation_id;
  std::optional<std::string> relation_name;  // nothing when the relation has no `relations` row
  Decimal debit;
  Decimal credit;
  Decimal balance;  // debtors: debit - credit; creditors: credit - debit
};

struct OpenItems {
  OpenItemsKind kind = OpenItemsKind::Debtors;
  std::int32_t fiscal_year = 0;
  std::vector<OpenItem> items;  // relations with a non-zero balance, by id in byte order
  Decimal total_open;           // the sum of the items' balances
};

// Each relation's lines of posted bookings of the year on the matching accounts, counted with
// their own amount (not the base-currency one): "Debit" lines add to `debit`, any other side to
// `credit`; an amount that does not parse counts as zero.
Result<OpenItems> open_items_report(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                    OpenItemsKind kind);
Result<OpenItems> debtors_report(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year);
Result<OpenItems> creditors_report(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year);

}  // namespace mendavor::reports
