// The annual report's data set of one company and fiscal year, built from the stored data on
// every request; the API writes it as JSON and the annual report's PDF lays out the same records.
//
//   auto data = TRY(build_annual_report_data(pool, "acme", 2024, /*post_result_destination=*/true,
//                                            /*exclude_result_accounts=*/false));
#pragma once

#include <cstdint>
#include <string_view>

#include "annual_report/report_data.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::annual_report {

// Reads the company (its name, or the id when it has no row), its texts, the setting
// `company_size` ("klein"), its sections with their mapped accounts, the posted lines of the
// fiscal year and the year before (one statement, added up exactly), its stakeholders and its
// fixed assets, and puts the data set together: the six blocks with credit-normal signs on the
// liabilities, revenue and financial blocks; optionally without the lines that the company's
// exclusion rules name (profit-and-loss blocks only); the chain gross margin, operating result and
// result before tax; optionally the result posted into every section labelled "eigen vermogen",
// else (or without such a section) the result standing apart on the liabilities side; the
// balance check on the shown totals; the capital mutations with the result before tax; the asset
// movement schedule; and the report's check against the books (the chart and the year totals):
// the accounts with a balance that no block shows, the result against the books' net result, the
// balance difference. Writes nothing; no partial data set.
// Failure: NotFound("LedgerAccount", id) for the first mapped account (in block order) that the
// chart lacks; Validation "fiscal_year {year} has no previous year" for the smallest 32-bit year;
// Validation kAmountOutOfRange or Internal when a figure leaves the decimal range; Storage.
// Thread-safe: each statement borrows its own pool connection, no transaction is held.
Result<AnnualReportData> build_annual_report_data(storage::Pool& pool, std::string_view company_id,
                                                  std::int32_t fiscal_year, bool post_result_destination,
                                                  bool exclude_result_accounts);

}  // namespace mendavor::annual_report
