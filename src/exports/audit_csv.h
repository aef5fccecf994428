// The audit trail of a company as a CSV file: a UTF-8 byte-order mark, a header line, then one
// line per entry in the order given, fields separated by ';', every field quoted (core/csv_cells.h)
// and an absent one empty.
#pragma once

#include <string>
#include <vector>

#include "storage/audit_log.h"

namespace mendavor::exports {

std::string audit_csv(const std::vector<storage::AuditEntry>& entries);

}  // namespace mendavor::exports
