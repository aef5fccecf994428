// The ICP listing's statement.
#include "vat/icp_store.h"

#include <fmt/format.h>

#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::vat {
namespace {

// A column that is not text does not come from the system's own writers; it counts as absent.
IcpLine read_icp_line_row(const storage::Row& row) {
  return {row.lenient_text("account_id").value_or(""),
          row.lenient_text("relation_id"),
          row.lenient_text("debit_credit").value_or(""),
          row.lenient_text("amount").value_or(""),
          row.lenient_text("relation_name"),
          row.lenient_text("tax_registration_country"),
          row.lenient_text("tax_ident")};
}

}  // namespace

Result<std::vector<IcpLine>> load_icp_lines(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                            int first_period, int last_period, std::span<const std::string> accounts) {
  storage::Params params{company_id, fiscal_year, first_period, last_period};
  std::string placeholders;
  for (const std::string& account : accounts) {
    placeholders += fmt::format("{}?{}", placeholders.empty() ? "" : ", ", params.size() + 1);
    params.emplace_back(account);
  }
  // CROSS JOIN fixes the order: the quarter's bookings, then their lines by the booking key; a
  // road through the account index would read the lines of every year.
  const std::string sql = fmt::format(
      "SELECT tl.account_id, tl.relation_id, tl.debit_credit, COALESCE(tl.base_amount, tl.amount) AS amount, "
      "r.name AS relation_name, r.tax_registration_country, r.tax_ident "
      "FROM transactions t "
      "CROSS JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
      "LEFT JOIN relations r ON r.company_id = tl.company_id AND r.id = tl.relation_id "
      "WHERE t.company_id = ?1 AND t.fiscal_year = ?2 AND t.period_number BETWEEN ?3 AND ?4 AND t.is_posted = 1 "
      "AND tl.account_id IN ({})",
      placeholders);
  return storage::decode_rows(TRY(pool.fetch_all(sql, params)), read_icp_line_row);
}

}  // namespace mendavor::vat
