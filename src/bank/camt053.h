// The CAMT.053 reader: an ISO 20022 bank-to-customer statement (XML) into the statement model,
// one statement per `Stmt`, one entry per `Ntry`.
#pragma once

#include <string_view>

#include "bank/bank_statement.h"
#include "core/result.h"

namespace mendavor::bank {

// Success: the statements with `source_format` Camt053, in document order (none for a document
// without `Stmt`). Failure: an Import error ("Failed to read CAMT.053 file: ...", "CAMT.053 parse
// error: ...", "Invalid amount '...': ...", "Invalid date '...': ..."); nothing of the file is
// returned then. Safe on any bytes: no DTD, no entities, no network.
Result<BankStatementFile> parse_camt053(std::string_view bytes);

}  // namespace mendavor::bank
