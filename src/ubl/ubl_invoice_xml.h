// The UBL 2 sales invoice of one booking (EN 16931 with the Dutch NLCIUS 1.0 extension, Peppol
// BIS Billing 3.0 profile) as text: fixed lines in a fixed order, every inserted value escaped.
// Pure functions over the data handed in: no storage, no state; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/dates.h"
#include "core/decimal.h"

namespace mendavor::ubl {

// The CustomizationID of invoices that comply with EN 16931 and NLCIUS 1.0, and the ProfileID of
// the Peppol BIS Billing 3.0 billing process.
inline constexpr std::string_view kCustomizationId = "urn:cen.eu:en16931:2017#compliant#urn:fdc:nen.nl:nlcius:v1.0";
inline constexpr std::string_view kProfileId = "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";

// The name of the customer block when no booking line names a relation.
inline constexpr std::string_view kUnknownCustomer = "Onbekende afnemer";

// One party of the invoice: the supplier (the company) or the customer (a relation). An absent
// optional field writes nothing; a present empty one writes what its line's rule says.
struct UblParty {
  std::string name;
  std::string country;
  std::optional<std::string> tax_id;
  std::optional<std::string> legal_id;
  std::optional<std::string> street;
  std::optional<std::string> city;
  std::optional<std::string> postal_zone;
  std::optional<std::string> email;
  std::optional<std::string> iban;
};

struct UblInvoiceData {
  std::string invoice_number;
  std::string currency;
  std::string note;          // the booking's description; empty writes no Note line
  std::string tax_category;  // "S" or "Z"
  UblParty supplier;
  Decimal net_amount;
  Decimal vat_amount;
  Decimal gross_amount;
  Decimal vat_percent;
  std::optional<UblParty> customer;  // absent: "Onbekende afnemer" in the supplier's country
  Date issue_date{};
  Date due_date{};
};

// The whole document: UTF-8 without byte-order mark, one line feed after every line.
std::string build_ubl_invoice_xml(const UblInvoiceData& data);

// Appends one party block (indented under its Accounting...Party element) to `out`.
void write_ubl_party(std::string& out, const UblParty& party);

// The amount rounded half to even to 2 decimals and written with exactly two ("121.00", "-4.00").
std::string ubl_amount_text(const Decimal& amount);

// "invoice-{number}.xml" with every character of the number other than an ASCII letter, digit or
// "-" replaced by one "_" (one per character, however many bytes it takes).
std::string ubl_file_name(std::string_view invoice_number);

}  // namespace mendavor::ubl
