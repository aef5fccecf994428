// The reads of the XAF export that the general stores do not offer in the form an export needs:
// all of a company's relations with their bank accounts in two statements, its accounts, and the
// posted bookings of one journal and year with their lines in one statement (by index, newest
// booking first, lines in line order), whatever the size of the books.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "xaf/xaf_writer.h"

namespace mendavor::storage {
class Pool;
}  // namespace mendavor::storage

namespace mendavor::xaf {

// Every relation of the company by id, each with its bank accounts by account number. Storage.
Result<std::vector<XafExportRelation>> load_export_relations(storage::Pool& pool, std::string_view company_id);

// Every ledger account of the company by id. Storage.
Result<std::vector<XafExportAccount>> load_export_accounts(storage::Pool& pool, std::string_view company_id);

// The posted bookings of `journal_id` in `fiscal_year`, highest number first, each with its lines
// in line order. Storage (also for a stored amount, date or side that does not decode).
Result<std::vector<XafExportTransaction>> load_export_bookings(storage::Pool& pool, std::string_view company_id,
                                                               std::string_view journal_id, std::int32_t fiscal_year);

// The company's name; the company id when there is no row, the name is NULL or the read fails.
std::string export_company_name(storage::Pool& pool, std::string_view company_id);

}  // namespace mendavor::xaf
