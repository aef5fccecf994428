// The analysis dimensions of a company: the axes (cost centre, project, ...) whose values tag
// booking lines. Each function runs one statement on a pooled connection of its own (no
// transaction) and may run on any thread.
#pragma once

#include <cstdint>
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

// One row of `analysis_dimensions`, without its company.
struct Dimension {
  std::string id;
  std::string code;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> icon;
  std::int64_t sort_order = 0;
  bool active = true;
  std::string created_at;
  std::string updated_at;

  friend bool operator==(const Dimension&, const Dimension&) = default;
};

// A new dimension as a request describes it (the body of its create route); code and name are
// stored as given, `company_id` is the caller's to resolve.
struct DimensionPayload {
  std::optional<std::string> company_id;
  std::string code;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> icon;
  std::int64_t sort_order = 0;
  bool active = true;
};

// A change of dimension `id` (the body of its update route): an empty optional keeps the column;
// description and icon can also be cleared. `company_id` is the caller's to resolve.
struct UpdateDimensionPayload {
  std::string id;
  std::optional<std::string> company_id;
  std::optional<std::string> code;
  std::optional<std::string> name;
  Clearable<std::string> description;
  Clearable<std::string> icon;
  std::optional<std::int64_t> sort_order;
  std::optional<bool> active;
};

// "dim_" and the 32 hexadecimal digits of a random version-4 UUID. Failure: Internal when the
// system's random source fails.
Result<std::string> new_dimension_id();

// Every dimension of the company, active or not, by sort order and then code (byte order).
// Failure: Storage.
Result<std::vector<Dimension>> list_dimensions(storage::Pool& pool, std::string_view company_id);

// Inserts the dimension under `id`; both time stamps take the database's default. Failure:
// Storage (a code the company has already, a company that does not exist).
Result<void> insert_dimension(storage::Pool& pool, std::string_view company_id, std::string_view id,
                              const DimensionPayload& dimension);

// Applies `change` to the company's dimension `change.id` and stamps `updated_at` with
// `updated_at`. Failure: NotFound ("AnalysisDimension", id) when the company has no such
// dimension; Storage (a code already taken).
Result<void> update_dimension(storage::Pool& pool, std::string_view company_id, const UpdateDimensionPayload& change,
                              std::string_view updated_at);

// Deletes the company's dimension `id` and, by the schema's cascade, its values. Failure:
// NotFound ("AnalysisDimension", id) when the company has no such dimension; Storage when a
// booking line is tagged with it or with one of its values (the database refuses the whole
// statement: nothing is deleted).
Result<void> delete_dimension(storage::Pool& pool, std::string_view company_id, std::string_view id);

}  // namespace mendavor::dimensions
