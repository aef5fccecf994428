// The look into an uploaded audit file before it is imported (POST /api/v1/xaf/peek): its
// overview and the earlier import that importing it would be refused for, read in one pass that
// keeps none of the file's bookings.
#pragma once

#include <string_view>

#include "core/result.h"
#include "storage/pool.h"
#include "xaf/audit_file_reader.h"

namespace mendavor::xaf {

// overview_of the file, with `already_imported` as earlier_import_of gives it for `company`, but
// an XAF 3.2 file's bookings are counted and held against the company's register as the reader
// hands them on, then dropped: the peek of a file of any size holds a batch of bookings at a time
// rather than all of them. Failure: the reader's (Import), or Storage.
Result<AuditFileOverview> peek_audit_file(storage::Pool& pool, std::string_view company, std::string_view sha256,
                                          std::string_view bytes);

}  // namespace mendavor::xaf
