// Writing a booking's rows inside a database transaction the caller holds; shared by the journal
// store and the booking service, which adds its period check to the same transaction.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::storage {

// Inserts the booking row under `id` and every line (line numbers as given).
Result<void> insert_booking_rows(DbTransaction& db, const Transaction& booking, std::int64_t id);

}  // namespace mendavor::storage
