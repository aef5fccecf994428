// The debit totals of a page of bookings.
#include "ledger/debit_totals.h"

#include <string>

#include "core/validation.h"

namespace mendavor::ledger {

Result<std::unordered_map<std::int64_t, Decimal>> debit_totals(storage::Pool& pool, std::string_view company_id,
                                                               std::span<const std::int64_t> ids) {
  std::unordered_map<std::int64_t, Decimal> totals;
  if (ids.empty()) return totals;
  std::string sql =
      "SELECT transaction_id, amount FROM transaction_lines WHERE company_id = ?1 AND debit_credit = 'Debit' "
      "AND transaction_id IN (";
  storage::Params params{company_id};
  params.reserve(ids.size() + 1);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) sql += ',';
    sql += '?' + std::to_string(i + 2);
    params.emplace_back(ids[i]);
  }
  sql += ')';
  auto rows = TRY(pool.fetch_all(sql, params));
  for (const storage::Row& row : rows) {
    auto id = row.lenient_int64("transaction_id");
    if (!id) continue;
    Decimal& total = totals[*id];
    auto amount = Decimal::parse(trim_white_space(row.lenient_text("amount").value_or("")));
    if (!amount) continue;
    if (auto sum = total.checked_add(*amount)) total = *sum;
  }
  return totals;
}

}  // namespace mendavor::ledger
