// The statements of the analysis dimensions.
#include "dimensions/dimension_store.h"

#include "crypto/random.h"
#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::dimensions {
namespace {

constexpr std::string_view kList =
    "SELECT id, code, name, description, icon, sort_order, active, created_at, updated_at "
    "FROM analysis_dimensions WHERE company_id = ?1 ORDER BY sort_order, code";
constexpr std::string_view kInsert =
    "INSERT INTO analysis_dimensions (id, company_id, code, name, description, icon, sort_order, active) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
constexpr std::string_view kUpdate =
    "UPDATE analysis_dimensions SET code = COALESCE(?1, code), name = COALESCE(?2, name), "
    "description = CASE WHEN ?3 = 1 THEN ?4 ELSE description END, icon = CASE WHEN ?5 = 1 THEN ?6 ELSE icon END, "
    "sort_order = COALESCE(?7, sort_order), active = COALESCE(?8, active), updated_at = ?9 "
    "WHERE company_id = ?10 AND id = ?11";
constexpr std::string_view kDelete = "DELETE FROM analysis_dimensions WHERE company_id = ?1 AND id = ?2";

}  // namespace

Result<std::string> new_dimension_id() {
  return "dim_" + TRY(crypto::new_uuid_v4_simple());
}

Result<std::vector<Dimension>> list_dimensions(storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(pool.fetch_all(kList, {company_id}));
  return storage::decode_rows(rows, [](const storage::Row& row) -> Result<Dimension> {
    return Dimension{TRY(row.text("id")),
                     TRY(row.text("code")),
                     TRY(row.text("name")),
                     TRY(row.optional_text("description")),
                     TRY(row.optional_text("icon")),
                     TRY(row.int64("sort_order")),
                     TRY(row.boolean("active")),
                     TRY(row.text("created_at")),
                     TRY(row.text("updated_at"))};
  });
}

Result<void> insert_dimension(storage::Pool& pool, std::string_view company_id, std::string_view id,
                              const DimensionPayload& dimension) {
  TRY(pool.execute(kInsert, {id, company_id, dimension.code, dimension.name, dimension.description, dimension.icon,
                             dimension.sort_order, dimension.active}));
  return {};
}

Result<void> update_dimension(storage::Pool& pool, std::string_view company_id, const UpdateDimensionPayload& change,
                              std::string_view updated_at) {
  const std::int64_t changed = TRY(pool.execute(
      kUpdate, {change.code, change.name, change.description.present, change.description.value, change.icon.present,
                change.icon.value, change.sort_order, change.active, updated_at, company_id, change.id}));
  if (changed == 0) return fail(DomainError::not_found("AnalysisDimension", change.id));
  return {};
}

Result<void> delete_dimension(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  if (TRY(pool.execute(kDelete, {company_id, id})) == 0) {
    return fail(DomainError::not_found("AnalysisDimension", std::string(id)));
  }
  return {};
}

}  // namespace mendavor::dimensions
