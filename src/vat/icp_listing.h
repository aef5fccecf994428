// The ICP listing: per customer established in another EU member state, the net goods deliveries
// and the net services booked in one quarter, with the customer's VAT number and warnings about
// lines that cannot be listed or whose VAT number looks wrong. Computed on request from the posted
// bookings; nothing is stored.
//
// The computation is split so that its rules can be tested without a database: the account lists
// are read from two settings (parse_icp_accounts), the quarter's lines come from one statement
// (icp_store.h), and icp_listing_from_lines classifies, totals and orders them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::vat {

// One booking line on an ICP account as the listing's statement gives it; a relation column is
// empty when the line names no relation or no relation row matches.
struct IcpLine {
  std::string account_id;
  std::optional<std::string> relation_id;
  std::string debit_credit;  // "Credit" counts positive, anything else negative
  std::string amount;        // the base-currency amount text where the line has one
  std::optional<std::string> relation_name;
  std::optional<std::string> country;    // tax_registration_country as stored
  std::optional<std::string> tax_ident;  // the VAT number as stored
};

enum class IcpIssue : std::uint8_t { NoRelation, MissingCountry, MissingVatNumber, VatPrefixMismatch };

// One warning per line that is not listed (or, for a prefix mismatch, listed with a doubt).
struct IcpWarning {
  IcpIssue issue = IcpIssue::NoRelation;
  std::string subject;   // the line's account id for NoRelation, else the relation id
  std::string expected;  // VatPrefixMismatch: the prefix the country expects
  std::string got;       // VatPrefixMismatch: the normalised VAT number
  friend bool operator==(const IcpWarning&, const IcpWarning&) = default;
};

// One listed customer. The amounts keep full precision; they are printed cut to two decimals.
struct IcpItem {
  std::string relation_id;
  std::string relation_name;  // the relation's id when it has no name
  std::string country_code;
  std::string vat_number;
  Decimal goods;
  Decimal services;
  Decimal total;  // goods + services at full precision
  friend bool operator==(const IcpItem&, const IcpItem&) = default;
};

struct IcpListing {
  std::int32_t year = 0;
  std::uint8_t quarter = 0;
  std::string period_from;  // "2024-04-01"; informative only: the quarter is periods 3q-2 to 3q
  std::string period_to;
  std::vector<IcpItem> items;        // by country code, then name (byte order)
  std::vector<IcpWarning> warnings;  // in the order the lines were read
  // The sums of the printed (cut) item amounts, so that a file's total line adds up.
  Decimal total_goods;
  Decimal total_services;
  Decimal grand_total;
};

// The accounts of goods deliveries and of services, from the settings `icp_goods_accounts` and
// `icp_services_accounts`.
struct IcpAccounts {
  std::vector<std::string> goods;
  std::vector<std::string> services;
};

// A comma-separated settings value as a list: pieces trimmed of Unicode white space, empty pieces
// dropped, order, case and duplicates kept.
std::vector<std::string> parse_icp_accounts(std::string_view setting);

// The prefix a VAT number of the member state `country_code` starts with ("EL" for GR), or nothing
// when the code is not one of the 26 member states other than the Netherlands.
std::optional<std::string_view> member_state_vat_prefix(std::string_view country_code);

// An ICP amount as text: two decimals, further digits cut (not rounded), a "-" before any negative
// value, also when the digits left are zero (-0.004 gives "-0.00").
std::string icp_amount_text(const Decimal& amount);

// The listing of `lines`: each classified (counted, skipped, or reported by a warning), totalled
// per relation, relations whose goods and services are both zero dropped, items ordered.
// REQUIRES: 1 <= quarter <= 4.
// Failure: Internal when a total leaves the decimal range.
Result<IcpListing> icp_listing_from_lines(std::int32_t year, std::uint8_t quarter, const IcpAccounts& accounts,
                                          std::span<const IcpLine> lines);

// The listing of a company's quarter: the two settings, then one statement over the posted lines
// of fiscal periods 3q-2 to 3q on the listed accounts (none when both lists are empty).
// Failure: Validation "error.invalid_quarter|quarter={q}" for a quarter outside 1 to 4, before
// anything is read; Storage when the statement fails; Internal as above. Thread-safe.
Result<IcpListing> build_icp_listing(storage::Pool& pool, std::string_view company_id, std::int32_t year,
                                     std::uint8_t quarter);

}  // namespace mendavor::vat
