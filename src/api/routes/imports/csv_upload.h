// read_csv_upload: the CSV file of an import request, taken from the multipart part "file".
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "imports/csv_rows.h"

namespace mendavor::api::import_routes {

// The rows (read_csv_text) of the first part whose name is exactly "file" (byte for byte); parts
// without a name or with another one are passed over, parts after it are not looked at. `body`
// is the request body, `boundary` its multipart boundary.
// Failure: Validation "error.no_csv_uploaded" when no part is named "file"; Validation
// "multipart: {reason}" when the body breaks off or is malformed before that part.
Result<imports::CsvRows> read_csv_upload(std::string_view body, std::string boundary);

}  // namespace mendavor::api::import_routes
