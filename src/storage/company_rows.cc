#include "storage/company_rows.h"

#include <fmt/format.h>

namespace mendavor::storage {
namespace {

// A company that bulk work is still making or removing (company_batches.h) is found by nothing.
template <class Db>
Result<bool> exists(Db& db, std::string_view company_id) {
  return TRY(db.fetch_optional("SELECT 1 FROM companies WHERE id = ?1 AND unfinished IS NULL", {company_id}))
      .has_value();
}

// Any row with the id, unfinished ones too: an id that no new company may take.
template <class Db>
Result<bool> taken(Db& db, std::string_view company_id) {
  return TRY(db.fetch_optional("SELECT 1 FROM companies WHERE id = ?1", {company_id})).has_value();
}

template <class Db>
Result<void> require(Db& db, std::string_view company_id) {
  if (!TRY(exists(db, company_id))) return fail(DomainError::not_found("Company", std::string(company_id)));
  return {};
}

template <class Db>
Result<std::string> free_id(Db& db, const std::string& stamped) {
  constexpr int kMostInOneSecond = 1000;
  for (int n = 1; n <= kMostInOneSecond; ++n) {
    std::string id = n == 1 ? stamped : fmt::format("{}_{}", stamped, n);
    if (!TRY(taken(db, id))) return id;
  }
  return fail(DomainError::already_exists("Company", stamped));
}

}  // namespace

Result<std::string> free_company_id(DbTransaction& db, const std::string& stamped) {
  return free_id(db, stamped);
}

Result<std::string> free_company_id(Lease& db, const std::string& stamped) {
  return free_id(db, stamped);
}

Result<bool> company_id_taken(Pool& pool, std::string_view company_id) {
  return taken(pool, company_id);
}

Result<bool> company_id_taken(DbTransaction& db, std::string_view company_id) {
  return taken(db, company_id);
}

Result<bool> company_exists(Pool& pool, std::string_view company_id) {
  return exists(pool, company_id);
}

Result<bool> company_exists(DbTransaction& db, std::string_view company_id) {
  return exists(db, company_id);
}

Result<void> require_company(Pool& pool, std::string_view company_id) {
  return require(pool, company_id);
}

Result<void> require_company(DbTransaction& db, std::string_view company_id) {
  return require(db, company_id);
}

Result<void> require_company_row(DbTransaction& db, std::string_view company_id) {
  if (!TRY(taken(db, company_id))) return fail(DomainError::not_found("Company", std::string(company_id)));
  return {};
}

Result<std::optional<CompanyRow>> find_company(Pool& pool, std::string_view company_id) {
  auto row =
      TRY(pool.fetch_optional("SELECT name, city FROM companies WHERE id = ?1 AND unfinished IS NULL", {company_id}));
  if (!row) return std::optional<CompanyRow>{};
  return std::optional<CompanyRow>(CompanyRow{TRY(row->text("name")), TRY(row->optional_text("city"))});
}

Result<std::string> company_name_or_id(Pool& pool, std::string_view company_id) {
  auto company = TRY(find_company(pool, company_id));
  return company ? std::move(company->name) : std::string(company_id);
}

}  // namespace mendavor::storage
