// The UBL sales invoice of one booking, gathered from the books: the checks that the booking may
// be invoiced, the walk over its lines, the parties, and the file name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "ledger/books.h"
#include "ubl/ubl_invoice_xml.h"

namespace mendavor::ubl {

struct UblInvoiceFile {
  std::string file_name;  // "invoice-{number}.xml", ASCII letters, digits, "-", "_" and "."
  std::string document;
};

// Gathers booking `id` of `company_id` and writes its invoice. Reads only, one statement after
// another (no transaction); thread-safe.
// Failure, the first that applies in this order: NotFound "Transaction" (no such booking),
// NotFound "Journal" (its journal is gone), Validation "error.ubl.not_sales_journal",
// "error.ubl.reversal_not_supported", "error.ubl.no_revenue", NotFound "Relation" (the relation a
// line names is gone); Storage when a statement fails; Export "amount out of range" when the
// totals do not fit the decimal type.
Result<UblInvoiceFile> load_ubl_invoice_data(const ledger::Books& books, std::string_view company_id, std::int64_t id);

// The company's own row of setting `key`, never company `default`'s; empty when there is none or
// the statement fails.
std::string read_company_setting(storage::Pool& pool, std::string_view company_id, std::string_view key);

}  // namespace mendavor::ubl
