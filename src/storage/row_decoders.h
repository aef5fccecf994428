// Decoding of table rows into the domain records.
//
// Each decoder reads its columns in a fixed order, so that the first fault decides the error.
// Data faults (a date that is no date, an unknown variant name) are Storage errors with fixed
// texts; a missing column or a NULL in a required column is a fault of the query and comes back
// as Internal.
#pragma once

#include "core/records.h"
#include "core/result.h"
#include "storage/row.h"

#include <vector>

namespace mendavor::storage {

// A `transactions` row; lines stay empty.
Result<Transaction> read_transaction_row(const Row& row);
Result<TransactionLine> read_transaction_line_row(const Row& row);
Result<Journal> read_journal_row(const Row& row);
Result<LedgerAccount> read_ledger_account_row(const Row& row);
Result<VatCode> read_vat_code_row(const Row& row);
Result<FiscalPeriod> read_fiscal_period_row(const Row& row);
// A `relations` row; bank accounts stay empty.
Result<Relation> read_relation_row(const Row& row);
Result<BankAccount> read_bank_account_row(const Row& row);

// Decodes every row with `decode`; the first failure fails the whole list.
template <class Decode>
auto decode_rows(const std::vector<Row>& rows, Decode decode)
    -> Result<std::vector<typename decltype(decode(std::declval<const Row&>()))::value_type>> {
  std::vector<typename decltype(decode(std::declval<const Row&>()))::value_type> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    auto item = decode(row);
    if (!item) return std::unexpected(std::move(item).error());
    out.push_back(std::move(*item));
  }
  return out;
}

}  // namespace mendavor::storage
