// The VAT code store.
#include "ledger/books.h"
#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::ledger {

Result<std::optional<VatCode>> Books::get_vat_code(std::string_view company_id, std::string_view id) const {
  auto row = TRY(pool().fetch_optional("SELECT * FROM vat_codes WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  if (!row) return std::optional<VatCode>{};
  return TRY(storage::read_vat_code_row(*row));
}

Result<std::vector<VatCode>> Books::list_vat_codes(std::string_view company_id) const {
  auto rows = TRY(pool().fetch_all("SELECT * FROM vat_codes WHERE company_id = ?1 ORDER BY id", {company_id}));
  return storage::decode_rows(rows, storage::read_vat_code_row);
}

namespace {
template <class Db>
Result<void> write_vat_code(Db& db, const VatCode& code) {
  TRY(db.execute(
      "INSERT INTO vat_codes (company_id, id, description, rate, to_pay_account_id, to_claim_account_id) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      {code.company_id, code.id, code.description, code.rate, code.to_pay_account_id, code.to_claim_account_id}));
  return {};
}
}  // namespace

Result<void> Books::insert_vat_code(const VatCode& code) const {
  return write_vat_code(pool(), code);
}

Result<void> insert_vat_code(storage::DbTransaction& db, const VatCode& code) {
  return write_vat_code(db, code);
}

Result<bool> vat_code_exists(storage::DbTransaction& db, std::string_view company_id, std::string_view id) {
  auto count = TRY(db.fetch_int("SELECT COUNT(*) FROM vat_codes WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  return count > 0;
}

namespace {
template <class Db>
Result<bool> rewrite_vat_code(Db& db, const VatCode& code) {
  const std::int64_t changed = TRY(db.execute(
      "UPDATE vat_codes SET description = ?3, rate = ?4, to_pay_account_id = ?5, to_claim_account_id = ?6 "
      "WHERE company_id = ?1 AND id = ?2",
      {code.company_id, code.id, code.description, code.rate, code.to_pay_account_id, code.to_claim_account_id}));
  return changed > 0;
}
}  // namespace

Result<bool> Books::update_vat_code(const VatCode& code) const {
  return rewrite_vat_code(pool(), code);
}

Result<bool> update_vat_code(storage::DbTransaction& db, const VatCode& code) {
  return rewrite_vat_code(db, code);
}

namespace {
template <class Db>
Result<void> remove_vat_code(Db& db, std::string_view company_id, std::string_view id) {
  TRY(db.execute("DELETE FROM vat_codes WHERE company_id = ?1 AND id = ?2", {company_id, id}));
  return {};
}
}  // namespace

Result<void> Books::delete_vat_code(std::string_view company_id, std::string_view id) const {
  return remove_vat_code(pool(), company_id, id);
}

Result<void> delete_vat_code(storage::DbTransaction& db, std::string_view company_id, std::string_view id) {
  return remove_vat_code(db, company_id, id);
}

}  // namespace mendavor::ledger
