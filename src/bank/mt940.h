// The MT940 reader: the text of a customer statement file into the statement model, one
// statement per message (each "{4:" block, and within it each ":20:"), one entry per ":61:" line.
#pragma once

#include <string>
#include <string_view>

#include "bank/bank_statement.h"
#include "core/result.h"

namespace mendavor::bank {

// Success: the statements with `source_format` Mt940 (none for a text without a usable block).
// Failure: an Import error naming the first faulty line; nothing of the file is returned then.
// The file keeps `text`: its entries' texts point into it. Pure; safe on any bytes and from any
// number of threads.
Result<BankStatementFile> parse_mt940(std::string text);

// The amount of a balance line, from `t`, the text after its five-character tag (mark, YYMMDD,
// currency, amount), signed by its mark: D (or d) gives a negative balance.
Result<Decimal> parse_mt940_balance(std::string_view t);

}  // namespace mendavor::bank
