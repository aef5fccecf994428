// The statements of the VAT-return box mapping.
#include "vat/ob_mapping_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "ledger/reference_checks.h"
#include "storage/pool.h"

namespace mendavor::vat {

// Reads and replaces the accounts mapped to each return box, stored as one row per box and
// account. Listing folds the sorted rows into boxes; replacing deletes a box's rows and inserts
// the new set in one transaction, with the description repeated on each row.
Result<std::vector<ObBox>> list_ob_mapping(storage::Pool& pool, std::string_view company_id) {
  auto rows =
      TRY(pool.fetch_all("SELECT rubriek, account_id, description FROM ob_rubriek_mapping WHERE company_id = ?1 "
                         "ORDER BY rubriek, account_id",
                         {company_id}));
  std::vector<ObBox> boxes;
  for (const auto& row : rows) {
    std::string rubriek = TRY(row.text("rubriek"));
    // Comparing with the last box is enough only because the statement sorts by rubriek. The box's
    // description comes from its first row.
    if (boxes.empty() || boxes.back().rubriek != rubriek) {
      boxes.push_back({std::move(rubriek), {}, row.lenient_text("description").value_or("")});
    }
    boxes.back().account_ids.push_back(TRY(row.text("account_id")));
  }
  return boxes;
}

bool is_return_box(std::string_view rubriek) {
  return std::find(kReturnBoxes.begin(), kReturnBoxes.end(), rubriek) != kReturnBoxes.end();
}

Result<void> replace_ob_box(storage::Pool& pool, std::string_view company_id, std::string_view rubriek,
                            std::span<const std::string> account_ids, std::string_view description) {
  // An empty account list skips the box check, so rows stored under a name outside kReturnBoxes
  // can still be removed.
  if (!account_ids.empty() && !is_return_box(rubriek)) {
    return fail(DomainError::validation(fmt::format("error.vat.unknown_box|rubriek={}", rubriek)));
  }
  auto db = TRY(pool.begin_immediate());
  for (const std::string& account_id : account_ids) TRY(ledger::require_ledger_account(db, company_id, account_id));
  TRY(db.execute("DELETE FROM ob_rubriek_mapping WHERE company_id = ?1 AND rubriek = ?2", {company_id, rubriek}));
  std::set<std::string_view> written;
  for (const std::string& account_id : account_ids) {
    // A repeated account id is written once, at its first place. The set holds views into
    // `account_ids`, which outlives it.
    if (!written.insert(account_id).second) continue;
    TRY(
        db.execute("INSERT INTO ob_rubriek_mapping (company_id, rubriek, account_id, description) "
                   "VALUES (?1, ?2, ?3, ?4)",
                   {company_id, rubriek, account_id, description}));
  }
  return db.commit();
}

}  // namespace mendavor::vat
