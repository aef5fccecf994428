// The values of the analysis dimensions: one cost centre, one project. Each function runs its
// statements on pooled connections (no transaction) and may run on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clearable.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}  // namespace mendavor::storage

namespace mendavor::dimensions {

// One row of `analysis_values`, without its company. The optional texts are kept as they were
// sent: no route reads a date or an amount out of them.
struct AnalysisValue {
  std::string id;
  std::string dimension_id;
  std::string code;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> parent_id;
  std::string status;  // "active" or "archived"
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
  std::optional<std::string> lead_user_id;
  std::optional<std::string> budget_amount;
  std::string created_at;
  std::string updated_at;

  friend bool operator==(const AnalysisValue&, const AnalysisValue&) = default;
};

// Which values a list holds: those of one dimension (all when empty), archived ones too or not.
struct ValueFilter {
  std::string_view dimension_id;
  bool include_archived = false;
};

// A new value as a request describes it (the body of its create route); stored as given, with
// status "active". `company_id` is the caller's to resolve.
struct ValuePayload {
  std::optional<std::string> company_id;
  std::string dimension_id;
  std::string code;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> parent_id;
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
  std::optional<std::string> lead_user_id;
  std::optional<std::string> budget_amount;
};

// A change of value `id` (the body of its update route): an empty optional keeps the column; the
// Clearable fields can also be cleared. A value never moves to another dimension. `company_id`
// is the caller's to resolve.
struct UpdateValuePayload {
  std::string id;
  std::optional<std::string> company_id;
  std::optional<std::string> code;
  std::optional<std::string> name;
  Clearable<std::string> description;
  Clearable<std::string> parent_id;
  std::optional<std::string> status;
  Clearable<std::string> start_date;
  Clearable<std::string> end_date;
  Clearable<std::string> lead_user_id;
  Clearable<std::string> budget_amount;
};

// "av_" and the 32 hexadecimal digits of a random version-4 UUID. Failure: Internal.
Result<std::string> new_value_id();

// The company's values that pass `filter`, by code (byte order; values of two dimensions that
// share a code come in no fixed order). Failure: Storage.
Result<std::vector<AnalysisValue>> list_values(storage::Pool& pool, std::string_view company_id,
                                               const ValueFilter& filter);

// Inserts the value under `id`. Failure: Storage (a dimension the company lacks, a code the
// dimension has already, a company that does not exist).
Result<void> insert_value(storage::Pool& pool, std::string_view company_id, std::string_view id,
                          const ValuePayload& value);

// Applies `change` to the company's value `change.id` and stamps `updated_at`. Failure: NotFound
// ("AnalysisValue", id) when the company has no such value; Storage (a status other than active
// or archived, a code already taken in the dimension).
Result<void> update_value(storage::Pool& pool, std::string_view company_id, const UpdateValuePayload& change,
                          std::string_view updated_at);

// Deletes the company's value `id` while no booking line carries it. Failure: Validation
// "error.analysis.value.in_use" when a line does (nothing deleted); NotFound ("AnalysisValue",
// id) when the company has no such value; Storage (a tag written between the count and the
// delete makes the database refuse it).
Result<void> delete_value(storage::Pool& pool, std::string_view company_id, std::string_view id);

}  // namespace mendavor::dimensions
