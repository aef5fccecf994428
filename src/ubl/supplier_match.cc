// The two relation lookups of a purchase invoice's supplier.
#include "ubl/supplier_match.h"

namespace mendavor::ubl {
namespace {

std::optional<MatchedRelation> first_relation(storage::Pool& pool, std::string_view sql,
                                              const storage::Params& params) {
  auto row = pool.fetch_optional(sql, params);
  if (!row || !*row) return std::nullopt;
  auto id = (*row)->lenient_text("id");
  auto name = (*row)->lenient_text("name");
  if (!id || !name) return std::nullopt;
  return MatchedRelation{std::move(*id), std::move(*name)};
}

}  // namespace

std::optional<MatchedRelation> find_supplier_relation(storage::Pool& pool, std::string_view company_id,
                                                      const std::optional<std::string>& vat_id, std::string_view name) {
  if (vat_id) {
    auto by_vat = first_relation(
        pool, "SELECT id, name FROM relations WHERE company_id = ?1 AND tax_ident = ?2 LIMIT 1", {company_id, *vat_id});
    if (by_vat) return by_vat;
  }
  return first_relation(pool,
                        "SELECT id, name FROM relations WHERE company_id = ?1 AND LOWER(name) = LOWER(?2) LIMIT 1",
                        {company_id, name});
}

}  // namespace mendavor::ubl
