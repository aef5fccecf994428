// The answer to a statement that a table's rule refused: the rules user input can break (a
// unique key, a reference, a CHECK) become the client's own error with the system's words, not
// a storage failure; SQLite's text goes to the log.
#pragma once

#include <optional>
#include <string_view>

#include "core/domain_error.h"

namespace mendavor::storage {

// For SQLite's extended result code `code` and its message `sqlite_text`:
//   UNIQUE or PRIMARY KEY  Conflict "error.conflict.duplicate|fields={columns}"
//                          "A record with the same {columns} already exists" (columns of the key
//                          without company_id, joined by " and "; "key" when SQLite names none)
//   FOREIGN KEY            Conflict "error.conflict.reference"
//   CHECK                  Validation "A value is not one the field allows"
// and nothing for any other code (a real storage failure). Logs SQLite's text at info level when
// it answers. Thread-safe.
std::optional<DomainError> constraint_error(int code, std::string_view sqlite_text);

}  // namespace mendavor::storage
