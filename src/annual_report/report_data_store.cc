// The data set's own statements, with bound parameters only.
#include "annual_report/report_data_store.h"

#include "storage/row.h"

namespace mendavor::annual_report::store {

Result<std::vector<MappedAccount>> list_mapped_accounts(storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(
      pool.fetch_all("SELECT sa.section_id, sa.account_id, sa.sub_label, la.id IS NOT NULL AS in_chart, la.description "
                     "FROM annual_report_section_accounts sa "
                     "LEFT JOIN ledger_accounts la ON la.company_id = sa.company_id AND la.id = sa.account_id "
                     "WHERE sa.company_id = ?1 ORDER BY sa.section_id, sa.sort_order, sa.account_id",
                     {company_id}));
  std::vector<MappedAccount> accounts;
  accounts.reserve(rows.size());
  for (const storage::Row& row : rows) {
    MappedAccount account{
        .section_id = TRY(row.int64("section_id")),
        .account_id = TRY(row.text("account_id")),
        .sub_label = TRY(row.optional_text("sub_label")),
    };
    if (TRY(row.boolean("in_chart"))) account.description = TRY(row.text("description"));
    accounts.push_back(std::move(account));
  }
  return accounts;
}

}  // namespace mendavor::annual_report::store
