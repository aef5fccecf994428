// The ICP listing's CSV file.
#include "vat/icp_csv.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/csv_cells.h"

namespace mendavor::vat {
namespace {

// Turns a finished listing into text by appending to one string: the header, a line per item in
// the order the listing holds them, then the total line. Nothing is summed here, since the totals
// come ready from the listing.
constexpr std::string_view kHeader = "Land;BTW-nummer;Relatie;Leveringen (EUR);Diensten (EUR);Totaal (EUR)\n";

void append_item(std::string& csv, const IcpItem& item) {
  std::string name = item.relation_name;
  std::ranges::replace(name, ';', ',');
  append_csv_cell(csv, item.country_code, ';');
  csv.push_back(';');
  append_csv_cell(csv, item.vat_number, ';');
  csv.push_back(';');
  append_quoted_csv_cell(csv, name);
  csv += fmt::format(";{};{};{}\n", icp_amount_text(item.goods), icp_amount_text(item.services),
                     icp_amount_text(item.total));
}

}  // namespace

std::string icp_csv(const IcpListing& listing) {
  std::string csv(kHeader);
  for (const IcpItem& item : listing.items) append_item(csv, item);
  // The three semicolons after TOTAAL leave the VAT number and name fields empty, so the sums land
  // in fields four to six, under the item amounts.
  csv += fmt::format("TOTAAL;;;{};{};{}\n", icp_amount_text(listing.total_goods),
                     icp_amount_text(listing.total_services), icp_amount_text(listing.grand_total));
  return csv;
}

std::string icp_csv_file_name(const IcpListing& listing) {
  return fmt::format("icp-{}-Q{}.csv", listing.year, listing.quarter);
}

}  // namespace mendavor::vat
