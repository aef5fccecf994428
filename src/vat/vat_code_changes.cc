// The checked changes of VAT codes.
#include "vat/vat_code_changes.h"

#include "storage/sqlite_storage.h"

namespace mendavor::vat {

Result<void> create_vat_code(const storage::SqliteStorage& storage, const VatCode& code) {
  if (TRY(storage.get_vat_code(code.company_id, code.id))) return fail(DomainError::already_exists("VatCode", code.id));
  if (auto inserted = storage.insert_vat_code(code); !inserted) {
    // Another request may have stored the same id since the look-up.
    if (TRY(storage.get_vat_code(code.company_id, code.id))) {
      return fail(DomainError::already_exists("VatCode", code.id));
    }
    return inserted;
  }
  return {};
}

Result<void> update_vat_code(const storage::SqliteStorage& storage, const VatCode& code) {
  if (!TRY(storage.update_vat_code(code))) return fail(DomainError::not_found("VatCode", code.id));
  return {};
}

Result<void> delete_vat_code(const storage::SqliteStorage& storage, std::string_view company_id, std::string_view id) {
  if (!TRY(storage.get_vat_code(company_id, id))) return fail(DomainError::not_found("VatCode", std::string(id)));
  return storage.delete_vat_code(company_id, id);
}

Result<RateOnDay> rate_on_day(const storage::SqliteStorage& storage, std::string_view company_id,
                              std::string_view vat_code_id, std::string_view date) {
  if (auto dated = TRY(find_rate_in_force(storage.pool(), company_id, vat_code_id, date))) {
    return RateOnDay{std::move(dated), {}};
  }
  auto code = TRY(storage.get_vat_code(company_id, vat_code_id));
  if (!code) return fail(DomainError::not_found("VatCode", std::string(vat_code_id)));
  return RateOnDay{std::nullopt, code->rate};
}

}  // namespace mendavor::vat
