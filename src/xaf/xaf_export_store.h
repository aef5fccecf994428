// The reads of the XAF export that the general stores do not offer in the form an export needs:
// all of a company's relations with their bank accounts in two statements, its accounts, the
// posted bookings of one journal and year with their lines (by index, newest booking first,
// lines in line order) in slices of a few thousand bookings, whatever the size of the books, and
// the journals that the year's bookings name without a row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "xaf/export_check.h"
#include "xaf/xaf_writer.h"

namespace mendavor::storage {
class Pool;
class DbTransaction;
}  // namespace mendavor::storage

namespace mendavor::xaf {

// Every relation of the company by id, each with its bank accounts by account number. Storage.
Result<std::vector<XafExportRelation>> load_export_relations(storage::Pool& pool, std::string_view company_id);

// Every ledger account of the company by id. Storage.
Result<std::vector<XafExportAccount>> load_export_accounts(storage::Pool& pool, std::string_view company_id);

// Takes each booking in turn; its failure ends the visit and is returned.
using ExportBookingVisitor = std::function<Result<void>(const XafExportTransaction&)>;

// Hands the posted bookings of `journal_id` in `fiscal_year` to `visit`, highest number first,
// each with its lines in line order, read in slices of a few thousand bookings so that only one
// slice is held; `reads` (a read transaction) keeps every slice, and a second visit, on the same
// books. A stored date, amount or side that does not decode is added to `unreadable` (the value
// then stands as zero, 1 January 1970 or Debit, and the caller writes no file). Storage, or the
// visitor's failure.
Result<void> visit_export_bookings(storage::DbTransaction& reads, std::string_view company_id,
                                   std::string_view journal_id, std::int32_t fiscal_year, ExportProblems& unreadable,
                                   const ExportBookingVisitor& visit);

// The journal ids, in byte order, that posted bookings of `fiscal_year` name but that have no
// journal row: their bookings would be missing from the file. Storage.
Result<std::vector<std::string>> load_journals_without_row(storage::DbTransaction& reads, std::string_view company_id,
                                                           std::int32_t fiscal_year);

// The company's name; the company id when there is no row, the name is NULL or the read fails.
std::string export_company_name(storage::Pool& pool, std::string_view company_id);

}  // namespace mendavor::xaf
