// The KOR statements.
#include "vat/kor_store.h"

#include "storage/pool.h"
#include "storage/row_decoders.h"
#include "storage/settings.h"

namespace mendavor::vat {
namespace {

Result<void> set_kor_setting(storage::DbTransaction& db, std::string_view company_id, std::string_view key,
                             std::string_view value) {
  return storage::save_setting_value(db, company_id, key, value, "");
}

}  // namespace

Result<std::vector<SideAmount>> load_kor_turnover_lines(storage::Pool& pool, std::string_view company_id,
                                                        std::int32_t fiscal_year) {
  // CROSS JOIN fixes the order: the year's bookings, their lines by the booking key, then each
  // line's account by its key. A road through the accounts would read the lines of every year.
  auto rows =
      TRY(pool.fetch_all("SELECT tl.debit_credit, COALESCE(tl.base_amount, tl.amount) AS amount "
                         "FROM transactions t "
                         "CROSS JOIN transaction_lines tl ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
                         "CROSS JOIN ledger_accounts la ON la.company_id = tl.company_id AND la.id = tl.account_id "
                         "WHERE t.company_id = ?1 AND t.fiscal_year = ?2 AND t.is_posted = 1 AND la.id LIKE '8%'",
                         {company_id, fiscal_year}));
  return storage::decode_rows(rows, storage::read_side_amount_row);
}

Result<void> set_kor_settings(storage::Pool& pool, std::string_view company_id, std::span<const KorSetting> settings) {
  auto db = TRY(pool.begin());
  for (const KorSetting& setting : settings) TRY(set_kor_setting(db, company_id, setting.key, setting.value));
  return db.commit();
}

}  // namespace mendavor::vat
