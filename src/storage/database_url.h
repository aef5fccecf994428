// Reading a database URL into connection options.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "storage/connection.h"

namespace mendavor::storage {

// "sqlite:PATH", "sqlite://PATH" or a bare PATH (percent-decoded), ":memory:", and "?mode=..."
// with ro, rw, rwc or memory. Failure: Storage "configuration error: ..." naming the fault.
Result<ConnectionOptions> parse_database_url(std::string_view url);

// The file path of the system's own URL form: the value without a leading "sqlite:".
std::string database_path_from_url(std::string_view url);

}  // namespace mendavor::storage
