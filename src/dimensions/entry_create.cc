#include "dimensions/entry_create.h"

#include "core/validation.h"

namespace mendavor::dimensions {
namespace {

// Trims code and name in place; `empty_key` when either is left empty.
Result<void> trim_code_and_name(std::string& code, std::string& name, std::string_view empty_key) {
  code = std::string(trim_white_space(code));
  name = std::string(trim_white_space(name));
  if (code.empty() || name.empty()) return fail(DomainError::validation(std::string(empty_key)));
  return {};
}

}  // namespace

Result<std::string> create_dimension(storage::Pool& pool, std::string_view company_id, DimensionPayload dimension) {
  TRY(trim_code_and_name(dimension.code, dimension.name, "error.analysis.dimension.code_or_name_empty"));
  auto id = TRY(new_dimension_id());
  TRY(insert_dimension(pool, company_id, id, dimension));
  return id;
}

Result<std::string> create_value(storage::Pool& pool, std::string_view company_id, ValuePayload value) {
  TRY(trim_code_and_name(value.code, value.name, "error.analysis.value.code_or_name_empty"));
  auto id = TRY(new_value_id());
  TRY(insert_value(pool, company_id, id, value));
  return id;
}

}  // namespace mendavor::dimensions
