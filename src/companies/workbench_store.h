// The statements of the accountant's workbench (/api/v1/workbench) that are its own: the
// scenario mark of a listed company. The workflow columns are written through the company
// administration's store (companies/company_store.h), the one writer of those columns.
//
// Each call borrows one pooled connection for its one statement; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::companies {

// COALESCE(is_scenario, 0) of the company whose id is exactly `company_id`; nothing when no
// company has that id. A value that is not an integer reads as 0 (an ordinary company).
// Failure: Storage with the database's text.
Result<std::optional<std::int64_t>> scenario_mark(storage::Pool& pool, std::string_view company_id);

}  // namespace mendavor::companies
