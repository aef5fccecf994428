// Decoding of table rows into the domain records.
//
// Each decoder reads its columns in a fixed order, so that the first fault decides the error.
// Data faults (a date that is no date, an unknown variant name) are Storage errors with fixed
// texts; a missing column or a NULL in a required column is a fault of the query and comes back
// as Internal.
#pragma once

#include "core/amounts.h"
#include "core/records.h"
#include "core/result.h"
#include "storage/row.h"

#include <type_traits>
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

// A booking line's `debit_credit` and `amount`, and with the account its `account_id`. Lenient: a
// column that is not text does not come from the system's own writers, and counts as empty.
SideAmount read_side_amount_row(const Row& row);
AccountSideAmount read_account_side_amount_row(const Row& row);

namespace detail {
template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};
}  // namespace detail

// Decodes every row with `decode`, in order. A decoder that can fail (one that returns a Result)
// gives a Result: the first failure fails the whole list. A lenient decoder (one that returns the
// record itself) gives the list.
template <class Decode>
auto decode_rows(const std::vector<Row>& rows, Decode decode) {
  using Decoded = std::invoke_result_t<Decode&, const Row&>;
  if constexpr (detail::IsResult<Decoded>::value) {
    using List = std::vector<typename Decoded::value_type>;
    List out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
      auto item = decode(row);
      if (!item) return Result<List>(std::unexpected(std::move(item).error()));
      out.push_back(std::move(*item));
    }
    return Result<List>(std::move(out));
  } else {
    std::vector<Decoded> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(decode(row));
    return out;
  }
}

}  // namespace mendavor::storage
