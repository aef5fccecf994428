// Creating a dimension or a value: code and name without white space at both ends, refused when
// either is left empty, under a new id.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "dimensions/dimension_store.h"
#include "dimensions/value_store.h"

namespace mendavor::dimensions {

// The new dimension's id. Failure: Validation "error.analysis.dimension.code_or_name_empty";
// new_dimension_id's and insert_dimension's.
Result<std::string> create_dimension(storage::Pool& pool, std::string_view company_id, DimensionPayload dimension);

// The new value's id. Failure: Validation "error.analysis.value.code_or_name_empty";
// new_value_id's and insert_value's.
Result<std::string> create_value(storage::Pool& pool, std::string_view company_id, ValuePayload value);

}  // namespace mendavor::dimensions
