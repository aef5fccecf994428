// The ICP listing as its CSV file: UTF-8 without a byte-order mark, ";" between fields, "\n" after
// every line; a header, one line per item and a total line. Amounts are printed as the listing
// prints them; the text cells are quoted per RFC 4180 and a formula-like text is neutralised
// (core/csv_cells.h), the name always between quotes with its ";" turned into ",".
#pragma once

#include <string>

#include "vat/icp_listing.h"

namespace mendavor::vat {

// The file's text. Pure; thread-safe.
std::string icp_csv(const IcpListing& listing);

// "icp-2024-Q2.csv".
std::string icp_csv_file_name(const IcpListing& listing);

}  // namespace mendavor::vat
