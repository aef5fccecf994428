// The statements of the analysis values.
#include "dimensions/value_store.h"

#include "crypto/random.h"
#include "dimensions/line_tags.h"
#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::dimensions {
namespace {

constexpr std::string_view kList =
    "SELECT id, dimension_id, code, name, description, parent_id, status, start_date, end_date, lead_user_id, "
    "budget_amount, created_at, updated_at FROM analysis_values WHERE company_id = ?1 "
    "AND (?2 = 0 OR dimension_id = ?3) AND (?4 = 1 OR status = 'active') ORDER BY code";
constexpr std::string_view kInsert =
    "INSERT INTO analysis_values (id, company_id, dimension_id, code, name, description, parent_id, start_date, "
    "end_date, lead_user_id, budget_amount) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
constexpr std::string_view kUpdate =
    "UPDATE analysis_values SET code = COALESCE(?1, code), name = COALESCE(?2, name), "
    "description = CASE WHEN ?3 = 1 THEN ?4 ELSE description END, "
    "parent_id = CASE WHEN ?5 = 1 THEN ?6 ELSE parent_id END, status = COALESCE(?7, status), "
    "start_date = CASE WHEN ?8 = 1 THEN ?9 ELSE start_date END, end_date = CASE WHEN ?10 = 1 THEN ?11 ELSE end_date "
    "END, "
    "lead_user_id = CASE WHEN ?12 = 1 THEN ?13 ELSE lead_user_id END, "
    "budget_amount = CASE WHEN ?14 = 1 THEN ?15 ELSE budget_amount END, updated_at = ?16 "
    "WHERE company_id = ?17 AND id = ?18";
constexpr std::string_view kDelete = "DELETE FROM analysis_values WHERE company_id = ?1 AND id = ?2";

}  // namespace

Result<std::string> new_value_id() {
  return "av_" + TRY(crypto::new_uuid_v4_simple());
}

Result<std::vector<AnalysisValue>> list_values(storage::Pool& pool, std::string_view company_id,
                                               const ValueFilter& filter) {
  const bool by_dimension = !filter.dimension_id.empty();
  auto rows = TRY(pool.fetch_all(kList, {company_id, by_dimension, filter.dimension_id, filter.include_archived}));
  return storage::decode_rows(rows, [](const storage::Row& row) -> Result<AnalysisValue> {
    return AnalysisValue{TRY(row.text("id")),
                         TRY(row.text("dimension_id")),
                         TRY(row.text("code")),
                         TRY(row.text("name")),
                         TRY(row.optional_text("description")),
                         TRY(row.optional_text("parent_id")),
                         TRY(row.text("status")),
                         TRY(row.optional_text("start_date")),
                         TRY(row.optional_text("end_date")),
                         TRY(row.optional_text("lead_user_id")),
                         TRY(row.optional_text("budget_amount")),
                         TRY(row.text("created_at")),
                         TRY(row.text("updated_at"))};
  });
}

Result<void> insert_value(storage::Pool& pool, std::string_view company_id, std::string_view id,
                          const ValuePayload& value) {
  TRY(pool.execute(kInsert,
                   {id, company_id, value.dimension_id, value.code, value.name, value.description, value.parent_id,
                    value.start_date, value.end_date, value.lead_user_id, value.budget_amount}));
  return {};
}

Result<void> update_value(storage::Pool& pool, std::string_view company_id, const UpdateValuePayload& change,
                          std::string_view updated_at) {
  const std::int64_t changed = TRY(pool.execute(
      kUpdate,
      {change.code, change.name, change.description.present, change.description.value, change.parent_id.present,
       change.parent_id.value, change.status, change.start_date.present, change.start_date.value,
       change.end_date.present, change.end_date.value, change.lead_user_id.present, change.lead_user_id.value,
       change.budget_amount.present, change.budget_amount.value, updated_at, company_id, change.id}));
  if (changed == 0) return fail(DomainError::not_found("AnalysisValue", change.id));
  return {};
}

Result<void> delete_value(storage::Pool& pool, std::string_view company_id, std::string_view id) {
  if (TRY(count_tagged_lines(pool, company_id, id)) > 0) {
    return fail(DomainError::validation("error.analysis.value.in_use"));
  }
  if (TRY(pool.execute(kDelete, {company_id, id})) == 0) {
    return fail(DomainError::not_found("AnalysisValue", std::string(id)));
  }
  return {};
}

}  // namespace mendavor::dimensions
