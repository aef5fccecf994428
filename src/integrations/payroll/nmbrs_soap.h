// The SOAP side of the Nmbrs client: the request envelope (user name and token in a SOAP
// header), and the reading of a journal answer as a stream of elements by local name.
//
// Pure functions; thread-safe. libxml2 stays behind xml/reader.h.
#pragma once

#include <string>
#include <string_view>

#include "integrations/integration_error.h"
#include "integrations/payroll/payroll_journal.h"

namespace mendavor::integrations {

// The service namespace: the same in every envelope and SOAPAction, whatever base is used.
inline constexpr std::string_view kNmbrsNamespace = "https://api.nmbrs.nl";

// `text` with "&", "<", ">", '"' and "'" written as entities (the ampersand first, so no escape
// is doubled). Characters XML 1.0 does not allow (control characters but tab, LF and CR) are left
// out, so that the envelope always parses.
std::string xml_escape(std::string_view text);

// The twelve-line SOAP 1.1 request, lines joined by "\n" with none after the last: declaration,
// envelope, header with <AuthHeader xmlns="{namespace}"> holding the escaped user name and token,
// and the body `<{operation} xmlns="{namespace}">{inner_body}</{operation}>`. `inner_body` is
// inserted as it is: its caller escapes what it puts there.
std::string build_soap_envelope(std::string_view username, std::string_view token, std::string_view operation,
                                std::string_view inner_body);

// The SOAPAction header value: a double quote, the namespace, "/", the operation, a double quote.
std::string soap_action(std::string_view operation);

// The inner body of Journal_GetByYearMonth: the escaped company id, the year and the month (no
// leading zero).
std::string journal_request_body(std::string_view company_id, const PayrollPeriod& period);

// What a journal answer holds.
struct NmbrsAnswer {
  bool fault = false;      // a Fault element (a SOAP fault, whatever the HTTP status said)
  bool available = false;  // a Journal or JournalEntry start tag (an empty element does not count)
  PayrollTotals totals;    // the amounts and count read; year and month left as they are
};

// Reads an answer element by element. A start tag (not an empty element) makes its local name
// current and an end tag clears it; a text inside a current element, trimmed, fills the field of
// that name (GrossWages, EmployerSocSec, EmployerPension, HolidayAllowance, WageTax,
// PensionTotal, NetWages as exact decimals, zero when unreadable; EmployeeCount as an unsigned
// 32-bit integer with an optional "+", zero when unreadable); a later text replaces an earlier
// one. CDATA sections, comments and processing instructions change nothing. Failure: Provider
// "parse XML: " and the reader's text for a document that is not well-formed or declares a
// document type.
IntegrationResult<NmbrsAnswer> read_nmbrs_answer(std::string_view body);

}  // namespace mendavor::integrations
